#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

class QSslSocket;

namespace VarneskTest {

// A test CA, a server certificate for 127.0.0.1 signed by it and a self-signed one that no
// one trusts, made by openssl in a temporary folder for the run.
class TestCertificates
{
public:
    bool Make();
    // Adds the test CA to the certificates every SSL socket of the process trusts, the way
    // the program adds its own.
    bool TrustCa() const;

    QString Path(const char* name) const { return m_dir.filePath(name); }
    QString ServerCertificate() const { return Path("server.pem"); }
    QString ServerKey() const { return Path("server.key"); }
    QString UntrustedCertificate() const { return Path("untrusted.pem"); }
    QString UntrustedKey() const { return Path("untrusted.key"); }

private:
    QTemporaryDir m_dir;
};

// Sends every request to 127.0.0.1 on one port, keeping the rest of its URL: the program's
// requests for its services' hosts reach a local server.
class RedirectingManager : public QNetworkAccessManager
{
public:
    int port = 0;
    QList<QUrl> requested;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override;
};

// A minimal HTTPS server on 127.0.0.1 for tests. It records every request whole (method,
// target, headers in their order, body as long as its Content-Length) and answers with the
// reply set for the request's path, or the default reply: 200 with the body of SetBody.
// A reply may also stall (never answer), be cut off short of its Content-Length, trickle
// (its body one byte per trickle interval) or stream without end (no length, data as fast
// as the client takes it, until the client goes).
class LocalHttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode { Answer, Stall, CutShort, Trickle, Endless };

    struct Reply
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Mode mode = Mode::Answer;
    };

    struct Request
    {
        QByteArray method;
        QString target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name (case-insensitive); null when there is none.
        QByteArray Header(const QByteArray& name) const;
        bool HasHeader(const QByteArray& name) const { return !Header(name).isNull(); }
        QString Path() const { return target.section('?', 0, 0); }
    };

    LocalHttpsServer(const QString& certificatePath, const QString& keyPath, QObject* parent = nullptr);
    // With the test CA's server certificate, or with the one no one trusts.
    explicit LocalHttpsServer(const TestCertificates& certificates, bool untrusted = false, QObject* parent = nullptr);

    bool Start();
    // https://127.0.0.1:<port> followed by the path.
    QString Url(const QString& path) const;

    void SetBody(const QByteArray& body) { m_default.body = body; }
    // The reply of every path without one of its own.
    void SetDefaultReply(const Reply& reply) { m_default = reply; }
    void SetReply(const QString& path, const Reply& reply) { m_replies[path] = reply; }
    void SetReply(const QString& path, int status, const QByteArray& body = QByteArray(),
                  Mode mode = Mode::Answer);
    void SetRedirect(const QString& path, const QString& location);

    void SetTrickleInterval(int milliseconds) { m_trickleIntervalMs = milliseconds; }

    QStringList Targets() const { return m_targets; }
    // Connections accepted so far, whether or not a request came over them.
    int Connections() const { return m_connections; }
    // Body bytes written to clients in the Trickle and Endless modes.
    qint64 StreamedBytes() const { return m_streamed; }
    QList<Request> Requests() const { return m_requests; }

signals:
    void RequestReceived(QString target);

protected:
    void incomingConnection(qintptr descriptor) override;

private slots:
    void OnReadyRead();

private:
    static QByteArray ReasonPhrase(int status);
    void Trickle(QSslSocket* socket, const QByteArray& body, int offset);
    void Stream(QSslSocket* socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    Reply m_default;
    QHash<QString, Reply> m_replies;
    QStringList m_targets;
    QList<Request> m_requests;
    int m_trickleIntervalMs = 1000;
    int m_connections = 0;
    qint64 m_streamed = 0;
};

} // namespace VarneskTest
