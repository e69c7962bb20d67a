/*
 * Imitates a disk service with a map of volume descriptions keyed by volume device. Each request
 * is counted, put off with a zero timer and answered through Complete; its failure flag is read
 * when the timer fires, so a test can still set it after asking. Changes go into _volumes first
 * and are signalled only while _started is set. FormatDisk alone also works on real folders.
 */
#include "FolderDiskService.h"

#include <QDir>
#include <QTimer>

namespace Varnesk {

FolderDiskService::FolderDiskService(QObject* parent)
    : DiskService(parent)
{
}

FolderDiskService::~FolderDiskService() = default;

bool FolderDiskService::Start()
{
    if (_started)
        return true;
    _started = true;
    // Volumes that are already there appear once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        // Stop may have been called between Start and this turn.
        if (!_started)
            return;
        // A copy of the values, so a slot may add or remove volumes during the loop.
        const QList<DiskDescription> volumes = _volumes.values();
        for (const DiskDescription& disk : volumes)
            emit DiskAppeared(disk);
    });
    return true;
}

// Silences the signals only: requests already queued still change the table and get their answer.
void FolderDiskService::Stop()
{
    _started = false;
}

bool FolderDiskService::IsStarted() const
{
    return _started;
}

// Leaves *description untouched when the volume is unknown.
bool FolderDiskService::GetDescription(const QString& volumeDevice, DiskDescription* description) const
{
    const auto it = _volumes.constFind(volumeDevice);
    if (it == _volumes.constEnd())
        return false;
    *description = it.value();
    return true;
}

void FolderDiskService::Unmount(const QString& volumeDevice, Completion done)
{
    // Counted at the call and not in the timer, so HasPendingRequests is true as soon as the
    // request is made.
    ++_pendingRequests;
    QTimer::singleShot(0, this, [this, volumeDevice, done] {
        // An unknown volume fails like a refused one. A volume that is already unmounted succeeds
        // and is signalled again.
        const bool ok = !_unmountFails && _volumes.contains(volumeDevice);
        if (ok) {
            _volumes[volumeDevice].volumePath.clear();
            // Copied before the signal, because a slot may remove the volume from the map.
            const DiskDescription disk = _volumes.value(volumeDevice);
            if (_started)
                emit VolumePathChanged(disk);
        }
        Complete(done, ok);
    });
}

// The disk's volumes are reported gone before the answer. A disk without held volumes is ejected
// successfully too.
void FolderDiskService::Eject(const QString& wholeDisk, Completion done)
{
    ++_pendingRequests;
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        if (_ejectFails) {
            Complete(done, false);
            return;
        }
        RemoveDiskVolumes(wholeDisk);
        Complete(done, true);
    });
}

void FolderDiskService::SetVolumeName(const QString& volumeDevice, const QString& name, Completion done)
{
    ++_pendingRequests;
    // Noted before the outcome is known, so refused renames are listed as well. Device "/dev/sdb1"
    // and name "CARD" give "/dev/sdb1=CARD".
    _renameRequests << volumeDevice + "=" + name;
    QTimer::singleShot(0, this, [this, volumeDevice, name, done] {
        const bool ok = !_renameFails && _volumes.contains(volumeDevice);
        if (ok)
            ChangeVolumeName(volumeDevice, name);
        Complete(done, ok);
    });
}

void FolderDiskService::UnmountDisk(const QString& wholeDisk, Completion done)
{
    ++_pendingRequests;
    _diskRequests << "unmount-disk " + wholeDisk;
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        if (_unmountDiskFails) {
            Complete(done, false);
            return;
        }
        const QList<DiskDescription> volumes = _volumes.values();
        for (const DiskDescription& disk : volumes) {
            // Volumes without a path are skipped, so they get no second signal. The others stay in
            // the table with an empty path.
            if (disk.wholeDisk == wholeDisk && !disk.volumePath.isEmpty())
                ChangeVolumePath(disk.volumeDevice, QString());
        }
        // Runs after the table has changed and the signals are out but before the answer, so a
        // test can act in between.
        if (_beforeDiskRequestCompletes)
            _beforeDiskRequestCompletes("unmount-disk");
        Complete(done, true);
    });
}

