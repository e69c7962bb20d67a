/*
 * Keeps a map of the mounted volumes and turns the differences between two readings of the mount
 * table into signals. Start opens the table and watches it; a change of the table leads to
 * Refresh, which reads it again, replaces the map and emits what differs. The operations are
 * posted to a later turn of the event loop, so their completion does not run inside the caller's
 * call. Those that change a volume refresh before they complete, so listeners hear of the change
 * first. Volumes under relabelling are held at their last known state meanwhile.
 */
#include "MountTableDiskService.h"

#include "BlockDevice.h"
#include "DiskGuard.h"
#include "DiskPartitioner.h"
#include "Logger.h"
#include "SystemToolRun.h"
#include "VolumeFileWriter.h"
#include "VolumeRelabeler.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>


namespace Varnesk {

namespace {

const char* const KMountTablePath = "/proc/self/mountinfo";
const char* const KLoopProgram = "losetup";
const char* const KEjectProgram = "eject";

// The descriptor stays open between readings, so each one has to rewind to the start. Errors are
// not passed on: a failed seek gives an empty text, a failed read ends the text where it stopped.
QByteArray ReadAll(int fd)
{
    QByteArray text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        // A signal interrupted the read before any data came; try again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, int(count));
    }
    return text;
}

} // namespace

MountTableDiskService::MountTableDiskService(QObject* parent)
    : DiskService(parent)
{
}

MountTableDiskService::~MountTableDiskService()
{
    Stop();
}

bool MountTableDiskService::Start()
{
    if (IsStarted())
        return true;
    // The descriptor doubles as the "started" state. O_CLOEXEC keeps it out of the disk tools that
    // are started later.
    _mountTableFd = open(KMountTablePath, O_RDONLY | O_CLOEXEC);
    if (_mountTableFd < 0) {
        LOG_ERROR(QString("Cannot open ") + KMountTablePath + ": " + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The kernel marks the table's file with POLLPRI (an "exception") after every change.
    _notifier = new QSocketNotifier(_mountTableFd, QSocketNotifier::Exception, this);
    connect(_notifier, &QSocketNotifier::activated, this,
            &MountTableDiskService::OnMountTableChanged);
    // The volumes that are already mounted appear once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        // Stop may have run before this turn came.
        if (IsStarted())
            Refresh();
    });
    return true;
}

void MountTableDiskService::Stop()
{
    if (!IsStarted())
        return;
    // The notifier goes before the descriptor it watches; closed first, the number could be reused
    // while still being watched.
    delete _notifier;
    _notifier = nullptr;
    close(_mountTableFd);
    _mountTableFd = -1;
    // Dropped silently: stopping does not emit DiskDisappeared for the volumes that are still
    // mounted.
    _volumes.clear();
}

bool MountTableDiskService::IsStarted() const
{
    return _mountTableFd >= 0;
}

// Answers from the last reading without touching the table. The description is left unchanged when
// the device is unknown.
bool MountTableDiskService::GetDescription(const QString& volumeDevice, DiskDescription* description) const
{
    const auto it = _volumes.constFind(volumeDevice);
    if (it == _volumes.constEnd())
        return false;
    *description = it->disk;
    return true;
}

void MountTableDiskService::OnMountTableChanged()
{
    Refresh();
}

// Builds a fresh map from the table and leaves _volumes alone, so Refresh can compare the two.
// Entries whose source is not a path, such as proc or tmpfs, are passed over.
QMap<QString, MountTableDiskService::Volume> MountTableDiskService::ReadVolumes() const
{
    QMap<QString, Volume> volumes;
    const QList<MountEntry> entries = MountTable::Parse(ReadAll(_mountTableFd));
    for (const MountEntry& entry : entries) {
        // Whole volumes only, no bind mounts of their folders.
        if (entry.root != "/" || !entry.source.startsWith('/'))
            continue;
        const QString name = BlockDevice::NameFromNode(entry.source);
        // A device that is mounted in several places keeps its first entry in table order; the
        // later ones are ignored.
        if (name.isEmpty() || volumes.contains(name))
            continue;
        Volume volume;
        volume.mount = entry;
        volume.deviceNode = BlockDevice::NodeFromName(name);
        // The node built from the name need not exist; the source given in the table then stands
        // in for it.
        if (!QFile::exists(volume.deviceNode))
            volume.deviceNode = entry.source;
        BlockDevice::FileSystemProbe probe;
        // When the device cannot be probed, the label comes from the links and fileSystemType
        // stays empty, which is how SetVolumeName hands it on.
        if (BlockDevice::Probe(volume.deviceNode, &probe)) {
            volume.fileSystemType = probe.type;
            volume.disk.volumeName = probe.label;
        } else {
            volume.disk.volumeName = BlockDevice::LabelFromLinks(volume.deviceNode);
        }
        volume.disk.volumeDevice = name;
        volume.disk.wholeDisk = BlockDevice::WholeDiskName(name);
        volume.disk.volumePath = entry.mountPoint;
        volume.disk.vendor = BlockDevice::Vendor(volume.disk.wholeDisk);
        // Without a probed type the table's type is described, which for a FUSE driver can be a
        // general one such as "fuseblk".
        volume.disk.fileSystem = BlockDevice::Describe(
            probe.type.isEmpty() ? entry.fileSystemType : probe.type, probe.version);
        volumes.insert(name, volume);
    }
    return volumes;
}

