#pragma once

#include <QString>

#include <csignal>

namespace Varnesk {

// Writes a dump of the process when it crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// then calls back. Everything the crash path needs (folder, dump id, paths as C strings, an
// alternate signal stack) is prepared when the writer is made: the signal handler calls only
// async-signal-safe functions. A dump "<id>.dmp" (mode 0600) holds the signal number, the
// fault address, the stack frames and the process's memory map. One writer at a time.
// The alternate stack serves the thread that made the writer: a stack overflow on another
// thread cannot run the handler and ends the process by SIGSEGV without a dump.
class CrashDumpWriter
{
public:
    // Called after a dump was written (or failed): the folder, the dump id, the context given
    // at construction and whether the dump was written. In the signal handler when it comes
    // from a crash.
    using Callback = bool (*)(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    static const int KPathCapacity = 4096;

    // Creates the folder (mode 0700) and installs the handlers; IsInstalled() tells whether it
    // worked. The earlier signal actions are kept and restored by the destructor.
    CrashDumpWriter(const QString& dumpFolder, Callback callback, void* context);
    ~CrashDumpWriter();
    CrashDumpWriter(const CrashDumpWriter&) = delete;
    CrashDumpWriter& operator=(const CrashDumpWriter&) = delete;

    bool IsInstalled() const { return _installed; }
    // Writes a dump now, in normal context, under a fresh id, then calls back.
    bool WriteMinidump();
    // The path the crash path writes its dump to.
    const char* CrashDumpPath() const { return _crashPath; }

private:
    static void HandleSignal(int signalNumber, siginfo_t* info, void* context);
    static bool NewDumpId(char* id);
    bool WriteDump(const char* path, int signalNumber, const void* address) const;
    void RestoreActions();

    char _folder[KPathCapacity] = {};
    char _crashId[33] = {};
    char _crashPath[KPathCapacity] = {};
    Callback _callback = nullptr;
    void* _context = nullptr;
    bool _installed = false;
    void* _stackMemory = nullptr;
    struct sigaction _previous[5];
    bool _previousSaved[5] = {};
};

} // namespace Varnesk
