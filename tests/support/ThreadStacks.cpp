/*
 * Attaches gdb in batch mode to a process and returns what it prints, error output merged in; the
 * process stands still while gdb is attached.
 */
#include "ThreadStacks.h"

#include "TestTime.h"

#include <QProcess>
#include <QStandardPaths>

namespace VarneskTest {

QString ThreadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable("gdb");
    if (gdb.isEmpty() || pid <= 0)
        return QString();
    QProcess stacks;
    stacks.setProcessChannelMode(QProcess::MergedChannels);
    stacks.start(gdb, {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt"});
    if (stacks.waitForFinished(ScaledMs(60000)))
        return QString::fromLocal8Bit(stacks.readAll());
    stacks.kill();
    // Waits for the end, so the QProcess is not destroyed with its child running.
    stacks.waitForFinished(ScaledMs(10000));
    return QString();
}

} // namespace VarneskTest
