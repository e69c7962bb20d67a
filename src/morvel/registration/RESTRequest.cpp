#include "RESTRequest.h"

#include "ConfigService.h"
#include "Logger.h"
#include "OnlineServices.h"
#include "SecureUrl.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <json/writer.h>

#include <memory>

namespace Varnesk {

namespace {

// A failure that says the service could not be reached at all: nothing of an answer came.
bool IsNoConnection(const QNetworkReply* reply, bool abortedForSize)
{
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // an unreachable network among others
        return true;
    case QNetworkReply::OperationCanceledError: // the transfer time-out, unless we stopped it
        return !abortedForSize;
    default:
        return false;
    }
}

} // namespace

RESTRequest::RESTRequest(QObject* parent)
    : QObject(parent)
{
}

QByteArray RESTRequest::CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    QByteArray bytes = QByteArray::fromStdString(Json::writeString(builder, value));
    bytes.append('\n');
    return bytes;
}

QString RESTRequest::StyledJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return QString::fromStdString(Json::writeString(builder, value));
}

void RESTRequest::SendRequest(const char* key, const Json::Value& body)
{
    LOG_TRACE(QString("Send request ") + key);
    const QByteArray bytes = CompactJson(body);
    ConfigService* config = OnlineServices::GetConfigService();
    QNetworkAccessManager* manager = OnlineServices::GetNetworkAccessManager();
    const QString url = config ? config->GetConfigValue(key) : QString();
    // The body may hold a password: it goes over https or not at all.
    const bool https = IsHttpsUrl(QUrl(url));
    if (!manager || !https) {
        if (!https)
            LOG_ERROR(QString("Request %1 refused: not an https address: %2").arg(key, url));
        else
            LOG_ERROR(QString("Request %1 refused: no network access manager").arg(key));
        // Reported on the next turn, as a reply's end would be: the caller finishes its set-up first.
        QTimer::singleShot(0, this, [this]() { Fail(QNetworkReply::ProtocolUnknownError, Json::Value(), false); });
        return;
    }

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(bytes.size()));
    // No cookie of an earlier reply goes out, and none is kept from this one.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(_transferTimeoutMs);
    QNetworkReply* reply = manager->post(request, bytes);
    connect(reply, &QNetworkReply::finished, this, &RESTRequest::onFinish);
    connect(reply, &QNetworkReply::sslErrors, this, &RESTRequest::onSslErrors);
    connect(reply, &QNetworkReply::readyRead, this, &RESTRequest::onReadyRead);
}

bool RESTRequest::HandleError(QNetworkReply::NetworkError, const Json::Value&)
{
    return false;
}

void RESTRequest::onReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || !reply->isRunning() || reply->bytesAvailable() <= KMaxErrorBodyBytes)
        return;
    // Only a failed reply's body is read, and never more of it than this.
    LOG_WARNING(QString("Reply larger than %1 bytes, request stopped.").arg(KMaxErrorBodyBytes));
    _abortedForSize = true;
    reply->abort();
}

void RESTRequest::onFinish()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || _finished)
        return;
    _finished = true;
    LOG_TRACE("REST request finished.");
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError) {
        LOG_TRACE("Success");
        emit Success();
        emit Finished();
        reply->deleteLater();
        deleteLater();
        return;
    }
    LOG_TRACE("Rest request failed: " + QString::number(static_cast<int>(error)));
    // What arrived, up to one byte past the limit: read(n) reserves all n bytes first.
    // A reply stopped for its size or its silence is closed: nothing left to read.
    QByteArray body;
    if (reply->isOpen())
        body = reply->read(qMin<qint64>(reply->bytesAvailable(), KMaxErrorBodyBytes + 1));
    const int nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    LOG_TRACE(QString::fromUtf8(body.left(KMaxLoggedBodyBytes)));
    Json::Value value;
    if (body.size() > KMaxErrorBodyBytes || !GetJSONString(body, value))
        value = Json::Value();
    const bool noConnection = IsNoConnection(reply, _abortedForSize);
    reply->deleteLater();
    Fail(error, value, noConnection);
}

void RESTRequest::Fail(QNetworkReply::NetworkError error, const Json::Value& body, bool noConnection)
{
    _finished = true;
    if (noConnection) {
        LOG_TRACE("No connection to the service.");
        emit NoNetwork();
    } else if (!HandleError(error, body)) {
        emit Failed(error);
    }
    emit Finished();
    deleteLater();
}

void RESTRequest::onSslErrors(QList<QSslError> errors)
{
    for (const QSslError& error : errors)
        LOG_ERROR(error.errorString());
}

} // namespace Varnesk
