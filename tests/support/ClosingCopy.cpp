/*
 * Runs the test program's own executable again as a child process and measures how long it takes
 * to end after printing an agreed line. Start comes first, then WaitForLine, which gathers
 * standard output and stamps the moment it sees the line, then WaitForEnd, which turns that stamp
 * into durations. Both waits hand a copy that overruns to DumpAndKill.
 */
#include "ClosingCopy.h"

#include "OwnTimeClock.h"
#include "TestTime.h"
#include "ThreadStacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtDebug>

namespace VarneskTest {

namespace {

// Milliseconds since the first call, so only the difference between two values means anything.
qint64 Now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

ClosingCopy::ClosingCopy(const QProcessEnvironment& environment)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProcessEnvironment(environment);
}

ClosingCopy::~ClosingCopy()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(ScaledMs(10000));
    }
}

bool ClosingCopy::Start(const QStringList& arguments)
{
    m_process.start(QCoreApplication::applicationFilePath(), arguments);
    return m_process.waitForStarted(ScaledMs(10000));
}

bool ClosingCopy::WaitForLine(const QByteArray& line)
{
    const qint64 deadline = Now() + ScaledMs(120000);
    // Output adds up across reads, so a line arriving in two pieces is still found; the short
    // slices let the deadline and process state be checked again.
    while (!m_output.contains(line) && m_process.state() == QProcess::Running && Now() < deadline) {
        m_process.waitForReadyRead(ScaledMs(20));
        m_output += m_process.readAllStandardOutput();
    }
    // Picks up what was still unread when the loop stopped.
    m_output += m_process.readAllStandardOutput();
    if (!m_output.contains(line)) {
        if (m_process.state() != QProcess::NotRunning)
            DumpAndKill("did not print its line in time");
        return false;
    }
    m_lineAt = Now();
    m_own = std::make_unique<OwnTimeClock>(m_process.processId());
    return true;
}

bool ClosingCopy::WaitForEnd()
{
    const bool ended = m_process.waitForFinished(ScaledMs(60000));
    m_closingMs = Now() - m_lineAt;
    m_ownMs = m_own ? m_own->ElapsedMs() : m_closingMs;
    m_output += m_process.readAllStandardOutput();
    if (!ended)
        DumpAndKill("did not end in time");
    return ended;
}

bool ClosingCopy::EndedWell() const
{
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0;
}

void ClosingCopy::DumpAndKill(const char* why)
{
    const qint64 pid = m_process.processId();
    // Both texts go into one arg call, so a "%1" in the copy's output is not taken for a
    // placeholder.
    qWarning().noquote() << QString("The program's copy (process %1) %2; it printed:\n%3")
                                .arg(pid)
                                .arg(QString::fromLatin1(why), QString::fromLocal8Bit(m_output));
    const QString stacks = ThreadStacks(pid);
    if (!stacks.isEmpty())
        qWarning().noquote() << "Its threads:\n" + stacks;
    m_process.kill();
    m_process.waitForFinished(ScaledMs(10000));
}

} // namespace VarneskTest
