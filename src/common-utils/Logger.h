#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QIODevice;

namespace Varnesk {

class LoggerPrivate;

// The process logger: one text file per day in the log folder, one line per entry.
// Every thread may log; each line is written whole under one mutex.
class Logger : public QObject
{
    Q_OBJECT
public:
    using FatalHandler = void (*)();

    Logger(QString logDir, FatalHandler fatalHandler);
    Logger(QSharedPointer<QIODevice> device, FatalHandler fatalHandler);
    ~Logger() override;

    // Writes out what the stream still buffers. Never waits for the write lock: the
    // crash handler calls it while the crashed thread may hold that lock.
    void Flush();
    QString LogDirPath() const;

    // The process logger; null until the application object creates it.
    static Logger* _global;

signals:
    void MessageReceived(QString text);
    void WarningReceived(QString text);
    void ErrorReceived(QString text);
    void TraceReceived(QString text);

public slots:
    void Message(const char* file, int line, QString text);
    void Message(const QObject* sender, QString text);
    void Warning(const char* file, int line, QString text);
    void Warning(const QObject* sender, QString text);
    void Error(const char* file, int line, QString text);
    void Error(const QObject* sender, QString text);
    void Fatal(const char* file, int line, QString text);
    void Fatal(const QObject* sender, QString text);
    void Trace(const char* file, int line, QString text);
    void Trace(const QObject* sender, QString text);
    void Trace(QString text);
    void Action(const char* file, int line, QString text);

private:
    LoggerPrivate* d;
};

} // namespace Varnesk

// Logging macros: the text is evaluated only while a process logger exists.
// Levels by consequence:
//   LOG_ERROR   - something that should not fail did; the operation gives up.
//   LOG_WARNING - a failure that may happen and is handled safely.
//   LOG_MESSAGE - a notable event; LOG_TRACE - the program's course; LOG_ACTION - a user action.
#define VARNESK_LOG_CALL(method, text)                                                   \
    do {                                                                                 \
        if (::Varnesk::Logger::_global)                                                  \
            ::Varnesk::Logger::_global->method(__FILE__, __LINE__, QString(text));      \
    } while (0)

#define LOG_TRACE(text) VARNESK_LOG_CALL(Trace, text)
#define LOG_ACTION(text) VARNESK_LOG_CALL(Action, text)
#define LOG_MESSAGE(text) VARNESK_LOG_CALL(Message, text)
#define LOG_WARNING(text) VARNESK_LOG_CALL(Warning, text)
#define LOG_ERROR(text) VARNESK_LOG_CALL(Error, text)
#define LOG_FATAL(text) VARNESK_LOG_CALL(Fatal, text)

// Evaluates the condition always; logs a warning when it fails and goes on.
// Write the recovering statement right after it.
#define LOG_ASSERT(condition)                                                            \
    do {                                                                                 \
        const bool varneskAssertOk = static_cast<bool>(condition);                       \
        if (!varneskAssertOk && ::Varnesk::Logger::_global)                              \
            ::Varnesk::Logger::_global->Warning(                                         \
                __FILE__, __LINE__,                                                      \
                QString("Assertion '%1' failed, file: %2, line: %3")                     \
                    .arg(QStringLiteral(#condition), QStringLiteral(__FILE__))           \
                    .arg(__LINE__));                                                     \
    } while (0)
