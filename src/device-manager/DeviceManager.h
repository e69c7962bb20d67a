#pragma once

#include "Camera.h"

#include <QList>
#include <QObject>

namespace Varnesk {

class DeviceManagerPrivate;
class DiskService;

// Tells the rest of the program which camera cards are attached, ejects them and tracks
// their formatting. All signals are emitted on the thread that started monitoring.
// CameraConnected, CameraDisconnected and CameraRenamed are delivered while the manager's
// table lock is held: their receivers must not call back into the manager's eject or
// format operations.
class DeviceManager : public QObject
{
    Q_OBJECT
public:
    explicit DeviceManager(bool startMonitoring);
    // Uses the given disk service instead of the machine's; takes ownership of it.
    DeviceManager(DiskService* diskService, bool startMonitoring);
    ~DeviceManager() override;

    void StartMonitoring();
    void StopMonitoring();
    bool IsMonitoring() const;

    int NumberOfConnectedCameras() const;
    // In the order of the volumes' device names.
    QList<Camera> ConnectedCameras() const;
    bool GetDiskSpaceInfo(const Camera& camera, qint64& freeBytes, qint64& totalBytes) const;

    // Folder of the media library: a card disk that carries it is never formatted. Set it
    // at start and again whenever the library moves.
    void SetLibraryPath(const QString& path);

    // The result arrives as CameraEjected(camera, ok).
    void Eject(Camera camera);
    // The result arrives as CameraFormatted(camera, ok). Only a camera this manager reported
    // and still holds connected is formatted; any other is refused with false at once.
    void FormatCameraDrive(const Camera& camera);
    bool IsCameraFormatting(const Camera& camera) const;

signals:
    void CameraConnected(Camera camera);
    void CameraDisconnected(Camera camera);
    void CameraEjected(Camera camera, bool ok);
    void CameraRenamed(Camera camera);
    void CameraFormatted(Camera camera, bool ok);

private:
    void ConnectPrivateSignals();

    DeviceManagerPrivate* d;
};

} // namespace Varnesk
