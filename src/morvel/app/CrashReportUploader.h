#pragma once

#include "AnonymousUploadRequest.h"

#include <QObject>
#include <QString>

namespace Varnesk {

// Sends one crash report archive through an anonymous upload with the crash report's
// placeholder parameters. Started once; Finished(bool) reports the first outcome.
class CrashReportUploader : public QObject
{
    Q_OBJECT
public:
    CrashReportUploader(const QString& filePath, QObject* parent);

    // True when the upload has been started; false when it was started before or the file
    // cannot be read or is empty.
    bool StartUpload();

    static AnonymousUploadRequest::Params GetParams();

signals:
    void UploadProgress(qint64 sent, qint64 total);
    void Finished(bool succeeded);
    void AbortUpload();

private slots:
    void OnDoneUpload(const QString& url);
    void OnFailedUpload(const QString& message, const QString& url);

private:
    QString _filePath;
    bool _started = false;
};

} // namespace Varnesk
