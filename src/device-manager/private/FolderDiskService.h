#pragma once

#include "DiskService.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace Varnesk {

// A disk service over plain folders, for tests: the test creates the volume folders and
// announces them here; unmount, eject and rename act on this table only. Announcements
// made while the service runs are reported at once; requests complete on a later turn of
// the event loop.
class FolderDiskService : public DiskService
{
    Q_OBJECT
public:
    // The status a refused request reports.
    static const qint64 KRefusedStatus = -119930868;

    explicit FolderDiskService(QObject* parent = nullptr);
    ~FolderDiskService() override;

    bool Start() override;
    void Stop() override;
    bool IsStarted() const override;
    bool GetDescription(const QString& volumeDevice, DiskDescription* description) const override;
    void Unmount(const QString& volumeDevice, Completion done) override;
    void Eject(const QString& wholeDisk, Completion done) override;
    void SetVolumeName(const QString& volumeDevice, const QString& name, Completion done) override;
    void UnmountDisk(const QString& wholeDisk, Completion done) override;
    // Empties the folders of the disk's volumes, forgets the volumes and, when a formatted
    // volume is set up, announces it.
    void FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                    const QString& mountPoint, Completion done) override;

    // Test controls.
    void AddVolume(const DiskDescription& disk);
    void RemoveVolume(const QString& volumeDevice);
    void ChangeVolumePath(const QString& volumeDevice, const QString& path);
    void ChangeVolumeName(const QString& volumeDevice, const QString& name);
    void SetUnmountFails(bool fails);
    void SetEjectFails(bool fails);
    void SetRenameFails(bool fails);
    void SetUnmountDiskFails(bool fails);
    void SetFormatFails(bool fails);
    // Runs just before an UnmountDisk or a FormatDisk request reports success, with
    // "unmount-disk" or "format".
    void SetBeforeDiskRequestCompletes(std::function<void(const QString& request)> hook);
    // The volume a successful format announces (its file system and name are the format's).
    // Without one, the formatted disk stays without a mounted volume.
    void SetFormattedVolume(const DiskDescription& disk);
    // "unmount-disk <disk>" and "format <disk> <type> <label> <mount point>", in order.
    QStringList GetDiskRequests() const;
    // "<device>=<name>" for every rename asked for, in order.
    QStringList GetRenameRequests() const;
    // True while a request has not been answered yet: until then it may still report.
    bool HasPendingRequests() const;

private:
    void Complete(Completion done, bool ok);
    // Removes every held volume of the whole disk, each reported gone once started.
    void RemoveDiskVolumes(const QString& wholeDisk);
    // Sets one field of a held volume and reports the change with `changed` once started.
    void ChangeVolume(const QString& volumeDevice, QString DiskDescription::*field, const QString& value,
                      void (DiskService::*changed)(const DiskDescription&));

    bool _started = false;
    QMap<QString, DiskDescription> _volumes;
    bool _unmountFails = false;
    bool _ejectFails = false;
    bool _renameFails = false;
    bool _unmountDiskFails = false;
    bool _formatFails = false;
    DiskDescription _formattedVolume;
    std::function<void(const QString& request)> _beforeDiskRequestCompletes;
    QStringList _renameRequests;
    QStringList _diskRequests;
    int _pendingRequests = 0;
};

} // namespace Varnesk
