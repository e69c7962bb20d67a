#pragma once

#include "Camera.h"
#include "DiskDescription.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace Varnesk {

class DiskService;

// The work behind DeviceManager. Lives on the thread that starts monitoring; the disk
// service reports there, so the tables are only changed on that thread.
class DeviceManagerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit DeviceManagerPrivate(bool startMonitoring);
    // Takes ownership of the disk service.
    DeviceManagerPrivate(DiskService* diskService, bool startMonitoring);
    ~DeviceManagerPrivate() override;

    void StartMonitoring();
    void StopMonitoring();
    bool IsMonitoring() const;

    int NumberOfConnectedCameras() const;
    QList<Camera> ConnectedCameras() const;
    bool GetDiskSpaceInfo(const Camera& camera, qint64& freeBytes, qint64& totalBytes) const;

    // Folder of the media library: a disk that carries it is never formatted.
    void SetLibraryPath(const QString& path);
    QString GetLibraryPath() const;

    void EjectDisk(Camera camera);
    void FormatCameraDrive(const Camera& camera);
    bool IsCameraFormatting(const Camera& camera) const;
    bool IsCameraFormating(const QString& wholeDiskBSDName) const;

    void AddIfCamera(const DiskDescription& disk);
    void RemoveIfCamera(const DiskDescription& disk);
    void RenameIfCamera(const DiskDescription& disk);
    void SetVolumeName(const QString& volumeDevice, const QString& name);
    void EmitCameraEjected(Camera camera, bool ok);

    // A volume is a camera card when it holds the file "MISC/caminfo.conf".
    static bool IsCamera(const QString& volumePath);
    // Reads the serial number and the firmware version from the card's information file.
    static void ReadCamInfo(Camera& camera);

    // The card's information file is a few hundred bytes; anything this big is not one.
    static const qint64 KMaxCamInfoBytes = 64 * 1024;
    // Deeper nesting than this is not an information file and is not handed to the parser.
    static const int KMaxCamInfoDepth = 64;

signals:
    void CameraConnected(Camera camera);
    void CameraDisconnected(Camera camera);
    void CameraEjected(Camera camera, bool ok);
    void CameraRenamed(Camera camera);
    void CameraFormatted(Camera camera, bool ok);
    // A card being formatted has its new volume mounted at the camera's volume path. For
    // the formatter only; emitted while the connected lock is held.
    void CameraVolumeMounted(Camera camera);

public slots:
    void OnCameraFormatComplete(Camera camera, bool ok);

private slots:
    void OnDiskAppeared(const DiskDescription& disk);
    void OnDiskDisappeared(const DiskDescription& disk);
    void OnDiskVolumePathChanged(const DiskDescription& disk);
    void OnDiskVolumeNameChanged(const DiskDescription& disk);

private:
    struct EjectContext;

    void ConnectDiskService();
    void OnDiskUnmounted(const std::shared_ptr<EjectContext>& context, bool ok, qint64 status);
    void OnDiskEjected(const std::shared_ptr<EjectContext>& context, bool ok, qint64 status);
    void FinishEject(const std::shared_ptr<EjectContext>& context, bool ok);
    void StartFormatter(const Camera& camera);
    // Closes the camera files that are open on the volume, so that nothing holds the card
    // while it goes away or is ejected.
    void ReleaseCameraFilesOfVolume(const QString& volumePath);

    // disk service
    DiskService* _diskService = nullptr;
    bool _monitoring = false;

    // connected cameras, keyed by their volume device names. The lock is held from the
    // lookup until after the connect, disconnect and rename signals; the public operations
    // read the table without it, on the same thread as the disk events.
    QMutex _connectedLock;
    QMap<QString, Camera> _connectedCameras;

    QString _libraryPath;

    // cameras being formatted, keyed by their whole-disk device names. Taken after the
    // connected lock where both are held.
    mutable QMutex _formattingLock;
    QMap<QString, Camera> _formattingCameras;
    // whole disks of formatting cards whose volume left the connected table unannounced
    QSet<QString> _leftWhileFormatting;
};

} // namespace Varnesk
