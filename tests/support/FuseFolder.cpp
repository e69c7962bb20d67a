#include "FuseFolder.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace VarneskTest {

namespace {

// How long the file system may take to come up.
constexpr int KMountTimeoutMs = 10000;

// The system's interpreter, which sees the system's python3-fusepy.
QString Python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

QString HelperPath()
{
    return QDir(TestEnvironment::SourceDir()).filePath("tests/support/fuse-folder.py");
}

} // namespace

FuseFolder::FuseFolder(const QString& source, const QString& mountPoint, const Options& options)
    : m_mountPoint(QDir(mountPoint).absolutePath())
{
    if (::geteuid() != 0) {
        m_problem = "mounting a FUSE folder needs root";
        return;
    }
    if (!QFileInfo::exists("/dev/fuse")) {
        m_problem = "/dev/fuse is missing";
        return;
    }
    if (QProcess::execute(Python(), {"-c", "import fusepy"}) != 0 && QProcess::execute(Python(), {"-c", "import fuse"}) != 0) {
        m_problem = "the python3-fusepy module is missing";
        return;
    }
    QDir().mkpath(m_mountPoint);
    QStringList arguments{HelperPath(), QDir(source).absolutePath(), m_mountPoint};
    if (options.delayMs > 0)
        arguments << "--delay-ms" << QString::number(options.delayMs);
    if (options.logOperations) {
        m_logPath = m_mountPoint + ".operations.log";
        QFile::remove(m_logPath);
        arguments << "--log" << m_logPath;
    }
    for (const QPair<qint64, qint64>& range : options.failingRanges)
        arguments << "--eio" << QString("%1:%2:%3").arg(options.failingFile).arg(range.first).arg(range.second);
    for (const QPair<qint64, qint64>& range : options.blockingRanges)
        arguments << "--block" << QString("%1:%2:%3").arg(options.blockingFile).arg(range.first).arg(range.second);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(Python(), arguments);
    if (!m_process.waitForStarted(KMountTimeoutMs)) {
        m_problem = "the FUSE helper did not start: " + m_process.errorString();
        return;
    }
    // The helper says "mounted" once the folder answers.
    QByteArray said;
    while (!said.contains("mounted\n") && m_process.state() == QProcess::Running
           && m_process.waitForReadyRead(KMountTimeoutMs))
        said += m_process.readAllStandardOutput();
    m_mounted = said.contains("mounted\n");
    m_said = said;
    if (!m_mounted)
        m_problem = "the FUSE folder did not come up: " + QString::fromLocal8Bit(m_process.readAllStandardError());
}

QStringList FuseFolder::FileAccesses()
{
    return {"open", "create", "read", "write", "truncate", "rename", "unlink", "mkdir", "flush", "fsync"};
}

QStringList FuseFolder::Operations(qint64 threadId, const QStringList& kinds) const
{
    QStringList operations;
    QFile log(m_logPath);
    if (m_logPath.isEmpty() || !log.open(QIODevice::ReadOnly | QIODevice::Text))
        return operations;
    const QString prefix = QString::number(threadId) + ' ';
    for (const QString& line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(prefix))
            continue;
        const QString operation = line.mid(prefix.size());
        if (kinds.isEmpty() || kinds.contains(operation.section(' ', 0, 0)))
            operations << operation;
    }
    return operations;
}

bool FuseFolder::ReadIsBlocked()
{
    m_said += m_process.readAllStandardOutput();
    if (!m_said.contains("blocked ") && m_process.state() == QProcess::Running && m_process.waitForReadyRead(0))
        m_said += m_process.readAllStandardOutput();
    return m_said.contains("blocked ");
}

void FuseFolder::UnmountAfter(int ms)
{
    if (m_watchdog.joinable())
        return;
    const QString mountPoint = m_mountPoint;
    m_watchdog = std::thread([this, ms, mountPoint]() {
        std::unique_lock<std::mutex> lock(m_watchdogMutex);
        if (!m_watchdogWake.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_watchdogStop; }))
            QProcess::execute("umount", {"-l", mountPoint});
    });
}

FuseFolder::~FuseFolder()
{
    if (m_watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_watchdogMutex);
            m_watchdogStop = true;
        }
        m_watchdogWake.notify_all();
        m_watchdog.join();
    }
    if (m_process.state() != QProcess::NotRunning) {
        // Unmounting ends the helper's loop; a lazy unmount when something still holds it.
        if (QProcess::execute("fusermount", {"-u", m_mountPoint}) != 0)
            QProcess::execute("umount", {"-l", m_mountPoint});
        if (!m_process.waitForFinished(KMountTimeoutMs)) {
            m_process.terminate();
            if (!m_process.waitForFinished(KMountTimeoutMs))
                m_process.kill();
            m_process.waitForFinished(KMountTimeoutMs);
        }
    }
    if (!m_logPath.isEmpty())
        QFile::remove(m_logPath);
}

} // namespace VarneskTest
