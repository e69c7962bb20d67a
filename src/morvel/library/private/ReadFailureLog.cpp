#include "ReadFailureLog.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace Varnesk {

namespace {

// The last failure written of each read that has not succeeded since. Guarded by FailuresLock.
QHash<QString, QString>& Failures()
{
    static QHash<QString, QString> failures;
    return failures;
}

QMutex& FailuresLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

void ReadFailureLog::End(Logger::Hold& hold, const QString& key, bool failed)
{
    bool write = true;
    {
        QMutexLocker locker(&FailuresLock());
        if (!failed) {
            Failures().remove(key);
        } else {
            const QString cause = hold.Text();
            const auto it = Failures().find(key);
            write = it == Failures().end() || it.value() != cause;
            Failures().insert(key, cause);
        }
    }
    if (write)
        hold.Write();
    else
        hold.Drop();
}

} // namespace Varnesk
