#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

// A minimal HTTPS server on 127.0.0.1 for tests: answers every GET with one body and
// records the request targets.
class LocalHttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    LocalHttpsServer(const QString& certificatePath, const QString& keyPath, QObject* parent = nullptr);

    bool Start();
    void SetBody(const QByteArray& body) { m_body = body; }
    QStringList Targets() const { return m_targets; }

signals:
    void RequestReceived(QString target);

protected:
    void incomingConnection(qintptr descriptor) override;

private slots:
    void OnReadyRead();

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_body;
    QStringList m_targets;
};
