#pragma once

#include <QProcess>
#include <QString>

namespace VarneskTest {

// A folder served by a FUSE file system of the test's own (support/crash-recorder.py) that
// records every change made through it, in the order the writers make them: writes, size
// changes, new, removed and renamed names, and the flushes of files and folders to the disk.
// CrashStates (CrashStates.h) builds from the record what a power cut could have left.
//
// The source folder's tree is first copied to a base snapshot in the work folder; the mount
// point then shows the source and every change goes through to it. Only root can mount it, and
// the python3-fusepy module must be there: IsMounted() tells whether it is, Problem() why not.
// Use folders of the test's own for all three (the mount point not inside the source); the
// destructor always unmounts and ends the file system's process.
class CrashRecorder
{
public:
    CrashRecorder(const QString& source, const QString& mountPoint, const QString& workFolder);
    ~CrashRecorder();
    CrashRecorder(const CrashRecorder&) = delete;
    CrashRecorder& operator=(const CrashRecorder&) = delete;

    bool IsMounted() const { return m_mounted; }
    // Why it could not be mounted (for a skip message); empty once mounted.
    QString Problem() const { return m_problem; }
    QString MountPoint() const { return m_mountPoint; }
    QString Source() const { return m_source; }
    // Holds base/ (the snapshot), base.list, operations.log and data.blob.
    QString WorkFolder() const { return m_workFolder; }

    // The number of operations recorded so far. Every operation is recorded before the file
    // system answers it: once a writer's system call has returned, its operations are counted.
    // Taken right after a writer reported success, it marks the crash points after which the
    // writer's result has to be there (CrashStates::After).
    int Mark();
    // Unmounts the folder and ends the file system's process; the record is complete after it.
    // Safe to call more than once.
    void Stop();

private:
    QString m_source;
    QString m_mountPoint;
    QString m_workFolder;
    QProcess m_process;
    bool m_mounted = false;
    QString m_problem;
    // How far the log has been counted.
    qint64 m_logRead = 0;
    int m_operations = 0;
};

} // namespace VarneskTest
