#pragma once

#include "DiskService.h"

#include <QMap>
#include <QStringList>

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

    // Test controls.
    void AddVolume(const DiskDescription& disk);
    void RemoveVolume(const QString& volumeDevice);
    void ChangeVolumePath(const QString& volumeDevice, const QString& path);
    void ChangeVolumeName(const QString& volumeDevice, const QString& name);
    void SetUnmountFails(bool fails);
    void SetEjectFails(bool fails);
    void SetRenameFails(bool fails);
    // "<device>=<name>" for every rename asked for, in order.
    QStringList GetRenameRequests() const;

private:
    void Complete(Completion done, bool ok);

    bool m_started = false;
    QMap<QString, DiskDescription> m_volumes;
    bool m_unmountFails = false;
    bool m_ejectFails = false;
    bool m_renameFails = false;
    QStringList m_renameRequests;
};

} // namespace Varnesk
