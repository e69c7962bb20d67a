#pragma once

#include "CrashHandler.h"

namespace Varnesk {

// The desktop program's crash handler: after a crash it starts the program again in
// crash-report mode with the dump's path.
class MorvelCrashHandler : public CrashHandler
{
public:
    // Inside the signal handler: _Fork (no at-fork handlers, no allocator locks), and in the
    // child a new session and the prepared executable with its one prepared argument. The log
    // needs no flush: every line is written when it is logged.
    void OnUnhandledException(const char* dumpPath, bool succeeded) override;
};

} // namespace Varnesk
