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
    : QObject(parent), m_params(params), m_data(data), m_networkAccessManager(manager),
      m_configService(configService)
{
    m_fileName = FileName(m_params, GetOSVersion(), GetAppVersion());
    const QString base = m_configService ? m_configService->GetConfigValue(CSKey::kAnonFileUpload) : QString();
    m_url = base + m_fileName;
}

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

QString AnonymousUploadRequest::FormatOSVersion(int major, int minor)
{
    return QString("M%1%2").arg(major, 2, 10, QChar('0')).arg(minor, -2, 10, QChar('0'));
}

QString AnonymousUploadRequest::GetOSVersion()
{
    const OSVersion version = MorvelUtils::GetOSVersion();
    return FormatOSVersion(version.majorNumber, version.minorNumber);
}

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
    if (m_started)
        return;
    m_started = true;
    if (!IsHttpsUrl(QUrl(m_url))) {
        LOG_ERROR("Upload refused: not an https address: " + m_url);
        // On the next turn, as a reply's failure would come: the owner deletes the request then.
        QTimer::singleShot(0, this, [this]() {
            emit AnonymousUploadFailed("AnonymousUpload problem. Not an https address.", m_url);
        });
        return;
    }
    LOG_MESSAGE(QString("Uploading %1 to %2").arg(m_fileName, m_url));
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(m_data.size()));
    QNetworkReply* reply = m_networkAccessManager->post(request, m_data);
    connect(reply, &QNetworkReply::finished, this, &AnonymousUploadRequest::onUploadDone);
    connect(reply, &QNetworkReply::errorOccurred, this,
            &AnonymousUploadRequest::onReplyError);
    connect(reply, &QNetworkReply::sslErrors, this, &AnonymousUploadRequest::onSslErrors);
    connect(reply, &QNetworkReply::uploadProgress, this, &AnonymousUploadRequest::UploadProgress);
    connect(this, &AnonymousUploadRequest::AbortUpload, reply, &QNetworkReply::abort);
}

void AnonymousUploadRequest::onUploadDone()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (error == QNetworkReply::NoError)
        emit AnonymousUploadDone(m_url);
}

void AnonymousUploadRequest::onReplyError(QNetworkReply::NetworkError code)
{
    emit AnonymousUploadFailed("AnonymousUpload problem. Error: " + QString::number(static_cast<int>(code)), m_url);
}

void AnonymousUploadRequest::onSslErrors(QList<QSslError> errors)
{
    emit AnonymousUploadFailed("AnonymousUpload problem. " + MorvelUtils::GetSslErrorReport(errors), m_url);
}

} // namespace Varnesk
