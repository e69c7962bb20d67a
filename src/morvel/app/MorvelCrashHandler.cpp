#include "MorvelCrashHandler.h"

#include "Logger.h"

namespace Varnesk {

void MorvelCrashHandler::OnUnhandledException(const QString& dumpPath, bool succeeded)
{
    LOG_FATAL(QString("Unhandled exception, dump %1 (%2).").arg(dumpPath, succeeded ? "written" : "failed"));
    if (Logger::_global)
        Logger::_global->Flush();
}

} // namespace Varnesk
