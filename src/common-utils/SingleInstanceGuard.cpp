#include "SingleInstanceGuard.h"

#include "Logger.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace Varnesk {

namespace {

// Largest message accepted from a peer; the protocol carries short commands only.
constexpr quint32 KMaxMessageBytes = 64 * 1024;
// Pause between connection attempts while the holder is still setting up its socket.
constexpr int KConnectRetryMs = 50;
// How long a lock's holder is given to open its socket before the lock counts as stale. It
// opens the socket right after it takes the lock: this allows for a holder put off by a
// loaded machine in between.
constexpr int KHolderSetUpMs = 1000;
// The holder's one-byte answers after a whole message arrived: acted on it, or not (it has
// no window to show, say).
const char KAck = '\x06';
const char KNak = '\x15';

QString BaseName(const QString& identity)
{
    const QByteArray key = identity.toUtf8() + '\0' + QByteArray::number(static_cast<qulonglong>(getuid()));
    return "varnesk-" + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
}

QString RuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

QString LockPath(const QString& identity)
{
    return QDir(RuntimeFolder()).filePath(BaseName(identity) + ".lock");
}

// Whether a process listens on the socket. A holder that is busy, or even stopped, still has
// its connections accepted; a missing socket, or one nobody listens on, is looked at again
// until the holder's time to open it has passed.
bool HolderAnswers(const QString& socketPath)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(KHolderSetUpMs)) {
            socket.abort();
            return true;
        }
        if (timer.elapsed() + KConnectRetryMs >= KHolderSetUpMs)
            return false;
        QThread::msleep(KConnectRetryMs);
    }
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& identity, QObject* parent)
    : SingleInstanceGuard(identity, Claiming::Now, parent)
{
}

SingleInstanceGuard::SingleInstanceGuard(const QString& identity, Claiming claiming, QObject* parent)
    : QObject(parent), _identity(identity)
{
    if (claiming == Claiming::Now)
        Claim();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (_server)
        _server->close();
    delete _lockFile;
}

QString SingleInstanceGuard::Identity() const
{
    return _identity;
}

QString SingleInstanceGuard::SocketPath(const QString& identity)
{
    return QDir(RuntimeFolder()).filePath(BaseName(identity) + ".socket");
}

void SingleInstanceGuard::Claim()
{
    _lockFile = new QLockFile(LockPath(_identity));
    // Never take over a lock by age: only a lock whose process has gone, or whose socket
    // does not answer, is stale.
    _lockFile->setStaleLockTime(0);
    if (!_lockFile->tryLock(0) && !TakeOverSilentLock())
        return;
    _isPrimary = true;

    const QString socketPath = SocketPath(_identity);
    // A socket left behind by a crashed holder would block listen().
    QLocalServer::removeServer(socketPath);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(socketPath)) {
        LOG_WARNING("Single instance: cannot listen on " + socketPath + ": " + _server->errorString());
        return;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnNewConnection);
}

bool SingleInstanceGuard::TakeOverSilentLock()
{
    if (_lockFile->error() != QLockFile::LockFailedError || HolderAnswers(SocketPath(_identity)))
        return false;
    qint64 pid = 0;
    QString program;
    LockHolder(&pid, &program);
    // Released meanwhile (a holder handing the identity over closes its socket first), or
    // stale: the removal fails while a live holder keeps the file locked.
    if (!_lockFile->tryLock(0) && !(_lockFile->removeStaleLockFile() && _lockFile->tryLock(0)))
        return false;
    LOG_WARNING(QString("Single instance: lock of process %1 (%2) taken over, no holder answers on its socket: %3")
                    .arg(pid)
                    .arg(program, _identity));
    return true;
}

bool SingleInstanceGuard::LockHolder(qint64* pid, QString* program) const
{
    QString host;
    QString name;
    qint64 id = 0;
    // The guard's own lock file, or the same path for a guard that never claimed.
    const bool read = _lockFile ? _lockFile->getLockInfo(&id, &host, &name)
                                 : QLockFile(LockPath(_identity)).getLockInfo(&id, &host, &name);
    if (pid)
        *pid = read ? id : 0;
    if (program)
        *program = read ? name : QString();
    return read;
}

void SingleInstanceGuard::SetMessageHandler(MessageHandler handler)
{
    _handler = std::move(handler);
}

void SingleInstanceGuard::Release()
{
    if (!_isPrimary)
        return;
    if (_server) {
        _server->close();
        delete _server;
        _server = nullptr;
    }
    _lockFile->unlock();
    _isPrimary = false;
}

bool SingleInstanceGuard::Reclaim()
{
    if (_isPrimary)
        return true;
    delete _lockFile;
    _lockFile = nullptr;
    Claim();
    if (!_isPrimary)
        LOG_WARNING("Single instance: the identity could not be claimed again: " + _identity);
    return _isPrimary;
}

bool SingleInstanceGuard::IsRunning() const
{
    return !_isPrimary;
}

bool SingleInstanceGuard::SendMessage(const QString& message, int timeoutMs, bool* handled)
{
    if (handled)
        *handled = false;
    if (_isPrimary)
        return false;
    const QString socketPath = SocketPath(_identity);
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    // The holder may have taken the lock but not yet opened its socket: try until the time is up.
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(qMax(1, timeoutMs - static_cast<int>(timer.elapsed()))))
            break;
        if (timer.elapsed() + KConnectRetryMs >= timeoutMs)
            return false;
        QThread::msleep(KConnectRetryMs);
    }
    const QByteArray payload = message.toUtf8();
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream << static_cast<quint32>(payload.size());
    frame.append(payload);
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    if (handled)
        *handled = answer == KAck;
    return answer == KAck || answer == KNak;
}

void SingleInstanceGuard::OnNewConnection()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, &SingleInstanceGuard::OnReadyRead);
        if (socket->bytesAvailable() > 0)
            ReadMessage(socket);
    }
}

void SingleInstanceGuard::OnReadyRead()
{
    if (auto* socket = qobject_cast<QLocalSocket*>(sender()))
        ReadMessage(socket);
}

void SingleInstanceGuard::ReadMessage(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32)))
        return;
    QDataStream stream(socket->peek(sizeof(quint32)));
    quint32 size = 0;
    stream >> size;
    if (size > KMaxMessageBytes) {
        LOG_WARNING("Single instance: message too long, connection dropped.");
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32) + size))
        return;
    socket->read(sizeof(quint32));
    const QString message = QString::fromUtf8(socket->read(size));
    // The sender waits for the answer: the handler acts first, then tells what it did.
    const bool handled = _handler ? _handler(message) : true;
    socket->putChar(handled ? KAck : KNak);
    socket->flush();
    emit MessageReceived(message);
}

} // namespace Varnesk