// Swaps the new map in before the first signal, so a slot that calls GetDescription sees the new
// state. The loops run over local copies, so a slot may cause another Refresh without disturbing
// them. Volumes that are gone are reported first, then changes, then new volumes.
void MountTableDiskService::Refresh()
{
    if (!IsStarted())
        return;
    QMap<QString, Volume> current = ReadVolumes();
    // A volume being relabelled keeps its old record whatever the table says: while "sdb1" is
    // unmounted for its new name, the record is put back into the new map and no DiskDisappeared
    // goes out. One that was not known before is kept out likewise.
    for (const QString& name : qAsConst(_relabeling)) {
        if (_volumes.contains(name))
            current.insert(name, _volumes.value(name));
        else
            current.remove(name);
    }
    const QMap<QString, Volume> previous = _volumes;
    _volumes = current;

    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it) {
        if (!current.contains(it.key()))
            emit DiskDisappeared(it->disk);
    }
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        const auto before = previous.constFind(it.key());
        // New volumes are reported by DiskAppeared alone, in the last loop.
        if (before == previous.constEnd())
            continue;
        if (before->disk.volumePath != it->disk.volumePath)
            emit VolumePathChanged(it->disk);
        if (before->disk.volumeName != it->disk.volumeName)
            emit VolumeNameChanged(it->disk);
    }
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        if (!previous.contains(it.key()))
            emit DiskAppeared(it->disk);
    }
}

void MountTableDiskService::Unmount(const QString& volumeDevice, Completion done)
{
    QTimer::singleShot(0, this, [this, volumeDevice, done] {
        // Looked up when the posted turn runs, not when the caller asked, since the volume may
        // have gone in between.
        const auto it = _volumes.constFind(volumeDevice);
        if (it == _volumes.constEnd() || _relabeling.contains(volumeDevice)) {
            done(false, it == _volumes.constEnd() ? ENOENT : EBUSY);
            return;
        }
        const QString mountPoint = it->disk.volumePath;
        // Without flags this is a plain unmount: it fails with EBUSY while files are open instead
        // of detaching the volume lazily.
        if (umount2(QFile::encodeName(mountPoint).constData(), 0) != 0) {
            // Saved at once, because building and writing the log line may overwrite errno.
            const int error = errno;
            LOG_WARNING("Unmounting " + mountPoint + " failed: " + QString::fromLocal8Bit(strerror(error)));
            done(false, error);
            return;
        }
        // Report the volume gone before the unmount completes, as the table now says.
        Refresh();
        done(true, 0);
    });
}

void MountTableDiskService::Eject(const QString& wholeDisk, Completion done)
{
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        // Ejecting does not unmount anything itself; the caller has to unmount the volumes first.
        if (HasMountedVolume(wholeDisk)) {
            done(false, EBUSY);
            return;
        }
        const QString node = BlockDevice::NodeFromName(wholeDisk);
        // A loop device is released from its backing file, as it has no medium that "eject" could
        // move.
        if (BlockDevice::IsLoopDevice(wholeDisk))
            RunProgram(KLoopProgram, {"-d", node}, done);
        else
            RunProgram(KEjectProgram, {node}, done);
    });
}

void MountTableDiskService::SetVolumeName(const QString& volumeDevice, const QString& name, Completion done)
{
    QTimer::singleShot(0, this, [this, volumeDevice, name, done] {
        const auto it = _volumes.constFind(volumeDevice);
        if (it == _volumes.constEnd() || _relabeling.contains(volumeDevice)) {
            done(false, it == _volumes.constEnd() ? ENOENT : EBUSY);
            return;
        }
        // Everything the relabeler needs is copied out of the record here, including the mount
        // type and options the volume has now.
        VolumeRelabeler::Target target;
        target.deviceNode = it->deviceNode;
        target.mountPoint = it->disk.volumePath;
        target.mountType = it->mount.fileSystemType;
        target.fileSystemType = it->fileSystemType;
        target.mountOptions = it->mount.mountOptions;
        target.superOptions = it->mount.superOptions;
        // Set before the relabeler starts, so that the very first table change it causes is
        // already held back.
        _relabeling.insert(volumeDevice);
        auto* relabeler = new VolumeRelabeler(target, name, this);
        connect(relabeler, &VolumeRelabeler::Finished, this, [this, volumeDevice, done](bool ok, qint64 status) {
            // Has to come before Refresh, which would otherwise put the old record back and hide
            // the new name.
            _relabeling.remove(volumeDevice);
            // The volume is back (with its new name) or gone: report what the table says.
            Refresh();
            done(ok, status);
        });
        relabeler->Start();
    });
}

