#include "CrashRecorder.h"

#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace VarneskTest {

namespace {

// How long the file system may take to come up and to go.
const int KRecorderTimeoutMs = ScaledMs(10000);

// The system's interpreter, which sees the system's python3-fusepy.
QString RecorderPython()
{
    return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

QString RecorderScript()
{
    return QDir(VARNESK_TEST_SUPPORT_DIR).filePath("crash-recorder.py");
}

} // namespace

CrashRecorder::CrashRecorder(const QString& source, const QString& mountPoint, const QString& workFolder)
    : m_source(QDir(source).absolutePath())
    , m_mountPoint(QDir(mountPoint).absolutePath())
    , m_workFolder(QDir(workFolder).absolutePath())
{
    if (::geteuid() != 0) {
        m_problem = "mounting a FUSE folder needs root";
        return;
    }
    if (!QFileInfo::exists("/dev/fuse")) {
        m_problem = "/dev/fuse is missing";
        return;
    }
    if (QProcess::execute(RecorderPython(), {"-c", "import fusepy"}) != 0 && QProcess::execute(RecorderPython(), {"-c", "import fuse"}) != 0) {
        m_problem = "the python3-fusepy module is missing";
        return;
    }
    QDir().mkpath(m_mountPoint);
    QDir().mkpath(m_workFolder);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(RecorderPython(), {RecorderScript(), m_source, m_mountPoint, m_workFolder});
    if (!m_process.waitForStarted(KRecorderTimeoutMs)) {
        m_problem = "the recording file system did not start: " + m_process.errorString();
        return;
    }
    // The helper says "mounted" once the folder answers (after it copied the base snapshot).
    QByteArray said;
    while (!said.contains("mounted\n") && m_process.state() == QProcess::Running
           && m_process.waitForReadyRead(KRecorderTimeoutMs))
        said += m_process.readAllStandardOutput();
    m_mounted = said.contains("mounted\n");
    if (!m_mounted) {
        m_problem = "the recording file system did not come up: " + QString::fromLocal8Bit(m_process.readAllStandardError());
        Stop();
    }
}

CrashRecorder::~CrashRecorder()
{
    Stop();
}

int CrashRecorder::Mark()
{
    QFile log(QDir(m_workFolder).filePath("operations.log"));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logRead))
        return m_operations;
    const QByteArray added = log.readAll();
    // Only whole lines: one being written belongs to an operation that has not answered yet.
    const int end = added.lastIndexOf('\n') + 1;
    m_operations += added.left(end).count('\n');
    m_logRead += end;
    return m_operations;
}

void CrashRecorder::Stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Unmounting ends the helper's loop; a lazy unmount when something still holds it.
        if (QProcess::execute("fusermount", {"-u", m_mountPoint}) != 0)
            QProcess::execute("umount", {"-l", m_mountPoint});
        if (!m_process.waitForFinished(KRecorderTimeoutMs)) {
            m_process.terminate();
            if (!m_process.waitForFinished(KRecorderTimeoutMs))
                m_process.kill();
            m_process.waitForFinished(KRecorderTimeoutMs);
        }
    }
    m_mounted = false;
}

} // namespace VarneskTest
