#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace VarneskTest {

// A folder served by a small FUSE file system of the test's own (support/fuse-folder.py) over
// another folder while the object lives: its files read and write through to the source, every
// answer can come late (a slow device), and reads of one file can fail with EIO inside byte
// ranges (a card that fails part-way). Only root can mount it, and the python3-fusepy module
// must be there: IsMounted() tells whether it is. Mount it in a folder of the test's own; the
// destructor always unmounts it and ends the file system's process.
class FuseFolder
{
public:
    struct Options
    {
        int delayMs = 0; // every operation answers after this long
        // Reads of `failingFile` (its path below the source) that touch a range [from, to)
        // of its bytes fail with EIO.
        QString failingFile;
        QList<QPair<qint64, qint64>> failingRanges;
        // Records which thread asks for what (see Operations).
        bool logOperations = false;
        // Reads of `blockingFile` (its path below the source) that touch a range [from, to)
        // of its bytes wait until the folder is unmounted, then fail with EIO: a device that
        // stopped answering.
        QString blockingFile;
        QList<QPair<qint64, qint64>> blockingRanges;
        // Every read of every file waits in the same way once HangSwitch() exists (a card
        // that stops answering while it is in use); any process may create it.
        bool hangOnSwitch = false;
    };

    // The operations asked of the folder so far by the thread of that kernel id (a process's
    // main thread has the process's id), as "operation path", oldest first; those named in
    // `kinds` only, unless it is empty. Needs logOperations.
    QStringList Operations(qint64 threadId, const QStringList& kinds = {}) const;
    // The same for every thread, each as "thread operation path".
    QStringList AllOperations(const QStringList& kinds = {}) const;
    // Where the operations are written (with logOperations), for another process to read them
    // with OperationsIn.
    QString LogPath() const { return m_logPath; }
    static QStringList OperationsIn(const QString& logPath, qint64 threadId, const QStringList& kinds = {});
    // The operations that open or change a file: open, create, read, write, truncate, rename,
    // unlink, mkdir, flush and fsync.
    static QStringList FileAccesses();

    FuseFolder(const QString& source, const QString& mountPoint, const Options& options);
    ~FuseFolder();
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    bool IsMounted() const { return m_mounted; }
    QString MountPoint() const { return m_mountPoint; }
    // Why it could not be mounted (for a skip message); empty once mounted.
    QString Problem() const { return m_problem; }
    // The file whose creation makes every read wait (with hangOnSwitch).
    QString HangSwitch() const { return m_mountPoint + ".hang"; }
    // True once a read of the blocking file waits. Never waits itself (poll it).
    bool ReadIsBlocked();
    // Unmounts the folder lazily (which lets blocked reads fail) after `ms` unless the object
    // goes first: so that a program that waits for a blocked read for good fails its test
    // instead of hanging it. Any thread may then be blocked.
    void UnmountAfter(int ms);
    // Unmounts the folder lazily now: the card is pulled, and the reads it blocks fail.
    void UnmountNow();

private:
    QString m_mountPoint;
    QString m_logPath;
    QProcess m_process;
    bool m_mounted = false;
    QString m_problem;
    QByteArray m_said;
    std::thread m_watchdog;
    std::mutex m_watchdogMutex;
    std::condition_variable m_watchdogWake;
    bool m_watchdogStop = false;
};

} // namespace VarneskTest
