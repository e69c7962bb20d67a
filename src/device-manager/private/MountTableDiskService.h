#pragma once

#include "DiskService.h"
#include "MountTable.h"

#include <QMap>
#include <QSet>
#include <QStringList>

class QSocketNotifier;

namespace Varnesk {

// The disk service of a machine without a desktop disk daemon: the mounted block-device
// volumes of the kernel's mount table. The table is watched for changes (the kernel
// flags its file with POLLPRI), labels and file systems come from libblkid (else from
// /dev/disk/by-label), whole disks and vendors from sysfs. Unmounts with umount2, ejects
// with "losetup -d" (loop devices) or "eject", renames with "exfatlabel" / "fatlabel",
// formats with "sfdisk" and "mkfs.vfat" / "mkfs.exfat".
class MountTableDiskService : public DiskService
{
    Q_OBJECT
public:
    explicit MountTableDiskService(QObject* parent = nullptr);
    ~MountTableDiskService() override;

    bool Start() override;
    void Stop() override;
    bool IsStarted() const override;
    bool GetDescription(const QString& volumeDevice, DiskDescription* description) const override;
    void Unmount(const QString& volumeDevice, Completion done) override;
    void Eject(const QString& wholeDisk, Completion done) override;
    void SetVolumeName(const QString& volumeDevice, const QString& name, Completion done) override;
    void UnmountDisk(const QString& wholeDisk, Completion done) override;
    // Needs root: "sfdisk", "mkfs.vfat" / "mkfs.exfat", then a mount at mountPoint.
    void FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                    const QString& mountPoint, Completion done) override;
    // FAT volumes only, with mtools.
    void WriteFileToUnmountedVolume(const QString& wholeDisk, const QString& relativePath, const QString& localFile,
                                    Completion done) override;

private slots:
    void OnMountTableChanged();

private:
    struct Volume
    {
        DiskDescription disk;
        MountEntry mount;
        QString deviceNode;
        // libblkid's type name ("exfat", "vfat"); empty when the device could not be read.
        QString fileSystemType;
    };

    // Reads the table again and reports what changed since the last reading.
    void Refresh();
    QMap<QString, Volume> ReadVolumes() const;
    // Reads the table again; true (with a warning) while a volume of the disk is mounted.
    bool HasMountedVolume(const QString& wholeDisk);
    void RunProgram(const QString& name, const QStringList& arguments, Completion done);

    int _mountTableFd = -1;
    QSocketNotifier* _notifier = nullptr;
    // mounted volumes by device name, as last reported
    QMap<QString, Volume> _volumes;
    // volumes that are being relabelled: their unmount and mount are ours and not reported
    QSet<QString> _relabeling;
};

} // namespace Varnesk
