#pragma once

#include <QList>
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

    // The log file stops growing once it holds this many bytes: the start of the day is
    // kept, and one last line says that the rest of this run is not written into it.
    static const qint64 KDefaultMaxFileBytes;
    void SetMaxFileBytes(qint64 bytes);

    // True the first time this call site reports this cause in this run, so that a message
    // repeated for every frame or paint is written once per cause (LOG_*_ONCE). At most
    // KMaxRememberedCauses causes are remembered; further ones are not written, which the
    // log says once.
    static const int KMaxRememberedCauses;
    bool FirstTime(const char* file, int line, const QString& cause);

    // The process logger; null until the application object creates it.
    static Logger* _global;

    // Holds back the lines that the thread that makes it logs in file-and-line form (the
    // LOG_ macros but LOG_FATAL) while it lives, instead of writing them: for work tried again
    // and again (a damaged file read anew every few minutes) whose lines are worth writing only
    // when they say something new. Holds nest: the innermost one holds. Made, used and ended
    // on one thread; what it still holds at its end is written.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // What the held lines say, one line each ("file:line - text"), without their times and
        // thread: the same text for the same failure.
        QString Text() const;
        // Ends the hold and writes the held lines through the process logger as they would
        // have been written (into an outer hold, when there is one).
        void Write();
        // Ends the hold and drops the held lines.
        void Drop();

        // Takes the line when a hold of the calling thread holds; false otherwise.
        static bool Take(int level, const char* file, int line, const QString& text);

    private:
        void End();

        struct Line
        {
            int level; // LoggerPrivate::LogType
            const char* file;
            int line;
            QString text;
        };
        QList<Line> _lines;
        Hold* _outer = nullptr;
        bool _holding = true;
    };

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

// Logs the text only the first time this call site meets the cause (a text naming what
// makes the message, for example the sizes that differ); both are evaluated only while a
// process logger exists. For messages that would repeat with every frame, paint or packet.
#define VARNESK_LOG_ONCE_CALL(method, cause, text)                                       \
    do {                                                                                 \
        if (::Varnesk::Logger::_global                                                   \
            && ::Varnesk::Logger::_global->FirstTime(__FILE__, __LINE__, QString(cause))) \
            ::Varnesk::Logger::_global->method(__FILE__, __LINE__, QString(text));      \
    } while (0)

#define LOG_TRACE(text) VARNESK_LOG_CALL(Trace, text)
#define LOG_ACTION(text) VARNESK_LOG_CALL(Action, text)
#define LOG_MESSAGE(text) VARNESK_LOG_CALL(Message, text)
#define LOG_WARNING(text) VARNESK_LOG_CALL(Warning, text)
#define LOG_ERROR(text) VARNESK_LOG_CALL(Error, text)
#define LOG_FATAL(text) VARNESK_LOG_CALL(Fatal, text)
#define LOG_TRACE_ONCE(cause, text) VARNESK_LOG_ONCE_CALL(Trace, cause, text)
#define LOG_WARNING_ONCE(cause, text) VARNESK_LOG_ONCE_CALL(Warning, cause, text)
#define LOG_ERROR_ONCE(cause, text) VARNESK_LOG_ONCE_CALL(Error, cause, text)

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
