/*
 * Public face of the device manager: calls go down unchanged to a DeviceManagerPrivate object, and
 * that object's signals come back up as this class's own. No state is kept here besides the
 * pointer to it. Both constructors create the private object first and then connect the signals.
 */
#include "DeviceManager.h"

#include "private/DeviceManagerPrivate.h"

namespace Varnesk {

DeviceManager::DeviceManager(bool startMonitoring)
    : d(new DeviceManagerPrivate(startMonitoring))
{
    ConnectPrivateSignals();
}

DeviceManager::DeviceManager(DiskService* diskService, bool startMonitoring)
    : d(new DeviceManagerPrivate(diskService, startMonitoring))
{
    ConnectPrivateSignals();
}

// The private object gets no parent here, so it must be deleted by hand.
DeviceManager::~DeviceManager()
{
    delete d;
}

// Signal-to-signal connections pass the arguments on as they are. Emitted on another thread than
// this object's, they are queued, which needs Camera to be a registered meta type.
void DeviceManager::ConnectPrivateSignals()
{
    connect(d, &DeviceManagerPrivate::CameraConnected, this, &DeviceManager::CameraConnected);
    connect(d, &DeviceManagerPrivate::CameraDisconnected, this, &DeviceManager::CameraDisconnected);
    connect(d, &DeviceManagerPrivate::CameraEjected, this, &DeviceManager::CameraEjected);
    connect(d, &DeviceManagerPrivate::CameraRenamed, this, &DeviceManager::CameraRenamed);
    connect(d, &DeviceManagerPrivate::CameraFormatted, this, &DeviceManager::CameraFormatted);
}

void DeviceManager::StartMonitoring()
{
    d->StartMonitoring();
}

void DeviceManager::StopMonitoring()
{
    d->StopMonitoring();
}

bool DeviceManager::IsMonitoring() const
{
    return d->IsMonitoring();
}

int DeviceManager::NumberOfConnectedCameras() const
{
    return d->NumberOfConnectedCameras();
}

QList<Camera> DeviceManager::ConnectedCameras() const
{
    return d->ConnectedCameras();
}

bool DeviceManager::GetDiskSpaceInfo(const Camera& camera, qint64& freeBytes, qint64& totalBytes) const
{
    return d->GetDiskSpaceInfo(camera, freeBytes, totalBytes);
}

void DeviceManager::SetLibraryPath(const QString& path)
{
    d->SetLibraryPath(path);
}

void DeviceManager::Eject(Camera camera)
{
    d->EjectDisk(camera);
}

void DeviceManager::FormatCameraDrive(const Camera& camera)
{
    d->FormatCameraDrive(camera);
}

bool DeviceManager::IsCameraFormatting(const Camera& camera) const
{
    return d->IsCameraFormatting(camera);
}

} // namespace Varnesk
