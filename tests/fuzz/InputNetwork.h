#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

namespace VarneskFuzz {

// A finished reply with the status and body given (and the error Qt gives that status),
// delivered on the next turn of the event loop (the
// reader connects to a reply after the manager hands it out).
class InputReply : public QNetworkReply
{
    Q_OBJECT
public:
    InputReply(const QNetworkRequest& request, int status, const QByteArray& body, QObject* parent);

    void abort() override { close(); }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private slots:
    void Deliver();

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Answers a request for `path` (or every request, when path is empty) with 200 and the
// body, and any other with an empty 404. Nothing goes to the network.
class InputNetwork : public QNetworkAccessManager
{
public:
    QByteArray body;
    QString path;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override;
};

// Delivers the replies made so far, and the replies' and readers' deferred deletions.
void DeliverReplies();

} // namespace VarneskFuzz
