/*
 * Turns the disk service's reports into a table of connected cameras and carries out ejecting and
 * formatting of their cards. A volume enters the table when it holds the information file or when
 * its disk is being formatted, and leaves it when it is unmounted or disappears. Ejecting runs as
 * a chain of service callbacks that ends in one result signal. While a disk is listed as
 * formatting, its volume's departure and return are kept from the connect and disconnect signals,
 * and the end of the format settles whether a disconnect still has to be announced.
 */
#include "DeviceManagerPrivate.h"

#include "CameraDriveFormater.h"
#include "DiskService.h"
#include "DiskServiceFactory.h"
#include "JsonNesting.h"
#include "Logger.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <json/json.h>

#include <sys/statvfs.h>
#include <cerrno>
#include <memory>
#include <string>

namespace Varnesk {

namespace {

// The label FAT tools show for a volume without a name; AddIfCamera treats it like an empty one.
const char* const KUnnamedVolumeName = "NO NAME";
const char* const KSerialNumberKey = "CameraSerialNumber";
const char* const KFirmwareVersionKey = "ApplicationVersion";

// The cast makes a negative status print as its 64-bit two's complement: 255 gives "ff", while -1
// gives sixteen f digits.
QString HexStatus(qint64 status)
{
    return QString::number(static_cast<quint64>(status), 16);
}

} // namespace

// State handed from the unmount callback to the eject callback. Both hold it through a shared
// pointer, so it lives until the last of them is gone.
struct DeviceManagerPrivate::EjectContext
{
    DeviceManagerPrivate* owner = nullptr;
    Camera camera;
    QString wholeDisk;
};

DeviceManagerPrivate::DeviceManagerPrivate(bool startMonitoring)
    : DeviceManagerPrivate(DiskServiceFactory::Create(nullptr), startMonitoring)
{
}

DeviceManagerPrivate::DeviceManagerPrivate(DiskService* diskService, bool startMonitoring)
    : _diskService(diskService)
{
    // The service was created without a parent or handed in by the caller; from here on this
    // object owns it. The signals are connected before monitoring starts, so a disk reported
    // during Start is not missed.
    _diskService->setParent(this);
    ConnectDiskService();
    if (startMonitoring)
        StartMonitoring();
}

DeviceManagerPrivate::~DeviceManagerPrivate()
{
    StopMonitoring();
    // The service goes with its parent; its pending completions go with it.
}

void DeviceManagerPrivate::ConnectDiskService()
{
    connect(_diskService, &DiskService::DiskAppeared, this, &DeviceManagerPrivate::OnDiskAppeared);
    connect(_diskService, &DiskService::DiskDisappeared, this,
            &DeviceManagerPrivate::OnDiskDisappeared);
    connect(_diskService, &DiskService::VolumePathChanged, this,
            &DeviceManagerPrivate::OnDiskVolumePathChanged);
    connect(_diskService, &DiskService::VolumeNameChanged, this,
            &DeviceManagerPrivate::OnDiskVolumeNameChanged);
}

void DeviceManagerPrivate::StartMonitoring()
{
    if (_monitoring)
        return;
    // The disk service reports on the thread its objects live on, which must be this one.
    LOG_ASSERT(QThread::currentThread() == thread());
    // A failed start leaves _monitoring false, so StartMonitoring can be called again later.
    if (!_diskService->Start()) {
        LOG_ERROR("Failed to start watching the disks.");
        return;
    }
    _monitoring = true;
}

void DeviceManagerPrivate::StopMonitoring()
{
    if (!_monitoring)
        return;
    // The service is stopped before the table is emptied. The cameras dropped here are not
    // announced with CameraDisconnected.
    _diskService->Stop();
    _monitoring = false;
    _connectedCameras.clear();
}

bool DeviceManagerPrivate::IsMonitoring() const
{
    return _monitoring;
}

int DeviceManagerPrivate::NumberOfConnectedCameras() const
{
    return _connectedCameras.size();
}

QList<Camera> DeviceManagerPrivate::ConnectedCameras() const
{
    return _connectedCameras.values();
}

// On failure both output values are left as the caller set them.
bool DeviceManagerPrivate::GetDiskSpaceInfo(const Camera& camera, qint64& freeBytes, qint64& totalBytes) const
{
    struct statvfs stats;
    if (statvfs(camera.getVolumePath().toLocal8Bit().constData(), &stats) != 0) {
        LOG_ERROR(QString("Error getting disk (") + camera.getVolumeDiskBSDName()
                  + ") statistics. Error number: " + QString::number(errno));
        return false;
    }
    // Block counts are in units of f_frsize: 1,000,000 blocks of 32,768 bytes make 32,768,000,000
    // bytes. Widening both factors first keeps such a product from overflowing where the fields
    // are 32 bits wide.
    freeBytes = qint64(stats.f_frsize) * qint64(stats.f_bfree);
    totalBytes = qint64(stats.f_frsize) * qint64(stats.f_blocks);
    return true;
}

void DeviceManagerPrivate::OnDiskAppeared(const DiskDescription& disk)
{
    AddIfCamera(disk);
}

void DeviceManagerPrivate::OnDiskDisappeared(const DiskDescription& disk)
{
    RemoveIfCamera(disk);
}

// An empty path means that the volume was unmounted, which counts as the camera leaving even
// though the device may still be present.
void DeviceManagerPrivate::OnDiskVolumePathChanged(const DiskDescription& disk)
{
    if (disk.volumePath.isEmpty())
        RemoveIfCamera(disk);
    else
        AddIfCamera(disk);
}

void DeviceManagerPrivate::OnDiskVolumeNameChanged(const DiskDescription& disk)
{
    RenameIfCamera(disk);
}

void DeviceManagerPrivate::AddIfCamera(const DiskDescription& disk)
{
    LOG_TRACE(QString("Ejectable disk: ") + disk.volumeDevice + ", whole disk bsd name: " + disk.wholeDisk
              + ", appeared at: " + disk.volumePath + ", volume name: " + disk.volumeName
              + ", vendor: " + disk.vendor + ", file system name: " + disk.fileSystem);
    // The device name is the key of the table, so a volume without one cannot be tracked.
    if (disk.volumeDevice.isEmpty())
        return;
    // A card being formatted has no information file for a while.
    if (!IsCamera(disk.volumePath) && !IsCameraFormating(disk.wholeDisk))
        return;

    QMutexLocker connectedLocker(&_connectedLock);
    const auto known = _connectedCameras.find(disk.volumeDevice);
    if (known != _connectedCameras.end()) {
        Camera stored = known.value();
        // Only a card seen during a format can be stored without a path, since IsCamera refuses an
        // empty one. Other repeated reports of a known device change nothing and end in the error
        // below.
        if (stored.getVolumePath().isEmpty() && !disk.volumePath.isEmpty()) {
            // First seen before it was mounted (a freshly formatted card): keep the mount path.
            stored.setVolumePath(disk.volumePath);
            LOG_MESSAGE("Camera volume mounted at: " + disk.volumePath);
            if (IsCameraFormating(disk.wholeDisk))
                emit CameraVolumeMounted(stored);
        } else {
            LOG_ERROR("Camera disk already detected");
        }
        return;
    }

    // The formatting lock is confined to the inner block: IsCameraFormating takes the same
    // non-recursive mutex further down and would block forever if it were still held.
    Camera camera;
    {
        // A card coming back from a format stays the very camera the views hold.
        QMutexLocker formattingLocker(&_formattingLock);
        const auto formatting = _formattingCameras.constFind(disk.wholeDisk);
        if (formatting != _formattingCameras.constEnd())
            camera = formatting.value();
    }

    // The renaming result only reaches a logging callback, so the record below still takes the
    // name that this report carried.
    if (disk.volumeName.isEmpty() || disk.volumeName == KUnnamedVolumeName)
        SetVolumeName(disk.volumeDevice, Camera::KCameraVolumeName);

    camera.setVolumeName(disk.volumeName);
    camera.setVolumePath(disk.volumePath);
    camera.setVendor(disk.vendor);
    camera.setVolumeDiskBSDName(disk.volumeDevice);
    camera.setWholeDiskBSDName(disk.wholeDisk);
    camera.setDiskFileSystemFormat(disk.fileSystem);
    // Needs the volume path set above. It replaces the serial number and the firmware version only
    // when it reads valid ones, so a record carried over from a format keeps its values while the
    // card has no information file.
    ReadCamInfo(camera);
    LOG_MESSAGE("Camera attached: " + camera.ToString());
    // Inserted before any signal goes out, so that a slot which asks for the connected cameras
    // already finds this one.
    _connectedCameras.insert(disk.volumeDevice, camera);

    // Without a mount path nothing is emitted for a formatting card yet; a later report with the
    // path takes the branch for known devices above and emits the signal there.
    if (IsCameraFormating(disk.wholeDisk)) {
        LOG_MESSAGE("Camera is formatting. Won't send camera connected signal.");
        if (!disk.volumePath.isEmpty())
            emit CameraVolumeMounted(camera);
    } else {
        emit CameraConnected(camera);
    }
}

void DeviceManagerPrivate::RemoveIfCamera(const DiskDescription& disk)
{
    LOG_TRACE(QString("Ejectable disk: ") + disk.volumeDevice + ", removed. ");
    QMutexLocker connectedLocker(&_connectedLock);
    const auto known = _connectedCameras.find(disk.volumeDevice);
    if (known == _connectedCameras.end())
        return;
    LOG_MESSAGE("Camera disconnected from: " + disk.volumeDevice);
    // Copied out first, because erasing invalidates the iterator while the path, the disk name and
    // the signal still need the record.
    const Camera camera = known.value();
    _connectedCameras.erase(known);
    ReleaseCameraFilesOfVolume(camera.getVolumePath());
    if (IsCameraFormating(camera.getWholeDiskBSDName())) {
        LOG_MESSAGE("Camera is formatting. Skipping notify of camera disconected.");
        // Remembered so that OnCameraFormatComplete can announce the disconnect if the card stays
        // away.
        _leftWhileFormatting.insert(camera.getWholeDiskBSDName());
    } else {
        // The connected lock is still held here and is not recursive, so a directly connected slot
        // must not call back into AddIfCamera, RemoveIfCamera or RenameIfCamera.
        emit CameraDisconnected(camera);
    }
}

void DeviceManagerPrivate::RenameIfCamera(const DiskDescription& disk)
{
    QMutexLocker connectedLocker(&_connectedLock);
    const auto known = _connectedCameras.find(disk.volumeDevice);
    if (known == _connectedCameras.end())
        return;
    Camera camera = known.value();
    // A report that repeats the known name is dropped, so CameraRenamed goes out only for a
    // different one.
    if (camera.getVolumeName() == disk.volumeName)
        return;
    LOG_MESSAGE("Camera renamed from: " + camera.getVolumeName() + " to: " + disk.volumeName);
    camera.setVolumeName(disk.volumeName);
    camera.setVolumePath(disk.volumePath);
    emit CameraRenamed(camera);
}

bool DeviceManagerPrivate::IsCamera(const QString& volumePath)
{
    // QDir takes an empty path as the current directory, so without this check an unmounted volume
    // would be judged by the program's working folder.
    if (volumePath.isEmpty())
        return false;
    const QDir volume(volumePath);
    return volume.exists() && QFileInfo::exists(volume.filePath(Camera::GetSettingsFilePath()));
}

void DeviceManagerPrivate::ReadCamInfo(Camera& camera)
{
    const QString volumePath = camera.getVolumePath();
    LOG_ASSERT(!volumePath.isEmpty());
    if (!IsCamera(volumePath))
        return;

    const QString relativePath = Camera::GetSettingsFilePath();
    QFile file(QDir(volumePath).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QString("File %1 cannot be opened!").arg(relativePath));
        return;
    }
    // Read one byte past the limit to tell a full-size file from a bigger one.
    const QByteArray text = file.read(KMaxCamInfoBytes + 1);
    // With the limit at 65,536 bytes, a file of exactly that size passes, while one of 70,000
    // bytes yields 65,537 here and is refused without being read in full.
    if (text.size() > KMaxCamInfoBytes) {
        LOG_ERROR(QString("File %1 is too large!").arg(relativePath));
        return;
    }

