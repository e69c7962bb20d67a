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

const char* const kDumpFolderName = "crash-dumps";
const char* const kCrashReportArgument = "--crash-report=";

// Appends a C string to a buffer of that capacity; false when it does not fit.
// Async-signal-safe.
bool Append(char* buffer, size_t capacity, const char* text)
{
    size_t length = 0;
    while (length < capacity && buffer[length])
        ++length;
    for (; *text; ++text, ++length) {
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
    return QDir(dataFolder).filePath(kDumpFolderName);
}

void CrashHandler::InstallCrashHandler()
{
    if (m_handler)
        return;
    const QByteArray executable = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (executable.isEmpty() || executable.size() >= KPathCapacity) {
        LOG_ERROR("Crash handler not installed: no usable executable path.");
        return;
    }
    auto* handler = new CrashDumpWriter(DumpFolder(), &CrashHandler::MinidumpCallback, this);
    if (!handler->IsInstalled()) {
        LOG_ERROR("Crash handler not installed: dump folder " + DumpFolder() + " unusable.");
        delete handler;
        return;
    }
    std::memcpy(m_executable, executable.constData(), static_cast<size_t>(executable.size()) + 1);
    m_argument[0] = '\0';
    Append(m_argument, sizeof(m_argument), kCrashReportArgument);
    Append(m_argument, sizeof(m_argument), handler->CrashDumpPath());
    Append(m_argument, sizeof(m_argument), ";");
    m_handler = handler;
    LOG_TRACE("Crash handler installed, dumps go to " + DumpFolder());
}

void CrashHandler::UninstallCrashHandler()
{
    delete m_handler;
    m_handler = nullptr;
}

bool CrashHandler::IsInstalled() const
{
    return m_handler != nullptr;
}

bool CrashHandler::WriteMinidump()
{
    if (!m_handler)
        return false;
    m_onRequest = true;
    const bool written = m_handler->WriteMinidump();
    m_onRequest = false;
    return written;
}

bool CrashHandler::MinidumpCallback(const char* dumpFolder, const char* dumpId, void* context, bool succeeded)
{
    auto* handler = static_cast<CrashHandler*>(context);
    if (!handler || handler->m_onRequest)
        return true;
    handler->m_dumpPath[0] = '\0';
    Append(handler->m_dumpPath, sizeof(handler->m_dumpPath), dumpFolder);
    Append(handler->m_dumpPath, sizeof(handler->m_dumpPath), "/");
    Append(handler->m_dumpPath, sizeof(handler->m_dumpPath), dumpId);
    Append(handler->m_dumpPath, sizeof(handler->m_dumpPath), ".dmp");
    handler->OnUnhandledException(handler->m_dumpPath, succeeded);
    return true;
}

} // namespace Varnesk
