#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace Varnesk {

// One running copy per user and identity. The first process to claim an identity holds a
// lock file and listens on a user-only local socket, both in the user's runtime folder;
// later processes find the lock taken and can pass a text message to the holder.
// No widget code: the background helper uses it with a core application.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    // Claims the identity at once; IsRunning() tells whether another process had it.
    explicit SingleInstanceGuard(const QString& identity, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    QString Identity() const;
    // True when another process holds the identity.
    bool IsRunning() const;
    // Sends a message to the process that holds the identity; true when it confirmed
    // receipt within timeoutMs. Blocks the calling thread.
    bool SendMessage(const QString& message, int timeoutMs);
    // Gives the identity up while this process goes on running (a new copy of the program
    // that this one starts may claim it at once). Afterwards IsRunning() is true, as for any
    // process that does not hold the identity; nothing happens when this one never held it.
    void Release();
    // Claims the identity again after a Release (the copy it was handed to did not start):
    // true when this process holds it afterwards, false when another process took it.
    bool Reclaim();

    // The socket name of an identity: a hash of the identity and the user id in the
    // user's runtime folder.
    static QString SocketPath(const QString& identity);

signals:
    void MessageReceived(QString message);

private slots:
    void OnNewConnection();
    void OnReadyRead();

private:
    void Claim();
    // Answers and announces one whole message of the peer; waits for more bytes otherwise.
    void ReadMessage(QLocalSocket* socket);

    QString m_identity;
    QLockFile* m_lockFile = nullptr;
    QLocalServer* m_server = nullptr;
    bool m_isPrimary = false;
};

} // namespace Varnesk
