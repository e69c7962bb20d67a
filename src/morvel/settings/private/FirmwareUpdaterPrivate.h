#pragma once

#include "Camera.h"
#include "FirmwareUpdater.h"
#include "VersionInfo.h"

#include <QDomDocument>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace Varnesk {

class UpdaterBase;

class FirmwareUpdaterPrivate : public QObject
{
    Q_OBJECT
public:
    typedef FirmwareUpdater::FirmwareType FirmwareType;

    struct FirmwareInfo
    {
        VersionInfo version;
        QString path; // empty while its download runs
        QString md5;
    };

    static const char* const settingsGroupName;
    static QMap<FirmwareType, QString> firmwareNames;
    static void InitFirmwareNames();

    FirmwareUpdaterPrivate(const QString& manifestUrl, QNetworkAccessManager* manager);
    ~FirmwareUpdaterPrivate() override;

    static FirmwareType FirmwareTypeForCamera(const Camera& camera);
    // Major, minor and revision of a manifest; false when one of them is not a number that
    // fits its field.
    static bool ReadVersion(const QDomDocument& manifest, VersionInfo& version);
    // Reads major, minor and build from a name like korvaneostrel_update_1.2.3_123456789.updt.
    static bool VersionFromFileName(const QString& name, VersionInfo& version);
    // The firmware file names the updater stores: korvaneostrel_update_<a>.<b>.<c>_<nine digits>.updt,
    // with a, b and c within the version's fields.
    static bool IsFirmwareFileName(const QString& name);

    void RequestCameraFirmwareUpdate(Camera camera);
    void RequestFirmwareVersionCheck(Camera camera);
    void UpdateCamera(Camera camera);
    QString LastErrorMessage(const Camera& camera) const { return _lastErrors.value(camera); }
    QString LatestFirmwarePath(FirmwareType type) const;
    bool IsRunning() const { return !_pending.isEmpty(); }

    // For tests: the transfer limit of the requests made from now on.
    void SetTransferTimeout(int milliseconds) { _transferTimeoutMs = milliseconds; }
    void SetDeadlines(int manifestMs, int downloadMs)
    {
        _manifestDeadlineMs = manifestMs;
        _downloadDeadlineMs = downloadMs;
    }

signals:
    void UpdateRequestProcessed(Camera camera, FirmwareUpdater::RequestStatusType status);
    void FirmwareDownloadProgress(Camera camera, qint64 received, qint64 total);
    void FirmwareVersionCheckProcessed(Camera camera, FirmwareUpdater::RequestStatusType status, VersionInfo offered);

private slots:
    void ProcessError(QString message);
    void ProcessUpdateCheckSuccess(QDomDocument manifest);
    void ProcessVersionCheckError(QString message);
    void ProcessVersionCheckSuccess(QDomDocument manifest);
    void ProcessDownloadError(QString message);
    void ProcessDownloadFinished(QString temporaryPath);
    void ProcessDownloadProgress(qint64 received, qint64 total);

private:
    UpdaterBase* NewRequest(const Camera& camera);
    // The pending request that sent the current signal; null (and logged) when there is none.
    UpdaterBase* SenderRequest();
    Camera Release(UpdaterBase* request);
    bool IsParked(const Camera& camera) const;
    // Ends the downloading request and every camera parked on it as DownloadFailed.
    void FailDownload(const Camera& camera, FirmwareType type, const QString& message);
    void RemoveOlderFiles(const QString& folder, const QString& keep);
    void UpdateCameraThread(Camera camera, QString source);

    QNetworkAccessManager* _manager = nullptr;
    QString _manifestUrl;
    QMap<UpdaterBase*, Camera> _pending;
    QMap<FirmwareType, FirmwareInfo> _firmware;
    QMap<FirmwareType, QList<Camera>> _parked;
    QMap<Camera, QString> _lastErrors;
    int _transferTimeoutMs;
    int _manifestDeadlineMs;
    int _downloadDeadlineMs;
    // The copy jobs to cards still running; the destructor waits for them, as they report
    // through this object.
    QList<QFuture<void>> _copyJobs;
};

} // namespace Varnesk
