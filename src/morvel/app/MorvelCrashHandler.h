#pragma once

#include "CrashHandler.h"

namespace Varnesk {

// The desktop program's crash handler.
class MorvelCrashHandler : public CrashHandler
{
public:
    void OnUnhandledException(const QString& dumpPath, bool succeeded) override;
};

} // namespace Varnesk
