/*
 * Passes each log call on to LoggerPrivate, which does the writing, and then, for messages,
 * warnings, errors and traces, emits the matching signal. The file-and-line calls other than Fatal
 * first offer their line to the calling thread's innermost Hold. A line taken there is neither
 * logged nor signalled until that hold writes it, which sends it through the same public method
 * again. Holds form a chain per thread, so replayed lines may land in an outer hold before they
 * reach the log.
 */
#include "Logger.h"

#include "private/LoggerPrivate.h"

namespace Varnesk {

Logger* Logger::_global = nullptr;

Logger::Logger(QString logDir, FatalHandler fatalHandler)
    : d(new LoggerPrivate(logDir, fatalHandler))
{
    setObjectName("Logger");
}

Logger::Logger(QSharedPointer<QIODevice> device, FatalHandler fatalHandler)
    : d(new LoggerPrivate(device, fatalHandler))
{
    setObjectName("Logger");
}

Logger::~Logger()
{
    // Nothing new reaches the log once it is no longer the global one.
    if (_global == this)
        _global = nullptr;
    delete d;
}

void Logger::Flush()
{
    d->Flush();
}

QString Logger::LogDirPath() const
{
    return d->hasLogDir ? d->logDir.absolutePath() : QString();
}

// Room for some 400 000 lines; a day of ordinary use writes a few thousand.
const qint64 Logger::KDefaultMaxFileBytes = 50 * 1024 * 1024;
const int Logger::KMaxRememberedCauses = 4096;

void Logger::SetMaxFileBytes(qint64 bytes)
{
    d->SetMaxFileBytes(bytes);
}

bool Logger::FirstTime(const char* file, int line, const QString& cause)
{
    return d->FirstTime(file, line, cause);
}

void Logger::Message(const char* file, int line, QString text)
{
    if (Hold::Take(LoggerPrivate::LTMessage, file, line, text))
        return;
    d->Log(LoggerPrivate::LTMessage, file, line, text);
    emit MessageReceived(text);
}

void Logger::Message(const QObject* sender, QString text)
{
    // The sender form never asks for a hold, so its line can reach the log ahead of file-and-line
    // entries made earlier and still held.
    d->LogSender(sender, 'M', text);
    emit MessageReceived(text);
}

void Logger::Warning(const char* file, int line, QString text)
{
    if (Hold::Take(LoggerPrivate::LTWarning, file, line, text))
        return;
    d->Log(LoggerPrivate::LTWarning, file, line, text);
    emit WarningReceived(text);
}

void Logger::Warning(const QObject* sender, QString text)
{
    d->LogSender(sender, 'W', text);
    emit WarningReceived(text);
}

void Logger::Error(const char* file, int line, QString text)
{
    if (Hold::Take(LoggerPrivate::LTError, file, line, text))
        return;
    d->Log(LoggerPrivate::LTError, file, line, text);
    emit ErrorReceived(text);
}

void Logger::Error(const QObject* sender, QString text)
{
    d->LogSender(sender, 'E', text);
    emit ErrorReceived(text);
}

void Logger::Fatal(const char* file, int line, QString text)
{
    // No hold is asked here: a fatal line goes straight to the log even while the thread holds
    // back its others.
    d->Log(LoggerPrivate::LTFatal, file, line, text);
}

void Logger::Fatal(const QObject* sender, QString text)
{
    d->LogSender(sender, 'F', text);
    d->CallFatalHandler();
}

void Logger::Trace(const char* file, int line, QString text)
{
    if (Hold::Take(LoggerPrivate::LTTrace, file, line, text))
        return;
    d->Log(LoggerPrivate::LTTrace, file, line, text);
    emit TraceReceived(text);
}

void Logger::Trace(const QObject* sender, QString text)
{
    d->LogSender(sender, 'T', text);
    emit TraceReceived(text);
}

void Logger::Trace(QString text)
{
    d->Debug(text);
    emit TraceReceived(text);
}

void Logger::Action(const char* file, int line, QString text)
{
    if (Hold::Take(LoggerPrivate::LTAction, file, line, text))
        return;
    // Unlike the other levels, an action emits no signal; the log is its only outlet.
    d->Log(LoggerPrivate::LTAction, file, line, text);
}

// ---- Hold ----

namespace {
// The innermost hold of each thread.
thread_local Logger::Hold* tHold = nullptr;
} // namespace

Logger::Hold::Hold()
    : _outer(tHold)
{
    tHold = this;
}

Logger::Hold::~Hold()
{
    Write();
}

void Logger::Hold::End()
{
    // Makes a second end harmless: the destructor calls Write even after an explicit Write or
    // Drop, and must not unlink the chain twice.
    if (!_holding)
        return;
    _holding = false;
    // Holds end innermost first; one ended out of turn lets the ones inside it go on.
    if (tHold == this)
        tHold = _outer;
}

bool Logger::Hold::Take(int level, const char* file, int line, const QString& text)
{
    if (!tHold)
        return false;
    // Only the file pointer is kept, so the name must outlive the hold; the __FILE__ literals of
    // the macros do.
    tHold->_lines.append({level, file, line, text});
    return true;
}

QString Logger::Hold::Text() const
{
    QStringList lines;
    for (const Line& held : _lines)
        lines << QString("%1:%2 - %3").arg(QString::fromUtf8(held.file ? held.file : "")).arg(held.line).arg(held.text);
    return lines.join('\n');
}

void Logger::Hold::Write()
{
    // Must come before the replay: were this hold still the innermost, Take would put each line
    // back into it.
    End();
    const QList<Line> lines = std::move(_lines);
    _lines.clear();
    for (const Line& held : lines) {
        // Looked up again for each line, since a slot run by the previous line's signal may end
        // the logger; the remaining lines are then lost.
        Logger* logger = Logger::_global;
        if (!logger)
            return;
        switch (held.level) {
        case LoggerPrivate::LTMessage:
            logger->Message(held.file, held.line, held.text);
            break;
        case LoggerPrivate::LTWarning:
            logger->Warning(held.file, held.line, held.text);
            break;
        case LoggerPrivate::LTError:
            logger->Error(held.file, held.line, held.text);
            break;
        case LoggerPrivate::LTAction:
            logger->Action(held.file, held.line, held.text);
            break;
        default:
            logger->Trace(held.file, held.line, held.text);
            break;
        }
    }
}

void Logger::Hold::Drop()
{
    End();
    _lines.clear();
}

} // namespace Varnesk
