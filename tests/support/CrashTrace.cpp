#include "CrashTrace.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace VarneskTest {

namespace {

const int KCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void WriteText(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

void OnCrash(int signalNumber)
{
    // Async-signal-safe apart from backtrace(), whose library is loaded at installation.
    char line[64] = "CRASH TRACE: signal ";
    char digits[8];
    int count = 0;
    for (int value = signalNumber; value > 0 && count < 7; value /= 10)
        digits[count++] = char('0' + value % 10);
    size_t length = std::strlen(line);
    while (count > 0)
        line[length++] = digits[--count];
    line[length++] = '\n';
    line[length] = '\0';
    WriteText(line);
    void* frames[64];
    const int depth = backtrace(frames, 64);
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    WriteText("CRASH TRACE END\n");
    // Dies of the signal as it would have without this handler.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
}

} // namespace

void InstallCrashTrace()
{
    // The first call loads the unwinder, which must not happen inside the handler.
    void* frame[1];
    backtrace(frame, 1);
    struct sigaction action = {};
    action.sa_handler = &OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : KCrashSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace VarneskTest
