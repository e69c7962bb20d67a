/*
 * Forwards firmware checks, downloads and card copies to FirmwareUpdaterPrivate and re-emits its
 * signals. It also registers the types those signals carry, which Qt needs by name before it can
 * queue them between threads.
 */
#include "FirmwareUpdater.h"

#include "private/FirmwareUpdaterPrivate.h"

namespace Varnesk {

namespace {

// The name must match the way the signal's parameter is written, here without the namespace;
// otherwise a queued connection cannot find the type.
const int sVersionInfoMetaTypeId = qRegisterMetaType<Varnesk::VersionInfo>("VersionInfo");

} // namespace

const int FirmwareUpdater::_requestStatusTypeMetaTypeId =
    qRegisterMetaType<Varnesk::FirmwareUpdater::RequestStatusType>("FirmwareUpdater::RequestStatusType");

FirmwareUpdater::FirmwareUpdater(QString manifestUrl, QNetworkAccessManager* manager)
    : d(new FirmwareUpdaterPrivate(manifestUrl, manager))
{
    // The registration has already run during static initialisation; this line just marks the
    // constant as used.
    Q_UNUSED(sVersionInfoMetaTypeId);
    Camera::RegisterMetaType();
    connect(d, &FirmwareUpdaterPrivate::UpdateRequestProcessed, this,
            &FirmwareUpdater::UpdateRequestProcessed);
    connect(d, &FirmwareUpdaterPrivate::FirmwareDownloadProgress, this,
            &FirmwareUpdater::FirmwareDownloadProgress);
    connect(d, &FirmwareUpdaterPrivate::FirmwareVersionCheckProcessed, this,
            &FirmwareUpdater::FirmwareVersionCheckProcessed);
}

FirmwareUpdater::~FirmwareUpdater()
{
    delete d;
}

QString FirmwareUpdater::ToString(RequestStatusType status)
{
    switch (status) {
    case NoResponse:
        return "No response";
    case UpToDate:
        return "Up to date";
    case UpdateAvailable:
        return "Update available";
    case Downloaded:
        return "Downloaded";
    case DownloadFailed:
        return "Download error";
    default:
        return "Unknown request status type";
    }
}

FirmwareUpdater::FirmwareType FirmwareUpdater::FirmwareTypeForCamera(const Camera& camera)
{
    return FirmwareUpdaterPrivate::FirmwareTypeForCamera(camera);
}

// Can be const although it starts a copy, because the work and its state belong to the private
// object.
void FirmwareUpdater::UpdateCamera(Camera camera) const
{
    d->UpdateCamera(camera);
}

QString FirmwareUpdater::LastErrorMessage(const Camera& camera) const
{
    return d->LastErrorMessage(camera);
}

QString FirmwareUpdater::LatestFirmwarePath(FirmwareType type) const
{
    return d->LatestFirmwarePath(type);
}

bool FirmwareUpdater::IsRunning() const
{
    return d->IsRunning();
}

void FirmwareUpdater::RequestCameraFirmwareUpdate(Camera camera)
{
    d->RequestCameraFirmwareUpdate(camera);
}

void FirmwareUpdater::RequestFirmwareVersionCheck(Camera camera)
{
    d->RequestFirmwareVersionCheck(camera);
}

} // namespace Varnesk
