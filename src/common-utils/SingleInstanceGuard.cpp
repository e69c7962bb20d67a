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
// The holder's one-byte answer after a whole message arrived.
const char KAck = '\x06';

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

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& identity, QObject* parent)
    : QObject(parent), m_identity(identity)
{
    Claim();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
    delete m_lockFile;
}

QString SingleInstanceGuard::Identity() const
{
    return m_identity;
}

QString SingleInstanceGuard::SocketPath(const QString& identity)
{
    return QDir(RuntimeFolder()).filePath(BaseName(identity) + ".socket");
}

void SingleInstanceGuard::Claim()
{
    const QString folder = RuntimeFolder();
    m_lockFile = new QLockFile(QDir(folder).filePath(BaseName(m_identity) + ".lock"));
    // Never take over a lock by age: only a lock whose process has gone is stale.
    m_lockFile->setStaleLockTime(0);
    if (!m_lockFile->tryLock(0))
        return;
    m_isPrimary = true;

    const QString socketPath = SocketPath(m_identity);
    // A socket left behind by a crashed holder would block listen().
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        LOG_WARNING("Single instance: cannot listen on " + socketPath + ": " + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnNewConnection);
}

void SingleInstanceGuard::Release()
{
    if (!m_isPrimary)
        return;
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_lockFile->unlock();
    m_isPrimary = false;
}

bool SingleInstanceGuard::Reclaim()
{
    if (m_isPrimary)
        return true;
    delete m_lockFile;
    m_lockFile = nullptr;
    Claim();
    if (!m_isPrimary)
        LOG_WARNING("Single instance: the identity could not be claimed again: " + m_identity);
    return m_isPrimary;
}

bool SingleInstanceGuard::IsRunning() const
{
    return !m_isPrimary;
}

bool SingleInstanceGuard::SendMessage(const QString& message, int timeoutMs)
{
    if (m_isPrimary)
        return false;
    const QString socketPath = SocketPath(m_identity);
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
    return answer == KAck;
}

void SingleInstanceGuard::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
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
    socket->putChar(KAck);
    socket->flush();
    emit MessageReceived(message);
}

} // namespace Varnesk