    Json::Value root;
    bool parsed = false;
    if (JsonNesting::Depth(text) <= KMaxCamInfoDepth) {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        parsed = reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
    }
    // Text nested too deeply was never given to the parser and ends here as well, with the same
    // message as malformed JSON.
    if (!parsed) {
        LOG_ERROR(QString("File %1 cannot be parsed!").arg(relativePath));
        return;
    }
    // Anything but an object carries neither key (and must not be indexed by name).
    if (!root.isObject())
        return;

    // A missing key yields a null value, which is not a string, so the camera keeps what it had.
    const Json::Value& serialNumber = root[KSerialNumberKey];
    if (serialNumber.isString())
        camera.SetSerialNumber(QString::fromStdString(serialNumber.asString()));

    const Json::Value& firmwareVersion = root[KFirmwareVersionKey];
    if (firmwareVersion.isString()) {
        const QString versionText = QString::fromStdString(firmwareVersion.asString());
        VersionInfo version;
        if (VersionInfo::FromString(versionText, version)) {
            camera.setFirmwareVersion(version);
        } else {
            LOG_ERROR(QString("Firmware version can not be parsed from %1 file! Firmware version field is '%2' ")
                          .arg(relativePath, versionText));
        }
    }
}

void DeviceManagerPrivate::SetVolumeName(const QString& volumeDevice, const QString& name)
{
    LOG_TRACE("Setting new volume name to :" + name);
    // The callback captures nothing, so it does not depend on this object still existing when the
    // answer comes.
    _diskService->SetVolumeName(volumeDevice, name, [](bool ok, qint64) {
        if (ok)
            LOG_MESSAGE("Disk volume name succesfully changed.");
        else
            LOG_ERROR("Failed to set disk volume name.");
    });
}

