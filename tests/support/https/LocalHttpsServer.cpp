/*
 * Makes throwaway certificates with openssl and serves canned HTTPS replies from the event loop of
 * the thread it lives in. Make has to succeed before a server is built from the certificates,
 * because the constructor reads the files at once, and Start has to succeed before Url gives a
 * usable port. Each connection carries one request: incomingConnection starts the encryption,
 * OnReadyRead collects the bytes until the request is complete, records it and writes the reply.
 * Trickle and Stream then carry on with the bodies that are sent over time.
 */
#include "LocalHttpsServer.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace VarneskTest {

namespace {

bool RunOpenssl(const QStringList& arguments)
{
    return RunProcess("openssl", arguments, nullptr, 30000) == 0;
}

QSslCertificate ReadCertificate(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QSslCertificate(file.readAll(), QSsl::Pem) : QSslCertificate();
}

// Reads elliptic-curve keys without a passphrase, as Make creates them; a missing file or a key of
// another kind gives a null key, which makes Start fail.
QSslKey ReadKey(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QSslKey(file.readAll(), QSsl::Ec, QSsl::Pem) : QSslKey();
}

} // namespace

bool TestCertificates::Make()
{
    if (!m_dir.isValid())
        return false;
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile extensions(Path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl reads it as the -extfile below.
    extensions.close();
    // The order matters: the CA's key and certificate must exist before the third command signs
    // the server's request with them. The first command that fails ends the chain.
    return RunOpenssl(QStringList{"req", "-x509"} + ecKey +
                      QStringList{"-keyout", Path("ca.key"), "-out", Path("ca.pem"), "-days", "2", "-subj",
                                  "/CN=Varnesk Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                  "keyUsage=critical,keyCertSign,cRLSign"}) &&
           RunOpenssl(QStringList{"req"} + ecKey +
                      QStringList{"-keyout", Path("server.key"), "-out", Path("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
           RunOpenssl({"x509", "-req", "-in", Path("server.csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"),
                       "-CAcreateserial", "-out", Path("server.pem"), "-days", "2", "-extfile", Path("server.ext")}) &&
           // Signed by nobody the program trusts.
           RunOpenssl(QStringList{"req", "-x509"} + ecKey +
                      QStringList{"-keyout", Path("untrusted.key"), "-out", Path("untrusted.pem"), "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

bool TestCertificates::TrustCa() const
{
    const QSslCertificate ca = ReadCertificate(Path("ca.pem"));
    if (ca.isNull())
        return false;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSslSocket::addDefaultCaCertificate(ca);
    QT_WARNING_POP
    return true;
}

// Notes the URL as the program asked for it, then changes only host and port: scheme, path and
// query stay, and so do the headers, since the request is copied. `port` has to be set before the
// first request.
QNetworkReply* RedirectingManager::createRequest(Operation op, const QNetworkRequest& original, QIODevice* data)
{
    requested << original.url();
    QNetworkRequest request(original);
    QUrl url = original.url();
    url.setHost("127.0.0.1");
    url.setPort(port);
    request.setUrl(url);
    return QNetworkAccessManager::createRequest(op, request, data);
}

QByteArray LocalHttpsServer::Request::Header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

LocalHttpsServer::LocalHttpsServer(const QString& certificatePath, const QString& keyPath, QObject* parent)
    : QTcpServer(parent), m_certificate(ReadCertificate(certificatePath)), m_key(ReadKey(keyPath))
{
}

LocalHttpsServer::LocalHttpsServer(const TestCertificates& certificates, bool untrusted, QObject* parent)
    : LocalHttpsServer(untrusted ? certificates.UntrustedCertificate() : certificates.ServerCertificate(),
                       untrusted ? certificates.UntrustedKey() : certificates.ServerKey(), parent)
{
}

bool LocalHttpsServer::Start()
{
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpsServer::Url(const QString& path) const
{
    return QString("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void LocalHttpsServer::SetReply(const QString& path, int status, const QByteArray& body, Mode mode)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.mode = mode;
    m_replies[path] = reply;
}

// The reply has no body, so it goes out with a Content-Length of 0. It replaces any reply set for
// the path before.
void LocalHttpsServer::SetRedirect(const QString& path, const QString& location)
{
    Reply reply;
    reply.status = 302;
    reply.headers << qMakePair(QByteArray("Location"), location.toUtf8());
    m_replies[path] = reply;
}

void LocalHttpsServer::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    auto* socket = new QSslSocket(this);
    // On success the socket owns the descriptor. It is not queued as a pending connection, so
    // nextPendingConnection() has nothing to return; the socket deletes itself once disconnected.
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

// May run several times for one request, as its bytes arrive in pieces. What has come so far is
// kept in the socket's "request" property, so that connections open at the same time do not mix.
void LocalHttpsServer::OnReadyRead()
{
    auto* socket = qobject_cast<QSslSocket*>(sender());
    // Whatever follows the first complete request is read and dropped, in keeping with the
    // "Connection: close" of the reply.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    const QByteArray data = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", data);
    const int headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = QString::fromLatin1(requestLine.value(1));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        // Only the first colon separates, so "Host: a:80" gives "Host" and "a:80"; trimmed() also
        // takes off the '\r' that splitting at '\n' leaves. Lines without a name before a colon
        // are skipped.
        if (colon > 0)
            request.headers << qMakePair(lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.Header("Content-Length").toInt();
    // The body starts 4 bytes after headerEnd, behind the blank line. With headerEnd 100 and a
    // length of 20, parsing starts over on each call until 124 bytes are there. Without a
    // Content-Length the length is 0 and the request counts as complete.
    if (data.size() - (headerEnd + 4) < length)
        return;
    request.body = data.mid(headerEnd + 4, length);
    socket->setProperty("answered", true);
    m_requests << request;
    m_targets << request.target;

    // The lookup leaves out the query, so "/a?x=1" gets the reply set for "/a". A stalled request
    // has been recorded by now and is still signalled below; its connection just stays open.
    const Reply reply = m_replies.value(request.Path(), m_default);
    if (reply.mode != Mode::Stall) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
        bool typed = false;
        for (const auto& header : reply.headers) {
            head += header.first + ": " + header.second + "\r\n";
            typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        }
        if (!typed)
            head += "Content-Type: application/json\r\n";
        head += "Connection: close\r\n";
        // CutShort announces the full size too: a body of 10 bytes is sent as 5 under a
        // Content-Length of 10.
        if (reply.mode != Mode::Endless)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        socket->write(head + "\r\n");
        if (reply.mode == Mode::Trickle) {
            Trickle(socket, reply.body, 0);
        } else if (reply.mode == Mode::Endless) {
            // Each time encrypted bytes leave the socket, Stream tops up the buffer; the first
            // call below sets this going.
            connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket]() { Stream(socket); });
            Stream(socket);
        } else {
            socket->write(reply.mode == Mode::CutShort ? reply.body.left(reply.body.size() / 2) : reply.body);
            // The socket closes only after its pending bytes are written, so the reply is not
            // lost.
            socket->disconnectFromHost();
        }
    }
    // Comes last, so a slot already finds the request in Requests() and Targets().
    emit RequestReceived(request.target);
}

void LocalHttpsServer::Trickle(QSslSocket* socket, const QByteArray& body, int offset)
{
    if (offset >= body.size()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(body.mid(offset, 1));
    ++m_streamed;
    // The client may leave between two bytes and the socket then deletes itself, so the timer
    // holds a guarded pointer. At an interval of 1000 ms a body of 3 bytes is written at 0, 1000
    // and 2000 ms, and the connection is closed at 3000 ms.
    QPointer<QSslSocket> guarded(socket);
    QTimer::singleShot(m_trickleIntervalMs, this, [this, guarded, body, offset]() {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
            Trickle(guarded, body, offset + 1);
    });
}

void LocalHttpsServer::Stream(QSslSocket* socket)
{
    // A few chunks in flight: the client's reading sets the pace.
    static const QByteArray chunk(64 * 1024, 'x');
    // Counts the plain bytes still to be encrypted as well as the encrypted ones still to be sent.
    // The limit is 262144 bytes, checked before each write, so the last chunk may go past it.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * chunk.size()) {
        socket->write(chunk);
        m_streamed += chunk.size();
    }
}

// A status not listed, such as 204, still gets a complete status line: "204 Status".
QByteArray LocalHttpsServer::ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace VarneskTest
