#include "MorvelCrashHandler.h"

#include <csignal>

#include <unistd.h>

extern char** environ;

namespace Varnesk {

void MorvelCrashHandler::OnUnhandledException(const char*, bool)
{
    // Async-signal-safe only: _Fork, sigprocmask, setsid, execve, _exit. fork() would not do:
    // in a threaded process it takes the allocator's locks and runs the at-fork handlers, and
    // a crash inside the allocator holds one of those locks already.
    if (!ExecutablePath()[0] || !RestartArgument()[0])
        return;
    const pid_t child = _Fork();
    if (child != 0)
        return;
    // The crashing signal is blocked in the handler, and a blocked mask survives execve.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    char* const arguments[] = {const_cast<char*>(ExecutablePath()), const_cast<char*>(RestartArgument()), nullptr};
    execve(ExecutablePath(), arguments, environ);
    _exit(127);
}

} // namespace Varnesk
