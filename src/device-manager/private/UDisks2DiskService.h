#pragma once

#include "DiskService.h"

#include <QDBusConnection>
#include <QMap>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace Varnesk {

// The disk service of a desktop session: the system's disk daemon (UDisks2) over D-Bus.
// Volumes are the daemon's block objects with a file system; they are learned from its
// object manager (the managed objects at start, then added and removed interfaces) and
// kept up to date from property changes (mount points, labels). Unmounts, ejects, renames
// and formats are the daemon's methods, so a user who may not do them by hand can do them
// here within the daemon's rules.
class UDisks2DiskService : public DiskService
{
    Q_OBJECT
public:
    static const char* const KServiceName;

    // The bus to talk on: the system bus in the programs.
    explicit UDisks2DiskService(const QDBusConnection& bus, QObject* parent = nullptr);
    ~UDisks2DiskService() override;

    // True when the bus has the daemon running or can start it.
    static bool IsOffered(const QDBusConnection& bus);

    bool Start() override;
    void Stop() override;
    bool IsStarted() const override;
    bool GetDescription(const QString& volumeDevice, DiskDescription* description) const override;
    void Unmount(const QString& volumeDevice, Completion done) override;
    // Ejects the disk's drive, or powers it off when it cannot be ejected.
    void Eject(const QString& wholeDisk, Completion done) override;
    void SetVolumeName(const QString& volumeDevice, const QString& name, Completion done) override;
    void UnmountDisk(const QString& wholeDisk, Completion done) override;
    // The daemon chooses the mount point of the new volume; mountPoint is not used.
    void FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                    const QString& mountPoint, Completion done) override;

    // How long the daemon may take for a call; a format of a large card takes a while.
    static const int KCallTimeoutMs = 2 * 60 * 1000;
    static const int KFormatTimeoutMs = 30 * 60 * 1000;

private slots:
    void OnInterfacesAdded(const QDBusMessage& message);
    void OnInterfacesRemoved(const QDBusMessage& message);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    using Interfaces = QMap<QString, QVariantMap>;
    using Reply = std::function<void(const QDBusMessage& reply)>;

    bool ConnectSignals(bool connect);
    void OnManagedObjects(QDBusPendingCallWatcher* watcher, int generation);
    void MergeInterfaces(const QString& path, const Interfaces& interfaces);
    // Reports what changed for one object since the last report.
    void Update(const QString& path);
    bool IsVolume(const QString& path) const;
    DiskDescription Describe(const QString& path) const;
    QString DeviceName(const QString& path) const;
    QString FindBlock(const QString& deviceName) const;
    // Calls a method of the daemon; done gets the reply, or an error reply.
    void Call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
              int timeoutMs, Reply done);
    void CompleteLater(Completion done, bool ok, qint64 status);
    void UnmountNext(QStringList paths, Completion done);
    void PowerOffOrFail(const QString& drivePath, qint64 ejectStatus, Completion done);
    static qint64 StatusOf(const QDBusMessage& reply);

    QDBusConnection _bus;
    bool _started = false;
    // bumped by every start and stop, so a late answer of an earlier start is dropped
    int _generation = 0;
    // the daemon's objects (blocks, drives, ...) with their interfaces' properties
    QMap<QString, Interfaces> _objects;
    // volumes as last reported, by object path
    QMap<QString, DiskDescription> _volumes;
};

} // namespace Varnesk
