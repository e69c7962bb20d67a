/*
 * Prepares for a crash while the process still runs normally and passes a written dump on to the
 * subclass. InstallCrashHandler fills fixed buffers with the executable path and the restart
 * argument, so that nothing has to be allocated inside the signal handler. MinidumpCallback puts
 * the dump path together in a third buffer and calls OnUnhandledException; a dump asked for
 * through WriteMinidump stops short of that call.
 */
#include "CrashHandler.h"

#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "private/CrashDumpWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstring>

namespace Varnesk {

namespace {

const char* const KDumpFolderName = "crash-dumps";
const char* const KCrashReportArgument = "--crash-report=";

// Appends a C string to a buffer of that capacity; false when it does not fit.
// Async-signal-safe.
bool Append(char* buffer, size_t capacity, const char* text)
{
    size_t length = 0;
    while (length < capacity && buffer[length])
        ++length;
    for (; *text; ++text, ++length) {
        // Keeps one byte back for the terminator: a capacity of 4 holds three characters.
        if (length + 1 >= capacity)
            return false;
        buffer[length] = *text;
    }
    buffer[length] = '\0';
    return true;
}

} // namespace

CrashHandler::CrashHandler() = default;

CrashHandler::~CrashHandler()
{
    // Runs at process exit, after the logger is gone: nothing to log.
    UninstallCrashHandler();
}

QString CrashHandler::DumpFolder()
{
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    const QString dataFolder = settings ? settings->AppDataPath()
                                        : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dataFolder).filePath(KDumpFolderName);
}

void CrashHandler::InstallCrashHandler()
{
    if (_handler)
        return;
    const QByteArray executable = QFile::encodeName(QCoreApplication::applicationFilePath());
    // The size does not count the terminator, so the longest path that fits has 4095 bytes.
    if (executable.isEmpty() || executable.size() >= KPathCapacity) {
        LOG_ERROR("Crash handler not installed: no usable executable path.");
        return;
    }
    // The last argument comes back as the callback's context, which MinidumpCallback casts to this
    // class.
    auto* handler = new CrashDumpWriter(DumpFolder(), &CrashHandler::MinidumpCallback, this);
    if (!handler->IsInstalled()) {
        LOG_ERROR("Crash handler not installed: dump folder " + DumpFolder() + " unusable.");
        delete handler;
        return;
    }
    // QByteArray keeps a terminator behind its data; the extra byte copies it along.
    std::memcpy(_executable, executable.constData(), static_cast<size_t>(executable.size()) + 1);
    // Put together only now because the dump path comes from the writer.
    _argument[0] = '\0';
    Append(_argument, sizeof(_argument), KCrashReportArgument);
    Append(_argument, sizeof(_argument), handler->CrashDumpPath());
    Append(_argument, sizeof(_argument), ";");
    _handler = handler;
    LOG_TRACE("Crash handler installed, dumps go to " + DumpFolder());
}

void CrashHandler::UninstallCrashHandler()
{
    delete _handler;
    // Nulled so that IsInstalled reports false and a later InstallCrashHandler can set up a new
    // writer.
    _handler = nullptr;
}

bool CrashHandler::IsInstalled() const
{
    return _handler != nullptr;
}

bool CrashHandler::WriteMinidump()
{
    if (!_handler)
        return false;
    // Read by MinidumpCallback during the call below; without it a requested dump would be handled
    // like a crash.
    _onRequest = true;
    const bool written = _handler->WriteMinidump();
    _onRequest = false;
    return written;
}

bool CrashHandler::MinidumpCallback(const char* dumpFolder, const char* dumpId, void* context, bool succeeded)
{
    auto* handler = static_cast<CrashHandler*>(context);
    if (!handler || handler->_onRequest)
        return true;
    // Folder "/data/crash-dumps" and id "3fa2" give "/data/crash-dumps/3fa2.dmp".
    handler->_dumpPath[0] = '\0';
    Append(handler->_dumpPath, sizeof(handler->_dumpPath), dumpFolder);
    Append(handler->_dumpPath, sizeof(handler->_dumpPath), "/");
    Append(handler->_dumpPath, sizeof(handler->_dumpPath), dumpId);
    Append(handler->_dumpPath, sizeof(handler->_dumpPath), ".dmp");
    handler->OnUnhandledException(handler->_dumpPath, succeeded);
    return true;
}

} // namespace Varnesk
