#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace Varnesk {

// One running copy per user and identity. The first process to claim an identity holds a
// lock file and listens on a user-only local socket, both in the user's runtime folder;
// later processes find the lock taken and can pass a text message to the holder. A lock
// whose socket does not answer is stale, whatever process its id names now, and is taken over.
// No widget code: the background helper uses it with a core application.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    // How the claim is made at construction.
    enum class Claiming { Now, Later };
    // Decides the holder's answer to each whole message: true when it acted on it.
    using MessageHandler = std::function<bool(const QString& message)>;

    // Claims the identity at once; IsRunning() tells whether another process had it. With
    // Claiming::Later the guard starts as after a Release (Reclaim claims it).
    explicit SingleInstanceGuard(const QString& identity, QObject* parent = nullptr);
    SingleInstanceGuard(const QString& identity, Claiming claiming, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    QString Identity() const;
    // True when another process holds the identity.
    bool IsRunning() const;
    // Sends a message to the process that holds the identity; true when it confirmed
    // receipt within timeoutMs, and then *handled (when given) tells whether it acted on the
    // message. Blocks the calling thread.
    bool SendMessage(const QString& message, int timeoutMs, bool* handled = nullptr);
    // Without a handler every whole message counts as acted on. Called on the holder's thread.
    void SetMessageHandler(MessageHandler handler);
    // The process the identity's lock file names (its id and program name): the holder, as
    // far as the lock tells. False when there is no readable lock.
    bool LockHolder(qint64* pid, QString* program) const;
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
    // Takes over a lock that the lock file alone does not show stale: its process id names a
    // live process of the same program (an id reused after a crash or a restart), yet no
    // holder answers on the socket. False while a holder answers or still holds the file.
    bool TakeOverSilentLock();
    // Answers and announces one whole message of the peer; waits for more bytes otherwise.
    void ReadMessage(QLocalSocket* socket);

    QString _identity;
    QLockFile* _lockFile = nullptr;
    QLocalServer* _server = nullptr;
    bool _isPrimary = false;
    MessageHandler _handler;
};

} // namespace Varnesk
