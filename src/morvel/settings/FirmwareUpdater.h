#pragma once

#include "Camera.h"
#include "VersionInfo.h"

#include <QMetaType>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace Varnesk {

class FirmwareUpdaterPrivate;

// Checks the firmware the maker offers against an attached camera's, downloads a newer
// firmware file into the data folder (one copy serves every camera) and copies it to cards.
class FirmwareUpdater : public QObject
{
    Q_OBJECT
public:
    enum RequestStatusType
    {
        NoResponse = 0,
        UpToDate = 1,
        UpdateAvailable = 2,
        Downloaded = 3,
        AlreadyOnCard = 4,
        CopiedToCard = 5,
        CopyToCardFailed = 6,
        DownloadFailed = 7
    };

    enum FirmwareType
    {
        CameraFirmware = 0
    };

    static const int _requestStatusTypeMetaTypeId;

    // A null manager means the application's one; it is not owned.
    FirmwareUpdater(QString manifestUrl, QNetworkAccessManager* manager);
    ~FirmwareUpdater() override;

    static QString ToString(RequestStatusType status);
    static FirmwareType FirmwareTypeForCamera(const Camera& camera);

    // Copies the stored firmware file to the card's root folder in the background; one
    // UpdateRequestProcessed (AlreadyOnCard, CopiedToCard or CopyToCardFailed) follows.
    void UpdateCamera(Camera camera) const;
    QString LastErrorMessage(const Camera& camera) const;
    QString LatestFirmwarePath(FirmwareType type) const;
    bool IsRunning() const;

    FirmwareUpdaterPrivate* Private() const { return d; }

public slots:
    void RequestCameraFirmwareUpdate(Camera camera);
    void RequestFirmwareVersionCheck(Camera camera);

signals:
    void UpdateRequestProcessed(Camera camera, FirmwareUpdater::RequestStatusType status);
    void FirmwareDownloadProgress(Camera camera, qint64 received, qint64 total);
    void FirmwareVersionCheckProcessed(Camera camera, FirmwareUpdater::RequestStatusType status, VersionInfo offered);

private:
    FirmwareUpdaterPrivate* d;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::FirmwareUpdater::RequestStatusType)
