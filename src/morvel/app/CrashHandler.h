#pragma once

#include <QString>

namespace Varnesk {

class CrashDumpWriter;

// Process crash handler: when the program crashes, a dump "<id>.dmp" is written into the
// private folder "crash-dumps" of the program's data folder and OnUnhandledException is
// called, still inside the crashing process (in its signal handler: only async-signal-safe
// work may happen there). Everything the crash needs is prepared at installation.
class CrashHandler
{
public:
    CrashHandler();
    virtual ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // Does nothing when a handler is installed already.
    void InstallCrashHandler();
    void UninstallCrashHandler();
    bool IsInstalled() const;
    // Writes a dump now under a fresh id; nothing is started. False without a handler.
    bool WriteMinidump();

    // The folder the dumps are written to.
    static QString DumpFolder();

    // Called after a dump was written (or failed): unless the dump was asked for, hands the
    // dump's path on to OnUnhandledException. Returns true.
    static bool MinidumpCallback(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    // Runs in the crashing process, inside its signal handler, once a dump was written (or
    // failed). The path is a prepared C string: nothing may allocate there.
    virtual void OnUnhandledException(const char* dumpPath, bool succeeded) = 0;

protected:
    // Prepared at installation: the executable's path and its one restart argument,
    // "--crash-report=" + dump path + ";".
    const char* ExecutablePath() const { return _executable; }
    const char* RestartArgument() const { return _argument; }

private:
    static const int KPathCapacity = 4096;

    CrashDumpWriter* _handler = nullptr;
    bool _onRequest = false;
    char _executable[KPathCapacity] = {};
    char _argument[KPathCapacity + 32] = {};
    char _dumpPath[KPathCapacity] = {};
};

} // namespace Varnesk
