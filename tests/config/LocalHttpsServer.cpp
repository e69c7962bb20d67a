/*
 * Answers HTTPS requests on the loopback address with one fixed JSON body and notes the target of
 * every request answered. The constructor loads the certificate and key, Start() begins to listen,
 * and each connection gets its own QSslSocket whose data OnReadyRead() gathers until the request
 * header is complete. The reply ends the connection, so every request needs a new one.
 */
#include "LocalHttpsServer.h"

#include <QFile>
#include <QSslSocket>

LocalHttpsServer::LocalHttpsServer(const QString& certificatePath, const QString& keyPath, QObject* parent)
    : QTcpServer(parent)
{
    QFile certificate(certificatePath);
    if (certificate.open(QIODevice::ReadOnly))
        m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    QFile key(keyPath);
    if (key.open(QIODevice::ReadOnly))
        m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
}

bool LocalHttpsServer::Start()
{
    // A file that couldn't be read leaves its member null, which makes the start fail here and not
    // in a later handshake. Port 0 lets the system pick a free one.
    return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
}

void LocalHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setProtocol(QSsl::SecureProtocols);
    connect(socket, SIGNAL(readyRead()), this, SLOT(OnReadyRead()));
    connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    socket->startServerEncryption();
}

void LocalHttpsServer::OnReadyRead()
{
    auto* socket = qobject_cast<QSslSocket*>(sender());
    // A request may arrive in pieces, so the part read so far is kept on the socket itself, apart
    // from other connections.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_targets << target;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
    // Closes only after the pending reply has been written.
    socket->disconnectFromHost();
    emit RequestReceived(target);
}
