/*
 * Looks a program up in PATH first and in four fixed system folders only when PATH has none.
 */
#include "SystemPrograms.h"

#include <QStandardPaths>
#include <QStringList>

namespace Varnesk {

QString SystemPrograms::Find(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

} // namespace Varnesk
