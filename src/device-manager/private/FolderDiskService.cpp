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
    if (m_started)
        return true;
    m_started = true;
    // Volumes that are already there appear once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        if (!m_started)
            return;
        const QList<DiskDescription> volumes = m_volumes.values();
        for (const DiskDescription& disk : volumes)
            emit DiskAppeared(disk);
    });
    return true;
}

void FolderDiskService::Stop()
{
    m_started = false;
}

bool FolderDiskService::IsStarted() const
{
    return m_started;
}

bool FolderDiskService::GetDescription(const QString& volumeDevice, DiskDescription* description) const
{
    const auto it = m_volumes.constFind(volumeDevice);
    if (it == m_volumes.constEnd())
        return false;
    *description = it.value();
    return true;
}

void FolderDiskService::Unmount(const QString& volumeDevice, Completion done)
{
    ++m_pendingRequests;
    QTimer::singleShot(0, this, [this, volumeDevice, done] {
        const bool ok = !m_unmountFails && m_volumes.contains(volumeDevice);
        if (ok) {
            m_volumes[volumeDevice].volumePath.clear();
            const DiskDescription disk = m_volumes.value(volumeDevice);
            if (m_started)
                emit VolumePathChanged(disk);
        }
        Complete(done, ok);
    });
}

void FolderDiskService::Eject(const QString& wholeDisk, Completion done)
{
    ++m_pendingRequests;
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        if (m_ejectFails) {
            Complete(done, false);
            return;
        }
        RemoveDiskVolumes(wholeDisk);
        Complete(done, true);
    });
}

void FolderDiskService::SetVolumeName(const QString& volumeDevice, const QString& name, Completion done)
{
    ++m_pendingRequests;
    m_renameRequests << volumeDevice + "=" + name;
    QTimer::singleShot(0, this, [this, volumeDevice, name, done] {
        const bool ok = !m_renameFails && m_volumes.contains(volumeDevice);
        if (ok)
            ChangeVolumeName(volumeDevice, name);
        Complete(done, ok);
    });
}

void FolderDiskService::UnmountDisk(const QString& wholeDisk, Completion done)
{
    ++m_pendingRequests;
    m_diskRequests << "unmount-disk " + wholeDisk;
    QTimer::singleShot(0, this, [this, wholeDisk, done] {
        if (m_unmountDiskFails) {
            Complete(done, false);
            return;
        }
        const QList<DiskDescription> volumes = m_volumes.values();
        for (const DiskDescription& disk : volumes) {
            if (disk.wholeDisk == wholeDisk && !disk.volumePath.isEmpty())
                ChangeVolumePath(disk.volumeDevice, QString());
        }
        if (m_beforeDiskRequestCompletes)
            m_beforeDiskRequestCompletes("unmount-disk");
        Complete(done, true);
    });
}

void FolderDiskService::FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                                   const QString& mountPoint, Completion done)
{
    ++m_pendingRequests;
    m_diskRequests << QString("format %1 %2 %3 %4").arg(wholeDisk, fileSystemType, label, mountPoint);
    QTimer::singleShot(0, this, [this, wholeDisk, fileSystemType, label, mountPoint, done] {
        if (m_formatFails) {
            Complete(done, false);
            return;
        }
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
        if (m_formattedVolume.wholeDisk == wholeDisk) {
            DiskDescription disk = m_formattedVolume;
            disk.volumeName = label;
            disk.fileSystem = fileSystemType == "vfat" ? "FAT32" : "ExFAT";
            QDir().mkpath(disk.volumePath);
            AddVolume(disk);
        }
        if (m_beforeDiskRequestCompletes)
            m_beforeDiskRequestCompletes("format");
        Complete(done, true);
    });
}

void FolderDiskService::AddVolume(const DiskDescription& disk)
{
    m_volumes.insert(disk.volumeDevice, disk);
    if (m_started)
        emit DiskAppeared(disk);
}

void FolderDiskService::RemoveVolume(const QString& volumeDevice)
{
    const DiskDescription disk = m_volumes.take(volumeDevice);
    if (m_started && !disk.volumeDevice.isEmpty())
        emit DiskDisappeared(disk);
}

void FolderDiskService::RemoveDiskVolumes(const QString& wholeDisk)
{
    const QList<DiskDescription> volumes = m_volumes.values();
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

void FolderDiskService::ChangeVolume(const QString& volumeDevice, QString DiskDescription::*field, const QString& value,
                                     void (DiskService::*changed)(const DiskDescription&))
{
    const auto it = m_volumes.find(volumeDevice);
    if (it == m_volumes.end())
        return;
    it.value().*field = value;
    const DiskDescription disk = it.value();
    if (m_started)
        emit (this->*changed)(disk);
}

void FolderDiskService::SetUnmountFails(bool fails)
{
    m_unmountFails = fails;
}

void FolderDiskService::SetEjectFails(bool fails)
{
    m_ejectFails = fails;
}

void FolderDiskService::SetRenameFails(bool fails)
{
    m_renameFails = fails;
}

void FolderDiskService::SetUnmountDiskFails(bool fails)
{
    m_unmountDiskFails = fails;
}

void FolderDiskService::SetBeforeDiskRequestCompletes(std::function<void(const QString& request)> hook)
{
    m_beforeDiskRequestCompletes = std::move(hook);
}

void FolderDiskService::SetFormatFails(bool fails)
{
    m_formatFails = fails;
}

void FolderDiskService::SetFormattedVolume(const DiskDescription& disk)
{
    m_formattedVolume = disk;
}

QStringList FolderDiskService::GetDiskRequests() const
{
    return m_diskRequests;
}

QStringList FolderDiskService::GetRenameRequests() const
{
    return m_renameRequests;
}

void FolderDiskService::Complete(Completion done, bool ok)
{
    if (done)
        done(ok, ok ? 0 : KRefusedStatus);
    // Counted down after the answer, so a request made while answering keeps it above 0.
    --m_pendingRequests;
}

bool FolderDiskService::HasPendingRequests() const
{
    return m_pendingRequests > 0;
}

} // namespace Varnesk
