/*
 * Formats a camera's card and carries its settings file across the wipe. The file goes from the
 * mounted card into a temporary file and then back into the new volume, through its mount path or
 * directly when it cannot be mounted. Control moves by callbacks: StartFormat checks the disk and
 * saves the file, the unmount reply starts the format, and the format reply waits for the mount
 * report if that has not come yet. Before formatting and before writing back, the disk is checked
 * to be still the same card. Refusals, failures and success all end in Finish, which reports once
 * and schedules the object's deletion.
 */
#include "CameraDriveFormater.h"

#include "DeviceManagerPrivate.h"
#include "DiskGuard.h"
#include "DiskService.h"
#include "FileUtils.h"
#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

namespace Varnesk {

namespace {


} // namespace

CameraDriveFormater::CameraDriveFormater(const Camera& camera, DiskService* diskService, QObject* parent)
    : QObject(parent)
    , _camera(camera)
    , _diskService(diskService)
{
}

CameraDriveFormater::~CameraDriveFormater() = default;

// Must be called before StartFormat, which checks these paths once, together with the system's
// own.
void CameraDriveFormater::SetProtectedPaths(const QStringList& paths)
{
    _protectedPaths = paths;
}

// Only a card known to be FAT32 stays FAT32; an unset or other format becomes ExFAT.
// GetFileSystemType must make the same choice, as it names the type that is really written.
QString CameraDriveFormater::GetSupportedFileSystemFormat(const Camera& camera)
{
    return camera.getDiskFileSystemFormat() == Camera::FileSystemFat32 ? "FAT32" : "ExFAT";
}

QString CameraDriveFormater::GetFileSystemType(const Camera& camera)
{
    return camera.getDiskFileSystemFormat() == Camera::FileSystemFat32 ? "vfat" : "exfat";
}

// All refusals come before the unmount, so a refused card is still mounted and unchanged.
void CameraDriveFormater::StartFormat()
{
    LOG_TRACE("Format started");
    const QString wholeDisk = _camera.getMountPoint();
    if (wholeDisk.isEmpty()) {
        LOG_ERROR("Whole bsd name is empty. Can't proceed with format.");
        Fail();
        return;
    }
    QString heldPath;
    if (DiskGuard::HoldsAnyPath(wholeDisk, DiskGuard::SystemPaths() + _protectedPaths, &heldPath)) {
        LOG_ERROR("Disk " + wholeDisk + " holds " + heldPath + ". Can't proceed with format.");
        Fail();
        return;
    }
    // Formatting takes the whole disk: it must carry nothing but the card's own volume.
    const QStringList otherUsers = DiskGuard::OtherUsers(wholeDisk, _camera.getVolumeDiskBSDName());
    if (!otherUsers.isEmpty()) {
        LOG_ERROR("Disk " + wholeDisk + " also holds " + otherUsers.join(", ") + ". Can't proceed with format.");
        Fail();
        return;
    }
    if (!_diskService) {
        LOG_ERROR("No disk service. Can't proceed with format.");
        Fail();
        return;
    }
    // Taken before the settings are copied, so that a change of medium from here on shows up in
    // HoldsTheCard.
    _diskSequence = DiskGuard::DiskSequence(wholeDisk);
    // Has to happen while the card is still mounted. A card whose settings file cannot be read is
    // not formatted.
    if (!SaveCameraSettingsFile()) {
        LOG_ERROR("Failed to save camera settings file. Can't proceed with format.");
        Fail();
        return;
    }
    // The reply may come after this object is deleted; the QPointer is then null and the reply is
    // dropped.
    QPointer<CameraDriveFormater> self(this);
    _diskService->UnmountDisk(wholeDisk, [self](bool ok, qint64 status) {
        if (self)
            self->OnUnmountComplete(ok, status);
    });
}

bool CameraDriveFormater::SaveCameraSettingsFile()
{
    // The temporary file is removed when this object is destroyed, unless a later failure turns
    // auto-remove off to keep the only copy.
    _settingsBackup = new QTemporaryFile(this);
    if (!_settingsBackup->open()) {
        LOG_ERROR("Failed to create new temporary file.");
        return false;
    }
    // The copy is written into the new volume later: a link out of the card (to a file of the
    // user's) must never carry that file onto the card.
    const QString settingsPath = _camera.GetSettingsFileAbsolutePath();
    const QString volumeRoot = QFileInfo(_camera.getVolumePath()).canonicalFilePath();
    const QString realPath = QFileInfo(settingsPath).canonicalFilePath();
    // An empty realPath means the file does not exist; it passes here and fails at open() below.
    // An existing file is refused if the volume root cannot be resolved.
    if (!realPath.isEmpty() && (volumeRoot.isEmpty() || !FileUtils::IsPathUnder(volumeRoot, realPath))) {
        LOG_ERROR("Camera settings file is not inside the card: " + settingsPath);
        return false;
    }
    QFile settings(realPath.isEmpty() ? settingsPath : realPath);
    if (!settings.open(QIODevice::ReadOnly)) {
        LOG_ERROR("Failed to open camera settings file");
        return false;
    }
    // The reader refuses bigger files; reading one whole could take gigabytes (and a file
    // past 2 GiB would read as empty, with no error).
    const QByteArray content = settings.read(DeviceManagerPrivate::KMaxCamInfoBytes + 1);
    if (content.size() > DeviceManagerPrivate::KMaxCamInfoBytes) {
        LOG_ERROR("Camera settings file is too large: " + settingsPath);
        return false;
    }
    // read() returns a short array both at the end of the file and on an error, so error() must be
    // asked. flush() makes a full temporary disk show up now, before the card is wiped.
    if (settings.error() != QFileDevice::NoError || _settingsBackup->write(content) != content.size()
        || !_settingsBackup->flush()) {
        LOG_ERROR("Failed to copy camera settings file to " + _settingsBackup->fileName());
        return false;
    }
    _settingsBackup->close();
    return true;
}

void CameraDriveFormater::OnUnmountComplete(bool ok, qint64 status)
{
    LOG_TRACE(QString("Formating battery stick, unmounting drive step complete, success: %1").arg(ok ? 1 : 0));
    if (!ok) {
        LOG_ERROR("Unmounting disk " + _camera.getMountPoint() + " failed, status " + QString::number(status));
        Fail();
        return;
    }
    // From here on OnCameraVolumeMounted accepts reports; earlier ones would concern the old
    // volume.
    _unmounted = true;
    _newVolumePath.clear();
    // The card may have been pulled meanwhile and another medium given its device name.
    if (!HoldsTheCard()) {
        LOG_ERROR("Can't proceed with format.");
        Fail();
        return;
    }
    QPointer<CameraDriveFormater> self(this);
    // The new volume is named "KV_CAM" whatever the card was called before.
    _diskService->FormatDisk(_camera.getMountPoint(), GetFileSystemType(_camera), Camera::KCameraVolumeName,
                              _camera.getVolumePath(), [self](bool formatted, qint64 formatStatus) {
                                  if (self)
                                      self->OnFormatComplete(formatted, formatStatus);
                              });
}

// The mount report can arrive before or after this reply. If it came first, _newVolumePath is
// already set and the restore runs at once; otherwise a timer limits the wait.
void CameraDriveFormater::OnFormatComplete(bool ok, qint64 status)
{
    LOG_TRACE(QString("Format complete, success: %1").arg(ok ? 1 : 0));
    _formatted = ok;
    if (ok && status == DiskService::KFormattedNotMounted) {
        WriteBackIntoUnmountedVolume();
        return;
    }
    if (!ok)
        LOG_ERROR("Formatting disk " + _camera.getMountPoint() + " failed, status " + QString::number(status));
    // Without a new volume there is nothing to write back to, and nothing will come.
    if (!ok || !_newVolumePath.isEmpty()) {
        // After a failed format without a new path, the restore fails too, which keeps the backup
        // file. The result is false in any case, because _formatted is false.
        FinishWithRestore();
        return;
    }
    _mountWait = new QTimer(this);
    _mountWait->setSingleShot(true);
    connect(_mountWait, &QTimer::timeout, this, &CameraDriveFormater::OnMountWaitTimeout);
    _mountWait->start(KMountWaitMs);
}

void CameraDriveFormater::WriteBackIntoUnmountedVolume()
{
    // This machine cannot mount the new volume: the file goes straight into it.
    LOG_WARNING("The formatted card cannot be mounted here; writing the camera settings file into it directly.");
    const QString backupPath = _settingsBackup->fileName();
    if (!HoldsTheCard()) {
        LOG_ERROR("Camera settings file not written back; kept at " + backupPath);
        _settingsBackup->setAutoRemove(false);
        Finish(false);
        return;
    }
    QPointer<CameraDriveFormater> self(this);
    _diskService->WriteFileToUnmountedVolume(
        _camera.getMountPoint(), Camera::GetSettingsFilePath(), backupPath, [self, backupPath](bool ok, qint64) {
            if (!self)
                return;
            if (!ok) {
                LOG_ERROR("Failed to write camera settings file into the card; kept at " + backupPath);
                // Without this the backup would vanish with this object, and the card no longer
                // has the file.
                self->_settingsBackup->setAutoRemove(false);
            }
            self->Finish(ok);
        });
}

// Cameras compare by whole-disk name, so the new volume matches although its path may differ. A
// report during the format only records the path, for OnFormatComplete to find.
void CameraDriveFormater::OnCameraVolumeMounted(Camera camera)
{
    if (camera != _camera || !_unmounted || _finished || camera.getVolumePath().isEmpty())
        return;
    _newVolumePath = camera.getVolumePath();
    LOG_MESSAGE("Formatted camera volume mounted at: " + _newVolumePath);
    // The report can come while the device manager holds its table lock: go on later.
    if (_mountWait && _mountWait->isActive()) {
        _mountWait->stop();
        QTimer::singleShot(0, this, [this] { FinishWithRestore(); });
    }
}

void CameraDriveFormater::OnMountWaitTimeout()
{
    LOG_ERROR("The formatted camera volume was not mounted.");
    FinishWithRestore();
}

// Only reports failure; FinishWithRestore then decides to keep the backup.
bool CameraDriveFormater::RestoreCameraSettingsFile()
{
    if (!_settingsBackup)
        return false;
    const QString backupPath = _settingsBackup->fileName();
    // A volume that came up under the card's device name on another medium is not the card.
    if (!HoldsTheCard()) {
        LOG_ERROR("Camera settings file not written back; kept at " + backupPath);
        return false;
    }
    if (_newVolumePath.isEmpty() || !QFileInfo(_newVolumePath).isDir()) {
        LOG_ERROR("No mount path for the formatted camera volume; camera settings file kept at " + backupPath);
        return false;
    }
    const QString target = QDir(_newVolumePath).filePath(Camera::GetSettingsFilePath());
    // The fresh volume has no "MISC" folder yet; mkpath() also succeeds if the folder is already
    // there.
    if (!QDir().mkpath(QFileInfo(target).path())) {
        LOG_ERROR("Failed to create " + QFileInfo(target).path() + "; camera settings file kept at " + backupPath);
        return false;
    }
    QFile backup(backupPath);
    if (!backup.open(QIODevice::ReadOnly)) {
        LOG_ERROR("Failed to read the camera settings backup " + backupPath);
        return false;
    }
    const QByteArray content = backup.readAll();
    QFile restored(target);
    // write() may accept fewer bytes than given and buffers them, so both the count and flush()
    // are checked.
    bool written = restored.open(QIODevice::WriteOnly | QIODevice::Truncate)
                   && restored.write(content) == content.size() && restored.flush();
    restored.close();
    if (written) {
        // Read back and compared in full, since success lets the backup be deleted.
        QFile check(target);
        written = check.open(QIODevice::ReadOnly) && check.readAll() == content;
    }
    if (!written) {
        LOG_ERROR("Failed to write camera settings file " + target + "; kept at " + backupPath);
        return false;
    }
    return true;
}

// Reached from the format reply, the mount report and the timeout; the guard keeps the restore
// from running again after the end.
void CameraDriveFormater::FinishWithRestore()
{
    if (_finished)
        return;
    const bool restored = RestoreCameraSettingsFile();
    if (!restored && _settingsBackup)
        _settingsBackup->setAutoRemove(false);
    // A formatted card without its settings file counts as a failure.
    Finish(_formatted && restored);
}

// The device name cannot show a swap, as another medium may also become "sdb"; the sequence is
// compared with the one StartFormat stored.
bool CameraDriveFormater::HoldsTheCard() const
{
    if (DiskGuard::DiskSequence(_camera.getMountPoint()) == _diskSequence)
        return true;
    LOG_ERROR("Disk " + _camera.getMountPoint() + " no longer holds the card.");
    return false;
}

void CameraDriveFormater::Fail()
{
    Finish(false);
}

void CameraDriveFormater::Finish(bool ok)
{
    if (_finished)
        return;
    // Set before the signal, so that a receiver that calls back in finds the work finished and no
    // second result is sent.
    _finished = true;
    emit FormatComplete(_camera, ok);
    // Deletion waits for the event loop, so the methods still running can return. Receivers of
    // FormatComplete must not keep using this object afterwards.
    deleteLater();
}

} // namespace Varnesk