// Releases the open files, unmounts the volume and then ejects the whole disk, for example "sdb1"
// first and "sdb" after it. An unknown camera or a missing disk description ends the call with a
// log entry and no CameraEjected signal.
void DeviceManagerPrivate::EjectDisk(Camera camera)
{
    const QString volumeDevice = camera.getVolumeDiskBSDName();
    if (!_connectedCameras.contains(volumeDevice)) {
        LOG_WARNING("Failed to find camera: " + camera.ToString());
        return;
    }
    DiskDescription disk;
    const bool found = _diskService->GetDescription(volumeDevice, &disk);
    LOG_MESSAGE("Ejecting disk: " + volumeDevice + ", volume: " + camera.getVolumePath());
    if (!found) {
        LOG_ERROR("Failed to find disk");
        return;
    }
    ReleaseCameraFilesOfVolume(camera.getVolumePath());

    auto context = std::make_shared<EjectContext>();
    context->owner = this;
    // The unmount can take the camera out of the table through OnDiskVolumePathChanged, so the
    // context carries its own Camera for the final signal.
    context->camera = camera;
    context->wholeDisk = disk.wholeDisk;
    _diskService->Unmount(volumeDevice, [this, context](bool ok, qint64 status) {
        OnDiskUnmounted(context, ok, status);
    });
}

