#pragma once

#include <QDir>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTextStream>

class QIODevice;

namespace Varnesk {

class LoggerPrivate : public QObject
{
public:
    enum LogType { LTTrace = 0, LTAction, LTMessage, LTWarning, LTError, LTFatal };

    LoggerPrivate(const QString& logDir, void (*fatalHandler)());
    LoggerPrivate(QSharedPointer<QIODevice> device, void (*fatalHandler)());
    ~LoggerPrivate() override;

    // One line in file-and-line form; calls the fatal handler after a Fatal line.
    void Log(LogType type, const char* file, int line, const QString& text);
    // One line in sender form; letter is M, W, E, F or T.
    void LogSender(const QObject* sender, QChar letter, const QString& text);
    // Writes text to the platform's debug output under the write lock.
    void Debug(const QString& text);
    void Flush();
    void CallFatalHandler();
    void SetMaxFileBytes(qint64 bytes);
    bool FirstTime(const char* file, int line, const QString& cause);

    QDir logDir;
    // False when the logger was given no folder (no file, or a device of its own).
    bool hasLogDir = false;

private:
    void RemoveDeprecatedLogs();
    void OpenDevice();
    // Writes one whole line (with its line feed) unless the file is full; under the mutex.
    void WriteLine(const QString& line);

    // Guards the stream, the device and the byte counts: held for exactly one line.
    QMutex mutex;
    QSharedPointer<QIODevice> device;
    QTextStream stream;
    void (*fatalHandler)() = nullptr;
    qint64 maxFileBytes;
    qint64 fileBytes = 0;
    // Set once the file is full: the line that says so has been written.
    bool fileFull = false;

    // Guards the causes already reported; apart from the write lock, so that a check never
    // waits for a line being written.
    QMutex causesMutex;
    QSet<QByteArray> causes;
    bool causesFull = false;
};

} // namespace Varnesk