// Unmounts the disk's volumes one after the other and stops at the first failure; those already
// unmounted stay so. A disk without mounted volumes succeeds at once.
void MountTableDiskService::UnmountDisk(const QString& wholeDisk, Completion done)
{
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        Refresh();
        // Refresh replaces the map this loop walks, so inside the loop it is called only right
        // before returning.
        for (const Volume& volume : qAsConst(_volumes)) {
            if (volume.disk.wholeDisk != wholeDisk)
                continue;
            if (_relabeling.contains(volume.disk.volumeDevice)) {
                done(false, EBUSY);
                return;
            }
            if (umount2(QFile::encodeName(volume.disk.volumePath).constData(), 0) != 0) {
                const int error = errno;
                LOG_WARNING("Unmounting " + volume.disk.volumePath + " failed: " + QString::fromLocal8Bit(strerror(error)));
                // Reports the volumes that were unmounted before this one failed.
                Refresh();
                done(false, error);
                return;
            }
        }
        Refresh();
        done(true, 0);
    });
}

void MountTableDiskService::FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                                       const QString& mountPoint, Completion done)
{
    QTimer::singleShot(0, this, [this, wholeDisk, fileSystemType, label, mountPoint, done] {
        // Checked first, and with a fresh reading, so the tools do not start on a disk in use.
        if (HasMountedVolume(wholeDisk)) {
            done(false, EBUSY);
            return;
        }
        // The formatter checked this already; the disk tools are not run on a system disk
        // whoever asks.
        QString heldPath;
        if (DiskGuard::HoldsAnyPath(wholeDisk, DiskGuard::SystemPaths(), &heldPath)) {
            LOG_ERROR("Disk " + wholeDisk + " holds " + heldPath + "; not formatting it.");
            done(false, EPERM);
            return;
        }
        DiskPartitioner::Request request;
        request.wholeDisk = wholeDisk;
        request.fileSystemType = fileSystemType;
        request.label = label;
        request.mountPoint = mountPoint;
        auto* partitioner = new DiskPartitioner(request, this);
        connect(partitioner, &DiskPartitioner::Finished, this, [this, done](bool ok, qint64 status) {
            // Report the new volume (mounted or not) before the format completes.
            Refresh();
            done(ok, status);
        });
        partitioner->Start();
    });
}

void MountTableDiskService::WriteFileToUnmountedVolume(const QString& wholeDisk, const QString& relativePath,
                                                       const QString& localFile, Completion done)
{
    QTimer::singleShot(0, this, [this, wholeDisk, relativePath, localFile, done] {
        if (HasMountedVolume(wholeDisk)) {
            done(false, EBUSY);
            return;
        }
        const QString node = DiskPartitioner::PartitionNode(wholeDisk);
        BlockDevice::FileSystemProbe probe;
        // The order matters: an empty node is not probed, and the type is read only after a
        // successful probe. An exFAT volume ends here too.
        if (node.isEmpty() || !BlockDevice::Probe(node, &probe) || probe.type != "vfat") {
            LOG_WARNING("Disk " + wholeDisk + " has no FAT volume to write into.");
            done(false, EOPNOTSUPP);
            return;
        }
        auto* writer = new VolumeFileWriter(node, relativePath, localFile, this);
        connect(writer, &VolumeFileWriter::Finished, this, [done](bool ok, qint64 status) { done(ok, status); });
        writer->Start();
    });
}

// A volume being relabelled still counts as mounted, since Refresh keeps its record even while it
// is unmounted. Ejecting, formatting and writing are therefore refused with EBUSY until the rename
// has ended.
bool MountTableDiskService::HasMountedVolume(const QString& wholeDisk)
{
    Refresh();
    for (const Volume& volume : qAsConst(_volumes)) {
        if (volume.disk.wholeDisk == wholeDisk) {
            LOG_WARNING("Disk " + wholeDisk + " still has the mounted volume " + volume.disk.volumePath);
            return true;
        }
    }
    return false;
}

void MountTableDiskService::RunProgram(const QString& name, const QStringList& arguments, Completion done)
{
    auto* run = new SystemToolRun(name, arguments, this);
    connect(run, &SystemToolRun::Finished, this, [run, done](bool ok, qint64 status) {
        if (!ok)
            LOG_WARNING(run->FailureText());
        // Deleted later, not here, because the run is still emitting the signal that led here. Its
        // failure text is read before.
        run->deleteLater();
        done(ok, status);
    });
    run->Start();
}

} // namespace Varnesk
