/*
 * Posts a block of bytes to a URL made of a configured base and a file name that encodes the
 * record. Name and URL are built in the constructor, so later changes to the configuration do not
 * reach this request. Upload() then starts the one transfer, and the reply's signals are turned
 * into the done and failed signals. The reply is released when it finishes, while the request
 * itself is left to its owner.
 */
#include "AnonymousUploadRequest.h"

#include "ConfigService.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "SecureUrl.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include <cstdlib>

namespace Varnesk {

AnonymousUploadRequest::AnonymousUploadRequest(const Params& params, const QByteArray& data,
                                               QNetworkAccessManager* manager, ConfigService* configService,
                                               QObject* parent)
    : QObject(parent), _params(params), _data(data), _networkAccessManager(manager),
      _configService(configService)
{
    _fileName = FileName(_params, GetOSVersion(), GetAppVersion());
    // Without a configuration service the URL is the bare file name, with no scheme or host.
    const QString base = _configService ? _configService->GetConfigValue(CSKey::kAnonFileUpload) : QString();
    _url = base + _fileName;
}

// Ten fields joined by "_", the time being milliseconds since 1970 in upper-case hexadecimal (1000
// gives 3E8). The extension is the third and fourth characters of code5: "ABCD" ends the name in
// ".CD".
QString AnonymousUploadRequest::FileName(const Params& params, const QString& osVersion, const QString& appVersion)
{
    // Joined rather than filled into a pattern, so that a "%" in a field stays what it is.
    const QStringList fields = {QString::number(params.type),
                                params.code1,
                                params.code2,
                                params.code3,
                                params.code4,
                                params.code5,
                                params.batchCode,
                                QString::number(params.time.toMSecsSinceEpoch(), 16).toUpper(),
                                osVersion,
                                appVersion};
    return fields.join('_') + '.' + params.code5.mid(2, 2);
}

// The negative width pads on the right: 5.4 gives M0540 and 5.15 gives M0515.
QString AnonymousUploadRequest::FormatOSVersion(int major, int minor)
{
    return QString("M%1%2").arg(major, 2, 10, QChar('0')).arg(minor, -2, 10, QChar('0'));
}

QString AnonymousUploadRequest::GetOSVersion()
{
    const OSVersion version = MorvelUtils::GetOSVersion();
    return FormatOSVersion(version.majorNumber, version.minorNumber);
}

// Longer parts keep their last two digits, so 1.5.162 gives 010562 as 1.5.62 does. Fewer than
// three parts give "000000".
QString AnonymousUploadRequest::FormatAppVersion(const QString& version)
{
    const QStringList parts = version.split('.', Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return "000000";
    QString result;
    for (int i = 0; i < 3; ++i) {
        QString part = parts.at(i);
        if (part.size() <= 1)
            part.prepend('0');
        result += part.right(2);
    }
    return result;
}

QString AnonymousUploadRequest::GetAppVersion()
{
    return FormatAppVersion(MorvelUtils::getMorvelVersion());
}

QString AnonymousUploadRequest::GenerateBatchCode()
{
    const QString first = QString::number(std::rand(), 16).right(4);
    const QString second = QString::number(std::rand(), 16).right(4);
    return first + second;
}

void AnonymousUploadRequest::Upload()
{
    if (_started)
        return;
    // Set before the address check, so a refused request is spent as well and a second call does
    // nothing.
    _started = true;
    if (!IsHttpsUrl(QUrl(_url))) {
        LOG_ERROR("Upload refused: not an https address: " + _url);
        // On the next turn, as a reply's failure would come: the owner deletes the request then.
        QTimer::singleShot(0, this, [this]() {
            emit AnonymousUploadFailed("AnonymousUpload problem. Not an https address.", _url);
        });
        return;
    }
    LOG_MESSAGE(QString("Uploading %1 to %2").arg(_fileName, _url));
    QNetworkRequest request{QUrl(_url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(_data.size()));
    QNetworkReply* reply = _networkAccessManager->post(request, _data);
    connect(reply, &QNetworkReply::finished, this, &AnonymousUploadRequest::onUploadDone);
    // On a failure this signal comes before finished, so the failure is reported here and
    // onUploadDone only releases the reply.
    connect(reply, &QNetworkReply::errorOccurred, this,
            &AnonymousUploadRequest::onReplyError);
    connect(reply, &QNetworkReply::sslErrors, this, &AnonymousUploadRequest::onSslErrors);
    connect(reply, &QNetworkReply::uploadProgress, this, &AnonymousUploadRequest::UploadProgress);
    // Connected only once a reply exists: emitting AbortUpload earlier has no effect. An abort
    // ends the reply with an error and so arrives as AnonymousUploadFailed.
    connect(this, &AnonymousUploadRequest::AbortUpload, reply, &QNetworkReply::abort);
}

void AnonymousUploadRequest::onUploadDone()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    // Deferred, because the reply is still emitting the signal that led here.
    reply->deleteLater();
    if (error == QNetworkReply::NoError)
        emit AnonymousUploadDone(_url);
}

void AnonymousUploadRequest::onReplyError(QNetworkReply::NetworkError code)
{
    emit AnonymousUploadFailed("AnonymousUpload problem. Error: " + QString::number(static_cast<int>(code)), _url);
}

// The errors are not ignored, so the reply goes on to fail and onReplyError can report a second
// time unless the owner has deleted the request by then.
void AnonymousUploadRequest::onSslErrors(QList<QSslError> errors)
{
    emit AnonymousUploadFailed("AnonymousUpload problem. " + MorvelUtils::GetSslErrorReport(errors), _url);
}

} // namespace Varnesk