void FolderDiskService::FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                                   const QString& mountPoint, Completion done)
{
    ++_pendingRequests;
    // The four texts are put in by one arg call, so a label that contains "%1" is not replaced
    // again. An example is "format sdb vfat CARD /mnt/card".
    _diskRequests << QString("format %1 %2 %3 %4").arg(wholeDisk, fileSystemType, label, mountPoint);
    QTimer::singleShot(0, this, [this, wholeDisk, fileSystemType, label, mountPoint, done] {
        if (_formatFails) {
            Complete(done, false);
            return;
        }
        // The old volumes go first, so listeners see them disappear before the formatted one
        // appears, even under the same device name.
        RemoveDiskVolumes(wholeDisk);
        // The folder that was mounted there is wiped along with the disk.
        if (!mountPoint.isEmpty()) {
            QDir folder(mountPoint);
            const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                if (!QDir(folder.filePath(entry)).removeRecursively())
                    folder.remove(entry);
            }
        }
        if (_formattedVolume.wholeDisk == wholeDisk) {
            // Changes a copy, so the volume that was set up serves again, with another label, for
            // the next format.
            DiskDescription disk = _formattedVolume;
            disk.volumeName = label;
            disk.fileSystem = fileSystemType == "vfat" ? "FAT32" : "ExFAT";
            // The folder must exist before AddVolume, whose signal may make a slot open it at
            // once.
            QDir().mkpath(disk.volumePath);
            AddVolume(disk);
        }
        if (_beforeDiskRequestCompletes)
            _beforeDiskRequestCompletes("format");
        Complete(done, true);
    });
}

// A volume with the same device replaces the held one and is reported as appearing again.
void FolderDiskService::AddVolume(const DiskDescription& disk)
{
    _volumes.insert(disk.volumeDevice, disk);
    if (_started)
        emit DiskAppeared(disk);
}

void FolderDiskService::RemoveVolume(const QString& volumeDevice)
{
    // For an unknown device take returns a default description; its empty device then keeps the
    // signal from being sent.
    const DiskDescription disk = _volumes.take(volumeDevice);
    if (_started && !disk.volumeDevice.isEmpty())
        emit DiskDisappeared(disk);
}

void FolderDiskService::RemoveDiskVolumes(const QString& wholeDisk)
{
    // RemoveVolume changes _volumes, so the loop runs over a copy.
    const QList<DiskDescription> volumes = _volumes.values();
    for (const DiskDescription& disk : volumes) {
        if (disk.wholeDisk == wholeDisk)
            RemoveVolume(disk.volumeDevice);
    }
}

void FolderDiskService::ChangeVolumePath(const QString& volumeDevice, const QString& path)
{
    ChangeVolume(volumeDevice, &DiskDescription::volumePath, path, &DiskService::VolumePathChanged);
}

void FolderDiskService::ChangeVolumeName(const QString& volumeDevice, const QString& name)
{
    ChangeVolume(volumeDevice, &DiskDescription::volumeName, name, &DiskService::VolumeNameChanged);
}

// The pointers to the field and to the signal let the path and the name share this code. An
// unknown volume is ignored; an equal value is still reported.
void FolderDiskService::ChangeVolume(const QString& volumeDevice, QString DiskDescription::*field, const QString& value,
                                     void (DiskService::*changed)(const DiskDescription&))
{
    const auto it = _volumes.find(volumeDevice);
    if (it == _volumes.end())
        return;
    it.value().*field = value;
    const DiskDescription disk = it.value();
    if (_started)
        emit (this->*changed)(disk);
}

void FolderDiskService::SetUnmountFails(bool fails)
{
    _unmountFails = fails;
}

void FolderDiskService::SetEjectFails(bool fails)
{
    _ejectFails = fails;
}

void FolderDiskService::SetRenameFails(bool fails)
{
    _renameFails = fails;
}

void FolderDiskService::SetUnmountDiskFails(bool fails)
{
    _unmountDiskFails = fails;
}

// An empty function turns the hook off, as callers test it before the call.
void FolderDiskService::SetBeforeDiskRequestCompletes(std::function<void(const QString& request)> hook)
{
    _beforeDiskRequestCompletes = std::move(hook);
}

void FolderDiskService::SetFormatFails(bool fails)
{
    _formatFails = fails;
}

void FolderDiskService::SetFormattedVolume(const DiskDescription& disk)
{
    _formattedVolume = disk;
}

QStringList FolderDiskService::GetDiskRequests() const
{
    return _diskRequests;
}

QStringList FolderDiskService::GetRenameRequests() const
{
    return _renameRequests;
}

// Ends each request, whether granted or refused, and must be called once for each, or the count
// never returns to 0. An empty completion is allowed.
void FolderDiskService::Complete(Completion done, bool ok)
{
    if (done)
        done(ok, ok ? 0 : KRefusedStatus);
    // Counted down after the answer, so a request made while answering keeps it above 0.
    --_pendingRequests;
}

bool FolderDiskService::HasPendingRequests() const
{
    return _pendingRequests > 0;
}

} // namespace Varnesk
