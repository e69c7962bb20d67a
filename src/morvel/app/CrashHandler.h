#pragma once

#include <QString>

namespace Varnesk {

// Process crash handler: writes a dump when the program crashes.
// For now installing only records the request; nothing is written on a crash.
class CrashHandler
{
public:
    CrashHandler();
    virtual ~CrashHandler();

    // Does nothing when a handler is installed already.
    void InstallCrashHandler();
    bool IsInstalled() const;

    // Runs in the crashing process once a dump was written (or failed).
    virtual void OnUnhandledException(const QString& dumpPath, bool succeeded) = 0;

private:
    bool m_installed = false;
};

} // namespace Varnesk