void DeviceManagerPrivate::OnDiskUnmounted(const std::shared_ptr<EjectContext>& context, bool ok, qint64 status)
{
    // The eject is only tried after a successful unmount; a failure here already ends the chain
    // and is reported as a failed eject.
    if (!ok) {
        LOG_WARNING("Error unmounting failed. Reason ID " + HexStatus(status));
        FinishEject(context, false);
        return;
    }
    LOG_TRACE("Disk unmounted. Calling eject...");
    _diskService->Eject(context->wholeDisk, [this, context](bool ejected, qint64 ejectStatus) {
        OnDiskEjected(context, ejected, ejectStatus);
    });
}

void DeviceManagerPrivate::OnDiskEjected(const std::shared_ptr<EjectContext>& context, bool ok, qint64 status)
{
    if (!ok)
        LOG_WARNING("Error ejecting failed. Reason ID " + HexStatus(status));
    else
        LOG_TRACE("Disk ejected properly");
    FinishEject(context, ok);
}

void DeviceManagerPrivate::FinishEject(const std::shared_ptr<EjectContext>& context, bool ok)
{
    context->owner->EmitCameraEjected(context->camera, ok);
}

void DeviceManagerPrivate::EmitCameraEjected(Camera camera, bool ok)
{
    emit CameraEjected(camera, ok);
}

