/*
 * Adds up the context switches of this process's threads whose name begins with a prefix. The
 * counts run from each thread's start, so the wakeups in a stretch of time are the difference of
 * two calls.
 */
#include "ThreadWakeups.h"

#include <QDir>
#include <QFile>

namespace VarneskTest {

qint64 ThreadWakeups(const QString& prefix)
{
    qint64 wakeups = 0;
    const QString tasks = "/proc/self/task";
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + "/" + task + "/comm");
        // Linux keeps 15 characters of a thread's name; a longer prefix matches nothing.
        if (!name.open(QIODevice::ReadOnly) || !QString::fromUtf8(name.readAll()).trimmed().startsWith(prefix))
            continue;
        QFile status(tasks + "/" + task + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return wakeups;
}

} // namespace VarneskTest
