#include "MorvelCrashHandler.h"

#include <csignal>

#include <unistd.h>

namespace Varnesk {

void MorvelCrashHandler::OnUnhandledException(const char*, bool)
{
    // Async-signal-safe only: fork, sigprocmask, setsid, execv, _exit.
    if (!ExecutablePath()[0] || !RestartArgument()[0])
        return;
    const pid_t child = fork();
    if (child != 0)
        return;
    // The crashing signal is blocked in the handler, and a blocked mask survives execv.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    char* const arguments[] = {const_cast<char*>(ExecutablePath()), const_cast<char*>(RestartArgument()), nullptr};
    execv(ExecutablePath(), arguments);
    _exit(127);
}

} // namespace Varnesk
