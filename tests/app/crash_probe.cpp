// A program that installs the desktop program's crash handler and then crashes the way its
// arguments say. Started again by the handler (with "--crash-report=..."), it records its
// arguments into the file that CRASH_PROBE_RECORD names and ends with 0.
//   crash-probe null-write | abort | divide | sigbus | logger-locked | allocator-locked | installed-twice
//   crash-probe write-dump      writes a dump on request and ends with 0 when it started no child
//   crash-probe uninstalled     installs, removes the handler, then crashes
#include "Logger.h"
#include "MorvelCrashHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>

#include <sys/wait.h>

namespace {

Varnesk::MorvelCrashHandler crashHandler;

int RecordArguments(int argc, char** argv)
{
    QSaveFile record(QFile::decodeName(qgetenv("CRASH_PROBE_RECORD")));
    if (!record.open(QIODevice::WriteOnly))
        return 2;
    for (int i = 1; i < argc; ++i)
        record.write(QByteArray(argv[i]) + '\n');
    return record.commit() ? 0 : 2;
}

void Crash(const QByteArray& how)
{
    if (how == "abort") {
        std::abort();
    } else if (how == "divide") {
        // Both operands read at run time: a constant dividend lets the compiler do without a
        // division.
        volatile int dividend = 7;
        volatile int zero = 0;
        volatile int result = dividend / zero;
        (void)result;
    } else if (how == "sigbus") {
        raise(SIGBUS);
    } else {
        *static_cast<volatile int*>(nullptr) = 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && QByteArray(argv[1]).startsWith("--crash-report="))
        return RecordArguments(argc, argv);
    if (argc != 2)
        return 2;
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("Korvane Ostrel Morvel");
    const QByteArray how = argv[1];

    crashHandler.InstallCrashHandler();
    if (!crashHandler.IsInstalled())
        return 3;
    if (how == "write-dump") {
        if (!crashHandler.WriteMinidump())
            return 4;
        // A restart would be a child of this process.
        int status = 0;
        return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD ? 0 : 6;
    }
    if (how == "installed-twice")
        crashHandler.InstallCrashHandler();
    if (how == "uninstalled")
        crashHandler.UninstallCrashHandler();
    if (how == "logger-locked") {
        // Another thread logs without pause, so the logger's lock is held most of the time.
        Varnesk::Logger logger(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs", nullptr);
        Varnesk::Logger::_global = &logger;
        std::atomic<bool> started{false};
        QThread* writer = QThread::create([&started]() {
            for (;;) {
                LOG_TRACE("busy");
                started = true;
            }
        });
        writer->start();
        while (!started)
            QThread::yieldCurrentThread();
        Crash("null-write");
    }
    if (how == "allocator-locked") {
        // A second thread makes the allocator lock its arena; then a double free of a chunk
        // too large for the per-thread cache is found by free with that lock held, and free
        // aborts.
        QThread* other = QThread::create([]() {});
        other->start();
        other->wait();
        void* volatile chunk = std::malloc(4096);
        void* volatile guard = std::malloc(4096);
        std::free(chunk);
        std::free(chunk);
        std::free(guard);
    }
    Crash(how);
    return 5;
}
