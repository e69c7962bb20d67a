/*
 * Formats log lines and appends them to a file named after the day, or to a device handed in by
 * the caller. Log and LogSender take the mutex and pass the finished line to WriteLine, which
 * flushes it at once and stops at the size limit. FirstTime remembers causes under a second mutex
 * and tells whether one is new. When the folder or file cannot be opened, the stream has no device
 * and lines are dropped.
 */
#include "LoggerPrivate.h"

#include "Logger.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QtDebug>

namespace Varnesk {

namespace {

// The level texts, indexed by LoggerPrivate::LogType.
const char* const LogTypeMessage[] = {"TRACE", "ACTION", "MSG", "(WARN)", "[ERROR]", "{FATAL}"};

// Width of the centred level field.
constexpr int KLevelFieldWidth = 7;

QString CentredLevel(int type)
{
    const QString text = QString::fromLatin1(LogTypeMessage[type]);
    // For "ACTION" the padding is 1: none on the left, one blank on the right; "MSG" gets two on
    // each side.
    const int padding = KLevelFieldWidth - text.size();
    const int left = padding / 2;  // the odd blank goes to the right
    return QString(left, ' ') + text + QString(padding - left, ' ');
}

QString FileNameOf(const char* path)
{
    if (!path)
        return QString();
    const QString text = QString::fromUtf8(path);
    return text.mid(text.lastIndexOf('/') + 1);
}

QString ThreadIdText()
{
    return "0x" + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

QString FileAndLineForm(int type, const char* file, int line, const QString& text)
{
    return QTime::currentTime().toString("hh:mm:ss.zzz") + ' ' + CentredLevel(type) + ' ' + ThreadIdText() + "  "
           + FileNameOf(file) + ':' + QString::number(line) + " - " + text + '\n';
}

} // namespace

LoggerPrivate::LoggerPrivate(const QString& logDirPath, void (*handler)())
    : fatalHandler(handler)
    , maxFileBytes(Logger::KDefaultMaxFileBytes)
{
    setObjectName("Logger");
    stream.setCodec("UTF-8");
    if (logDirPath.isEmpty())
        return;
    logDir = QDir(logDirPath);
    hasLogDir = true;
    if (!logDir.exists())
        logDir.mkpath(".");
    if (!logDir.exists()) {
        qWarning("Could not create log directory.");
        return;
    }
    RemoveDeprecatedLogs();
    device.reset(new QFile(logDir.filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log")));
    OpenDevice();
}

LoggerPrivate::LoggerPrivate(QSharedPointer<QIODevice> givenDevice, void (*handler)())
    : logDir(QString()), device(givenDevice), fatalHandler(handler), maxFileBytes(Logger::KDefaultMaxFileBytes)
{
    stream.setCodec("UTF-8");
    OpenDevice();
}

LoggerPrivate::~LoggerPrivate()
{
    // LogSender takes the mutex itself, so it has to run before the locker below.
    LogSender(this, 'M', "Destroyed.");
    QMutexLocker locker(&mutex);
    stream.flush();
    // The stream holds a bare pointer to the device and must let go of it before the device may be
    // deleted.
    stream.setDevice(nullptr);
    device.reset();
}

void LoggerPrivate::OpenDevice()
{
    if (!device)
        return;
    if (device->isOpen() || device->open(QIODevice::WriteOnly | QIODevice::Append)) {
        stream.setDevice(device.data());
        // A file of the same day goes on where the earlier run left it.
        fileBytes = device->isSequential() ? 0 : device->size();
    } else {
        qWarning("Could not open log file.");
    }
}

void LoggerPrivate::SetMaxFileBytes(qint64 bytes)
{
    QMutexLocker locker(&mutex);
    maxFileBytes = bytes;
}

// Must be called with the mutex held, which guards the stream, fileBytes and fileFull. With a
// limit of 1000 and 950 bytes written, a line of 50 bytes still fits; one of 51 sets fileFull and
// brings the closing notice instead.
void LoggerPrivate::WriteLine(const QString& line)
{
    if (!stream.device() || fileFull)
        return;
    const qint64 size = line.toUtf8().size();
    if (fileBytes + size <= maxFileBytes) {
        stream << line;
        stream.flush();
        fileBytes += size;
        return;
    }
    // Past the limit only this one line is written: the start of the day stays readable,
    // and the disk does not fill with a message repeated without end.
    fileFull = true;
    // Written straight to the stream, since Log would ask for the mutex that the caller already
    // holds.
    const QString last = FileAndLineForm(
        LTWarning, __FILE__, __LINE__,
        QString("The log file has reached %1 bytes: nothing more of this run is written into it.")
            .arg(maxFileBytes));
    stream << last;
    stream.flush();
    fileBytes += last.toUtf8().size();
}

bool LoggerPrivate::FirstTime(const char* file, int line, const QString& cause)
{
    QByteArray key(file ? file : "");
    // The key joins file, line and cause, such as "a.cpp:12", a newline and the cause text, so one
    // line of code can report several causes, once each.
    key += ':' + QByteArray::number(line) + '\n' + cause.toUtf8();
    bool first = false;
    bool nowFull = false;
    {
        QMutexLocker locker(&causesMutex);
        if (causes.contains(key))
            return false;
        if (causes.size() < Logger::KMaxRememberedCauses) {
            causes.insert(key);
            first = true;
        } else if (!causesFull) {
            causesFull = nowFull = true;
        }
    }
    // Log runs after causesMutex is released, so the two mutexes are not held together; causesFull
    // keeps this notice from being repeated.
    if (nowFull)
        Log(LTWarning, __FILE__, __LINE__,
            QString("More than %1 repeated messages of different causes: further ones are not written.")
                .arg(Logger::KMaxRememberedCauses));
    return first;
}

void LoggerPrivate::RemoveDeprecatedLogs()
{
    QStringList names = logDir.entryList(QStringList() << "*.log",
                                         QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                         QDir::Name);
    // Dated names sort oldest first. At most four stay, so a new file for today makes five; with
    // seven found, three go. A name leaves the list even when its file cannot be deleted, so the
    // loop ends.
    while (names.size() >= 5) {
        const QString name = names.takeFirst();
        if (!QFile::remove(logDir.filePath(name)))
            qWarning("Failed to delete deprecated log file");
    }
}

void LoggerPrivate::Log(LogType type, const char* file, int line, const QString& text)
{
    {
        QMutexLocker locker(&mutex);
        WriteLine(FileAndLineForm(type, file, line, text));
    }
    // The mutex is free again here, so the handler can log without blocking on it.
    if (type == LTFatal)
        CallFatalHandler();
}

void LoggerPrivate::LogSender(const QObject* sender, QChar letter, const QString& text)
{
    QMutexLocker locker(&mutex);
    WriteLine("Sender: " + (sender ? sender->objectName() : QString()) + " ["
              + QTime::currentTime().toString("HH:mm:ss") + "] (" + letter + ") - " + text + '\n');
}

void LoggerPrivate::Debug(const QString& text)
{
    QMutexLocker locker(&mutex);
    qDebug().noquote() << text;
}

void LoggerPrivate::Flush()
{
    // Every line is flushed as it is written; only flush here when no line is
    // being written, so that a crashed thread holding the lock cannot block us.
    if (mutex.tryLock()) {
        stream.flush();
        mutex.unlock();
    }
}

void LoggerPrivate::CallFatalHandler()
{
    if (fatalHandler)
        fatalHandler();
}

} // namespace Varnesk
