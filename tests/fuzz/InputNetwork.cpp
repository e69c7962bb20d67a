/*
 * Feeds fuzz input to network readers as if a server had answered. InputNetwork turns each request
 * into an InputReply holding a status and body, which queues its own delivery. DeliverReplies then
 * runs the posted events by hand, so the signals reach the reader and follow-up requests are
 * answered without a running event loop.
 */
#include "InputNetwork.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cstring>

namespace VarneskFuzz {

InputReply::InputReply(const QNetworkRequest& request, int status, const QByteArray& body, QObject* parent)
    : QNetworkReply(parent), m_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    // The errors Qt gives these answers.
    switch (status) {
    // Status 200 sets no error, so the reply keeps its initial NoError.
    case 200: break;
    case 400: setError(QNetworkReply::ProtocolInvalidOperationError, "Bad Request"); break;
    case 401: setError(QNetworkReply::AuthenticationRequiredError, "Unauthorized"); break;
    case 403: setError(QNetworkReply::ContentAccessDenied, "Forbidden"); break;
    case 404: setError(QNetworkReply::ContentNotFoundError, "Not Found"); break;
    case 405: setError(QNetworkReply::ContentOperationNotPermittedError, "Method Not Allowed"); break;
    case 409: setError(QNetworkReply::ContentConflictError, "Conflict"); break;
    // For example, 503 becomes InternalServerError and 302 UnknownContentError.
    default: setError(status >= 500 ? QNetworkReply::InternalServerError : QNetworkReply::UnknownContentError, "Status");
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

qint64 InputReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_offset);
    // QIODevice takes -1 as the end of the data. A 10-byte body read 8 bytes at a time gives 8,
    // then 2, then -1.
    if (count <= 0)
        return m_offset >= m_body.size() ? -1 : 0;
    memcpy(data, m_body.constData() + m_offset, size_t(count));
    m_offset += count;
    return count;
}

void InputReply::Deliver()
{
    emit metaDataChanged();
    emit downloadProgress(m_body.size(), m_body.size());
    emit readyRead();
    // Set before finished() is emitted, so a slot that asks isFinished() gets true.
    setFinished(true);
    emit finished();
}

QNetworkReply* InputNetwork::createRequest(Operation, const QNetworkRequest& request, QIODevice*)
{
    const bool answered = path.isEmpty() || request.url().path() == path;
    return new InputReply(request, answered ? 200 : 404, answered ? body : QByteArray(), this);
}

void DeliverReplies()
{
    // A delivery can start another request (a manifest leads to a download): a few rounds.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        // Work handed to a worker (a manifest is read on one) answers through posted events.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        // Deferred deletions need this explicit request, as a plain sendPostedEvents() outside an
        // event loop leaves them queued. Coming last, they follow the round's handlers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace VarneskFuzz
