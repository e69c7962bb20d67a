/*
 * Runs the file system script as a child process and turns the options into its arguments. The
 * script reports back in two ways: through its standard output, gathered in m_said, and through a
 * log file that the operation queries read afresh on each call. An optional watchdog thread
 * unmounts the folder after a time limit; the destructor ends that thread before it stops the
 * process and deletes the log and the switch file.
 */
#include "FuseFolder.h"

#include "FuseHelper.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VarneskTest {

FuseFolder::FuseFolder(const QString& source, const QString& mountPoint, const Options& options)
    : m_mountPoint(QDir(mountPoint).absolutePath())
{
    m_problem = FuseHelper::CannotMount();
    if (!m_problem.isEmpty())
        return;
    QStringList arguments{QDir(source).absolutePath(), m_mountPoint};
    if (options.delayMs > 0)
        arguments << "--delay-ms" << QString::number(options.delayMs);
    if (options.logOperations) {
        m_logPath = m_mountPoint + ".operations.log";
        // Lines from an earlier mount at the same place must not count as this one's.
        QFile::remove(m_logPath);
        arguments << "--log" << m_logPath;
    }
    for (const QPair<qint64, qint64>& range : options.failingRanges)
        arguments << "--eio" << QString("%1:%2:%3").arg(options.failingFile).arg(range.first).arg(range.second);
    for (const QPair<qint64, qint64>& range : options.blockingRanges)
        arguments << "--block" << QString("%1:%2:%3").arg(options.blockingFile).arg(range.first).arg(range.second);
    if (options.hangOnSwitch) {
        // A switch file left behind would make reads wait from the start.
        QFile::remove(HangSwitch());
        arguments << "--hang-switch" << HangSwitch();
    }
    // The script says "mounted" once the folder answers.
    m_mounted = FuseHelper::Start(m_process, "fuse-folder.py", arguments, m_mountPoint, &m_said, &m_problem);
}

QStringList FuseFolder::FileAccesses()
{
    return {"open", "create", "read", "write", "truncate", "rename", "unlink", "mkdir", "flush", "fsync"};
}

namespace {

QStringList LinesOf(const QString& logPath, const QStringList& kinds)
{
    QStringList operations;
    QFile log(logPath);
    if (logPath.isEmpty() || !log.open(QIODevice::ReadOnly | QIODevice::Text))
        return operations;
    for (const QString& line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // The second field is the operation: "4711 open /a.gpx" gives "open".
        if (kinds.isEmpty() || kinds.contains(line.section(' ', 1, 1)))
            operations << line;
    }
    return operations;
}

} // namespace

QStringList FuseFolder::OperationsIn(const QString& logPath, qint64 threadId, const QStringList& kinds)
{
    // The blank ends the number, so thread 47 does not match the lines of thread 4711.
    const QString prefix = QString::number(threadId) + ' ';
    QStringList operations;
    for (const QString& line : LinesOf(logPath, kinds)) {
        if (line.startsWith(prefix))
            operations << line.mid(prefix.size());
    }
    return operations;
}

QStringList FuseFolder::Operations(qint64 threadId, const QStringList& kinds) const
{
    return OperationsIn(m_logPath, threadId, kinds);
}

QStringList FuseFolder::AllOperations(const QStringList& kinds) const
{
    return LinesOf(m_logPath, kinds);
}

bool FuseFolder::ReadIsBlocked()
{
    m_said += m_process.readAllStandardOutput();
    // A zero timeout picks up output that has already arrived without waiting for more. The text
    // accumulates in m_said, so the answer stays true once given.
    if (!m_said.contains("blocked ") && m_process.state() == QProcess::Running && m_process.waitForReadyRead(0))
        m_said += m_process.readAllStandardOutput();
    return m_said.contains("blocked ");
}

void FuseFolder::UnmountAfter(int ms)
{
    // Only the first call starts a watchdog; a later one changes nothing, not even the time.
    if (m_watchdog.joinable())
        return;
    const QString mountPoint = m_mountPoint;
    m_watchdog = std::thread([this, ms, mountPoint]() {
        std::unique_lock<std::mutex> lock(m_watchdogMutex);
        // The wait returns the flag: false means that the time ran out, true that the destructor
        // asked for the end.
        if (!m_watchdogWake.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_watchdogStop; }))
            QProcess::execute("umount", {"-l", mountPoint});
    });
}

void FuseFolder::UnmountNow()
{
    QProcess::execute("umount", {"-l", m_mountPoint});
}

FuseFolder::~FuseFolder()
{
    // The thread uses members of this object and must be joined before they go. Setting the flag
    // under the mutex ensures that the thread cannot miss it between its check and its wait, and
    // the wake-up spares the join the remaining time.
    if (m_watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_watchdogMutex);
            m_watchdogStop = true;
        }
        m_watchdogWake.notify_all();
        m_watchdog.join();
    }
    FuseHelper::Stop(m_process, m_mountPoint);
    if (!m_logPath.isEmpty())
        QFile::remove(m_logPath);
    QFile::remove(HangSwitch());
}

} // namespace VarneskTest
