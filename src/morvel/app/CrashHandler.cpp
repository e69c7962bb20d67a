#include "CrashHandler.h"

#include "Logger.h"

namespace Varnesk {

CrashHandler::CrashHandler() = default;

CrashHandler::~CrashHandler()
{
    // Runs at process exit, after the logger is gone: nothing to log.
    m_installed = false;
}

void CrashHandler::InstallCrashHandler()
{
    if (m_installed)
        return;
    m_installed = true;
    LOG_TRACE("Crash handler installed (no dumps are written in this version).");
}

bool CrashHandler::IsInstalled() const
{
    return m_installed;
}

} // namespace Varnesk