void DeviceManagerPrivate::ReleaseCameraFilesOfVolume(const QString& volumePath)
{
    LOG_TRACE("Releasing camera files of volume: " + volumePath);
    VideoFilesManager::Instance()->ReleaseMoviesFromVolume(volumePath);
}

bool DeviceManagerPrivate::IsCameraFormatting(const Camera& camera) const
{
    return IsCameraFormating(camera.getMountPoint());
}

bool DeviceManagerPrivate::IsCameraFormating(const QString& wholeDiskBSDName) const
{
    QMutexLocker formattingLocker(&_formattingLock);
    return _formattingCameras.contains(wholeDiskBSDName);
}

void DeviceManagerPrivate::FormatCameraDrive(const Camera& camera)
{
    LOG_TRACE("Format camera drive.");
    // A second request during a running format is dropped without a signal, whereas a camera that
    // is not connected is answered with CameraFormatted and false.
    if (IsCameraFormating(camera.getMountPoint())) {
        LOG_WARNING("Camera is allerady formating: " + camera.getVolumePath());
        return;
    }
    // The device name of a card that has gone may already name another disk: only the
    // camera that is connected now, the very record the table holds, is formatted.
    const auto known = _connectedCameras.constFind(camera.getVolumeDiskBSDName());
    if (known == _connectedCameras.constEnd() || !known.value().SharesRecordWith(camera)) {
        LOG_ERROR("Camera is not connected: " + camera.ToString() + ". Can't proceed with format.");
        emit CameraFormatted(camera, false);
        return;
    }
    ReleaseCameraFilesOfVolume(camera.getVolumePath());
    {
        QMutexLocker formattingLocker(&_formattingLock);
        // Listed before the formatter starts, because its unmount makes the volume leave the table
        // and RemoveIfCamera must already know to stay silent. The lock is released first, since
        // OnCameraFormatComplete takes it again.
        _formattingCameras.insert(camera.getMountPoint(), camera);
    }
    StartFormatter(camera);
}

void DeviceManagerPrivate::StartFormatter(const Camera& camera)
{
    // The formatter deletes itself once it has reported; the connections are our only link.
    auto* formatter = new CameraDriveFormater(camera, _diskService, nullptr);
    // The library path is read at this moment, so a later SetLibraryPath affects only formats
    // started after it. Paths and connections must be in place before StartFormat, which may
    // refuse the disk and report at once.
    formatter->SetProtectedPaths({_libraryPath});
    connect(formatter, &CameraDriveFormater::FormatComplete, this, &DeviceManagerPrivate::OnCameraFormatComplete);
    connect(this, &DeviceManagerPrivate::CameraVolumeMounted, formatter, &CameraDriveFormater::OnCameraVolumeMounted);
    formatter->StartFormat();
}

void DeviceManagerPrivate::SetLibraryPath(const QString& path)
{
    _libraryPath = path;
}

QString DeviceManagerPrivate::GetLibraryPath() const
{
    return _libraryPath;
}

// Does not take the connected lock: if the formatter reports from within CameraVolumeMounted,
// AddIfCamera is still holding it.
void DeviceManagerPrivate::OnCameraFormatComplete(Camera camera, bool ok)
{
    LOG_MESSAGE("Format complete");
    {
        QMutexLocker formattingLocker(&_formattingLock);
        // Taken off the list before the signal, so a slot of CameraFormatted no longer sees the
        // camera as formatting and may start another format.
        _formattingCameras.remove(camera.getMountPoint());
    }
    emit CameraFormatted(camera, ok);
    // The card's volume left during the format without a word; when no volume of it came
    // back, the card is gone for the rest of the program too.
    if (!_leftWhileFormatting.remove(camera.getMountPoint()))
        return;
    // A card that left and was mounted again is back in the table and needs no further signal. One
    // that left and is not found here gets the disconnect that RemoveIfCamera held back, after
    // CameraFormatted.
    for (const Camera& connected : qAsConst(_connectedCameras)) {
        if (connected == camera)
            return;
    }
    LOG_MESSAGE("Formatted camera did not come back: " + camera.ToString());
    emit CameraDisconnected(camera);
}

} // namespace Varnesk
