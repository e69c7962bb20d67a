#pragma once

#include "DiskDescription.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Varnesk {

// The platform's disk service: reports mountable volumes as they appear, change and go,
// and unmounts, ejects and renames them. Everything runs on the thread that started the
// service: its signals are emitted there and every completion is called there, always on
// a later turn of that thread's event loop, never from inside the request.
class DiskService : public QObject
{
    Q_OBJECT
public:
    // ok, and the service's status code (an errno value or an exit code) when not ok.
    using Completion = std::function<void(bool ok, qint64 status)>;

    explicit DiskService(QObject* parent = nullptr);
    ~DiskService() override;

    // Starts watching. Volumes that are already there are reported as appearing once the
    // event loop runs, like new ones.
    virtual bool Start() = 0;
    // Stops watching; no signal follows.
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;

    // The current description of a volume known to the service.
    virtual bool GetDescription(const QString& volumeDevice, DiskDescription* description) const = 0;

    virtual void Unmount(const QString& volumeDevice, Completion done) = 0;
    virtual void Eject(const QString& wholeDisk, Completion done) = 0;
    virtual void SetVolumeName(const QString& volumeDevice, const QString& name, Completion done) = 0;

    // Unmounts every mounted volume of a whole disk.
    virtual void UnmountDisk(const QString& wholeDisk, Completion done) = 0;
    // Gives an unmounted whole disk a new master boot record with one partition over the
    // whole disk, makes the file system on it ("vfat" for FAT32 or "exfat") with the label,
    // and mounts the new volume: at mountPoint where the service mounts volumes itself, where
    // the system's disk daemon chooses otherwise. The new volume is reported like any other
    // (appearing, or its path changing) before or soon after the completion.
    virtual void FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                            const QString& mountPoint, Completion done) = 0;
    // The status of a successful FormatDisk whose new volume this machine has no driver to
    // mount: the disk is formatted, its volume stays unmounted and is not reported.
    static const qint64 KFormattedNotMounted = -2;
    // Writes a file into the unmounted volume of a disk that FormatDisk left unmounted, at a
    // path relative to the volume (folders are made), and reads it back to check it. This
    // service cannot: it fails.
    virtual void WriteFileToUnmountedVolume(const QString& wholeDisk, const QString& relativePath,
                                            const QString& localFile, Completion done);

signals:
    void DiskAppeared(const DiskDescription& disk);
    void DiskDisappeared(const DiskDescription& disk);
    void VolumePathChanged(const DiskDescription& disk);
    void VolumeNameChanged(const DiskDescription& disk);
};

} // namespace Varnesk
