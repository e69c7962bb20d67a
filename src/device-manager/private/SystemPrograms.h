#pragma once

#include <QString>

namespace Varnesk {

// Finds the system's disk tools, which live in the administrator's folders that an
// ordinary user's PATH may not hold.
class SystemPrograms
{
public:
    // The program's full path, or empty when it is not installed.
    static QString Find(const QString& name);
};

} // namespace Varnesk
