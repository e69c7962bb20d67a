/*
 * Reads a crash report archive whole into memory and hands it to one AnonymousUploadRequest owned
 * by the uploader. The request's signals come back through two slots, which log the outcome,
 * dispose of the request and emit Finished, while an abort travels the other way, from this object
 * to the request. A start that gives false emits no Finished, so the caller has to look at the
 * returned value.
 */
#include "CrashReportUploader.h"

#include "Logger.h"
#include "OnlineServices.h"

#include <QDateTime>
#include <QFile>

namespace Varnesk {

CrashReportUploader::CrashReportUploader(const QString& filePath, QObject* parent)
    : QObject(parent), _filePath(filePath)
{
}

AnonymousUploadRequest::Params CrashReportUploader::GetParams()
{
    AnonymousUploadRequest::Params params;
    params.type = 0;
    params.code1 = "00000000";
    params.code2 = "00000000";
    params.code3 = "YYYYYYYYYYYY";
    params.code4 = "000000";
    params.code5 = "DEADFA11";
    params.batchCode = AnonymousUploadRequest::GenerateBatchCode();
    params.time = QDateTime::currentDateTimeUtc();
    return params;
}

bool CrashReportUploader::StartUpload()
{
    if (_started)
        return false;
    // Set before the file is opened, so a start that fails on an unreadable or empty file uses up
    // the single attempt too: the next call gives false at once.
    _started = true;
    LOG_MESSAGE("Starting crash report upload. ");
    const AnonymousUploadRequest::Params params = GetParams();
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARNING(QString("File %1 can't be opened").arg(_filePath));
        return false;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty()) {
        LOG_WARNING(QString("File %1 empty").arg(_filePath));
        return false;
    }
    LOG_MESSAGE(QString("Uploading crash report %1").arg(_filePath));
    auto* request = new AnonymousUploadRequest(params, data, OnlineServices::GetNetworkAccessManager(),
                                               OnlineServices::GetConfigService(), this);
    // Connected before Upload(), so an outcome reported while that call is still running is not
    // lost.
    connect(request, &AnonymousUploadRequest::AnonymousUploadDone, this, &CrashReportUploader::OnDoneUpload);
    connect(request, &AnonymousUploadRequest::AnonymousUploadFailed, this, &CrashReportUploader::OnFailedUpload);
    connect(request, &AnonymousUploadRequest::UploadProgress, this, &CrashReportUploader::UploadProgress);
    connect(this, &CrashReportUploader::AbortUpload, request, &AnonymousUploadRequest::AbortUpload);
    request->Upload();
    return true;
}

void CrashReportUploader::OnDoneUpload(const QString& url)
{
    LOG_MESSAGE(QString("Crash report %1 upload succeeded (url: %2).").arg(_filePath, url));
    // The request may still be emitting the signal that led here, so its deletion waits for the
    // event loop.
    if (QObject* request = sender())
        request->deleteLater();
    emit Finished(true);
}

void CrashReportUploader::OnFailedUpload(const QString& message, const QString& url)
{
    LOG_WARNING(QString("Crash report %1 upload failed (url: %2, error: %3).").arg(_filePath, url, message));
    if (QObject* request = sender())
        request->deleteLater();
    emit Finished(false);
}

} // namespace Varnesk
