/*
 * Mirrors the UDisks2 daemon's objects: _objects maps an object path to its interfaces and their
 * properties. Start subscribes to the daemon's signals and asks for the full list; both feed the
 * mirror and end in Update, which derives a description, compares it with the one in _volumes and
 * emits the difference. The operations find an object by its device name in the mirror, then call
 * the daemon asynchronously. They do not change the mirror themselves: their effects come back as
 * the daemon's signals.
 */
#include "UDisks2DiskService.h"

#include "BlockDevice.h"
#include "Logger.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>

namespace Varnesk {

const char* const UDisks2DiskService::KServiceName = "org.freedesktop.UDisks2";

namespace {

const char* const KManagerPath = "/org/freedesktop/UDisks2";
const char* const KObjectManager = "org.freedesktop.DBus.ObjectManager";
const char* const KProperties = "org.freedesktop.DBus.Properties";
const char* const KBlock = "org.freedesktop.UDisks2.Block";
const char* const KFilesystem = "org.freedesktop.UDisks2.Filesystem";
const char* const KPartition = "org.freedesktop.UDisks2.Partition";
const char* const KPartitionTable = "org.freedesktop.UDisks2.PartitionTable";
const char* const KDrive = "org.freedesktop.UDisks2.Drive";

// A byte string ("ay") without its terminating NUL.
QByteArray ToBytes(const QVariant& value)
{
    QByteArray bytes;
    // Qt hands over values it has not decoded itself as a QDBusArgument; a plain byte string can
    // arrive as a QByteArray already.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        value.value<QDBusArgument>() >> bytes;
    else
        bytes = value.toByteArray();
    // "/dev/sdb1\0" becomes "/dev/sdb1"; a NUL left in would stay part of the name and break
    // comparisons.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

// A list of byte strings ("aay").
QList<QByteArray> ToByteList(const QVariant& value)
{
    // A value of another kind, such as a missing property, gives an empty list, so a volume
    // without mount points reads as not mounted.
    QList<QByteArray> list;
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QByteArray bytes;
            argument >> bytes;
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            list << bytes;
        }
        argument.endArray();
    }
    return list;
}

// A missing property gives an empty path. The daemon's own way to say "no object" is "/", which
// callers have to tell apart where it matters.
QString ToPath(const QVariant& value)
{
    return value.value<QDBusObjectPath>().path();
}

// Interfaces with their properties ("a{sa{sv}}").
QMap<QString, QVariantMap> ToInterfaces(const QVariant& value)
{
    QMap<QString, QVariantMap> interfaces;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        value.value<QDBusArgument>() >> interfaces;
    return interfaces;
}

} // namespace

UDisks2DiskService::UDisks2DiskService(const QDBusConnection& bus, QObject* parent)
    : DiskService(parent)
    , _bus(bus)
{
}

UDisks2DiskService::~UDisks2DiskService()
{
    Stop();
}

// Says whether the daemon can be used on this bus, running or not. The question is asked
// synchronously, so the caller waits for the answer.
bool UDisks2DiskService::IsOffered(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(KServiceName))
        return true;
    // A daemon that is not running still counts when the bus can start it on the first call.
    const QDBusReply<QStringList> activatable = bus.interface()->call("ListActivatableNames");
    return activatable.isValid() && activatable.value().contains(KServiceName);
}

bool UDisks2DiskService::ConnectSignals(bool connect)
{
    using Method = bool (QDBusConnection::*)(const QString&, const QString&, const QString&, const QString&,
                                             QObject*, const char*);
    // One pointer serves both directions, so that unsubscribing uses exactly the arguments of
    // subscribing, which it must match to take effect. The cast picks the right overload.
    const Method method = connect ? Method(&QDBusConnection::connect) : Method(&QDBusConnection::disconnect);
    bool ok = (_bus.*method)(KServiceName, KManagerPath, KObjectManager, "InterfacesAdded", this,
                              SLOT(OnInterfacesAdded(QDBusMessage)));
    // "&& ok" stands after the call, so that all three calls are made even when an earlier one
    // failed; in front it would skip them.
    ok = (_bus.*method)(KServiceName, KManagerPath, KObjectManager, "InterfacesRemoved", this,
                         SLOT(OnInterfacesRemoved(QDBusMessage)))
         && ok;
    // Every object's property changes: no path given.
    ok = (_bus.*method)(KServiceName, QString(), KProperties, "PropertiesChanged", this,
                         SLOT(OnPropertiesChanged(QDBusMessage)))
         && ok;
    return ok;
}

bool UDisks2DiskService::Start()
{
    if (_started)
        return true;
    if (!_bus.isConnected()) {
        LOG_ERROR("No D-Bus connection to the disk daemon.");
        return false;
    }
    // Subscribed before the list is asked for, so that a change between the two is not missed.
    if (!ConnectSignals(true)) {
        LOG_ERROR("Cannot watch the disk daemon: " + _bus.lastError().message());
        // Some of the subscriptions may have worked; take them back, since Stop does nothing while
        // _started is false.
        ConnectSignals(false);
        return false;
    }
    _started = true;
    // Marks the answer that belongs to this start. If Start takes 5, Stop makes it 6 and the next
    // Start 7; a late answer carrying 5 is then dropped, although the service is started again.
    const int generation = ++_generation;
    // The volumes that are already there appear when the answer comes.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(KServiceName, KManagerPath, KObjectManager, "GetManagedObjects");
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, KCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) { OnManagedObjects(finished, generation); });
    // Success means that the daemon is being watched, not that it has answered yet.
    return true;
}

// Forgets the volumes without emitting DiskDisappeared. Calls under way are not cancelled, so
// their completions still run.
void UDisks2DiskService::Stop()
{
    if (!_started)
        return;
    ConnectSignals(false);
    _started = false;
    ++_generation;
    _objects.clear();
    _volumes.clear();
}

bool UDisks2DiskService::IsStarted() const
{
    return _started;
}

void UDisks2DiskService::OnManagedObjects(QDBusPendingCallWatcher* watcher, int generation)
{
    // Scheduled first, so that the early returns free the watcher too.
    watcher->deleteLater();
    if (!_started || generation != _generation)
        return;
    const QDBusMessage reply = watcher->reply();
    // The service stays started after this failure, and later signals can still fill the mirror.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        LOG_ERROR("The disk daemon did not list its disks: " + reply.errorMessage());
        return;
    }
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    QStringList paths;
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        Interfaces interfaces;
        argument.beginMapEntry();
        argument >> path >> interfaces;
        argument.endMapEntry();
        // The first pass only stores. A partition may be listed before its table and drive, and
        // describing it right away would report it with an empty whole disk and vendor.
        MergeInterfaces(path.path(), interfaces);
        paths << path.path();
    }
    argument.endMap();
    // Partition tables and drives are known now: describe the volumes.
    for (const QString& path : qAsConst(paths))
        Update(path);
}

void UDisks2DiskService::OnInterfacesAdded(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (!_started || arguments.size() < 2)
        return;
    const QString path = ToPath(arguments.at(0));
    // The signal can also bring further interfaces for a known object, for example a file system
    // on a block device that had none; Update then finds a new volume.
    MergeInterfaces(path, ToInterfaces(arguments.at(1)));
    Update(path);
}

void UDisks2DiskService::OnInterfacesRemoved(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (!_started || arguments.size() < 2)
        return;
    const QString path = ToPath(arguments.at(0));
    const auto object = _objects.find(path);
    if (object == _objects.end())
        return;
    // Losing the file system interface alone ends the volume, while the object stays in the mirror
    // with its other interfaces. It is erased only once none is left.
    const QStringList removed = arguments.at(1).toStringList();
    for (const QString& interface : removed)
        object->remove(interface);
    Update(path);
    if (object->isEmpty())
        _objects.erase(object);
}

void UDisks2DiskService::OnPropertiesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (!_started || arguments.size() < 2)
        return;
    // The subscription covers every object of the daemon, so the message's own path tells which
    // one changed. Changes of objects that are not in the mirror are dropped.
    const auto object = _objects.find(message.path());
    if (object == _objects.end())
        return;
    const QString interface = arguments.at(0).toString();
    QVariantMap& properties = (*object)[interface];
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        properties.insert(it.key(), it.value());
    // Invalidated properties come by name only, without a value. Removing them makes them read as
    // empty instead of keeping the old value.
    if (arguments.size() > 2) {
        const QStringList invalidated = arguments.at(2).toStringList();
        for (const QString& name : invalidated)
            properties.remove(name);
    }
    Update(message.path());
}

// Merges by interface: one that is sent again replaces its whole property map, while interfaces
// that are not in the message stay as they were.
void UDisks2DiskService::MergeInterfaces(const QString& path, const Interfaces& interfaces)
{
    Interfaces& known = _objects[path];
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
        known.insert(it.key(), it.value());
}

// Compares what the mirror says about an object with what was last reported. Objects that are not
// volumes, such as drives, pass through without a signal. A change of anything but path and name
// is stored silently.
void UDisks2DiskService::Update(const QString& path)
{
    const auto before = _volumes.constFind(path);
    const bool wasVolume = before != _volumes.constEnd();
    if (!IsVolume(path)) {
        // The last stored description is reported, since the mirror may no longer hold the
        // properties. It leaves the map before the signal goes out, so a slot no longer finds it.
        if (wasVolume)
            emit DiskDisappeared(_volumes.take(path));
        return;
    }
    const DiskDescription now = Describe(path);
    if (!wasVolume) {
        _volumes.insert(path, now);
        emit DiskAppeared(now);
        return;
    }
    // Copied, because the insert overwrites the value the iterator points to.
    const DiskDescription previous = before.value();
    _volumes.insert(path, now);
    // Mounting shows up here: the path goes from empty to the mount point, and back to empty after
    // an unmount.
    if (previous.volumePath != now.volumePath)
        emit VolumePathChanged(now);
    if (previous.volumeName != now.volumeName)
        emit VolumeNameChanged(now);
}

// Being mounted is not required: a block device with a file system is a volume with an empty path
// until it is mounted.
bool UDisks2DiskService::IsVolume(const QString& path) const
{
    const auto object = _objects.constFind(path);
    return object != _objects.constEnd() && object->contains(KBlock) && object->contains(KFilesystem);
}

// "/dev/sdb1" gives "sdb1". An unknown object or one without a device gives an empty name.
QString UDisks2DiskService::DeviceName(const QString& path) const
{
    const QByteArray device = ToBytes(_objects.value(path).value(KBlock).value("Device"));
    return QFileInfo(QFile::decodeName(device)).fileName();
}

QString UDisks2DiskService::FindBlock(const QString& deviceName) const
{
    // Without this an empty name would match a block object that has no device set.
    if (deviceName.isEmpty())
        return QString();
    for (auto it = _objects.constBegin(); it != _objects.constEnd(); ++it) {
        if (it->contains(KBlock) && DeviceName(it.key()) == deviceName)
            return it.key();
    }
    return QString();
}

DiskDescription UDisks2DiskService::Describe(const QString& path) const
{
    // In a const method operator[] does not insert a missing key; it returns a value, which the
    // reference keeps alive.
    const Interfaces& object = _objects[path];
    const QVariantMap block = object.value(KBlock);
    DiskDescription disk;
    disk.volumeDevice = DeviceName(path);
    const QString table = object.contains(KPartition) ? ToPath(object.value(KPartition).value("Table")) : QString();
    // For "sdb1" the partition's table is the object of "/dev/sdb", so the whole disk is "sdb". A
    // volume without a partition entry, such as a stick formatted as a whole, is its own whole
    // disk.
    disk.wholeDisk = table.isEmpty() ? disk.volumeDevice : DeviceName(table);
    // The daemon may list several mount points; the first one stands for the volume.
    const QList<QByteArray> mountPoints = ToByteList(object.value(KFilesystem).value("MountPoints"));
    if (!mountPoints.isEmpty())
        disk.volumePath = QFile::decodeName(mountPoints.first());
    disk.volumeName = block.value("IdLabel").toString();
    // A drive path of "/" or one missing from the mirror ends in an empty vendor, as each lookup
    // falls back to an empty value.
    disk.vendor = _objects.value(ToPath(block.value("Drive"))).value(KDrive).value("Vendor").toString().trimmed();
    disk.fileSystem = BlockDevice::Describe(block.value("IdType").toString(), block.value("IdVersion").toString());
    return disk;
}

bool UDisks2DiskService::GetDescription(const QString& volumeDevice, DiskDescription* description) const
{
    // _volumes is keyed by object path, so a device name has to be searched for.
    for (const DiskDescription& disk : _volumes) {
        if (disk.volumeDevice == volumeDevice) {
            *description = disk;
            return true;
        }
    }
    return false;
}

// Sends one call without blocking and hands over the reply whether it is an answer or an error; a
// timeout arrives as an error too. The callback has to check the reply's type itself. It does not
// run when the service is destroyed first, as the watcher goes with it.
void UDisks2DiskService::Call(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments, int timeoutMs, Reply done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(KServiceName, path, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [method, path, done](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            LOG_WARNING(method + " of " + path + " failed: " + reply.errorName() + ": " + reply.errorMessage());
        done(reply);
    });
}

// Maps an error to an errno value by a part of its name, so that related ones are caught together:
// "NotAuthorizedCanObtain" gives EPERM just like "NotAuthorized". Others, a timeout among them,
// give EIO.
qint64 UDisks2DiskService::StatusOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    const QString name = reply.errorName();
    if (name.contains("NotAuthorized"))
        return EPERM;
    if (name.contains("DeviceBusy"))
        return EBUSY;
    if (name.contains("NotSupported"))
        return EOPNOTSUPP;
    return EIO;
}

// Posts the result to the next turn, so a caller sees an early failure in the same way as a reply
// from the daemon, after its own call has returned.
void UDisks2DiskService::CompleteLater(Completion done, bool ok, qint64 status)
{
    QTimer::singleShot(0, this, [done, ok, status] { done(ok, status); });
}

void UDisks2DiskService::Unmount(const QString& volumeDevice, Completion done)
{
    const QString path = FindBlock(volumeDevice);
    // Covers two cases at once: an unknown device, for which the path is empty, and a block device
    // without a file system.
    if (!IsVolume(path)) {
        CompleteLater(done, false, ENOENT);
        return;
    }
    // The empty map is the options argument that the daemon's methods expect; left out, the call
    // would not match the method's signature.
    Call(path, KFilesystem, "Unmount", {QVariantMap()}, KCallTimeoutMs, [done](const QDBusMessage& reply) {
        done(reply.type() == QDBusMessage::ReplyMessage, StatusOf(reply));
    });
}

// Goes from the disk's block object to its drive object, because ejecting and powering off belong
// to the drive.
void UDisks2DiskService::Eject(const QString& wholeDisk, Completion done)
{
    const QString block = FindBlock(wholeDisk);
    const QString drive = block.isEmpty() ? QString() : ToPath(_objects.value(block).value(KBlock).value("Drive"));
    if (drive.isEmpty() || drive == "/" || !_objects.contains(drive)) {
        LOG_WARNING("No drive for disk " + wholeDisk);
        CompleteLater(done, false, ENOENT);
        return;
    }
    const QVariantMap properties = _objects.value(drive).value(KDrive);
    // A drive that cannot eject but can be powered off skips the attempt. With neither property
    // set, Eject is still called and its error is what the caller gets.
    if (!properties.value("Ejectable").toBool() && properties.value("CanPowerOff").toBool()) {
        PowerOffOrFail(drive, EOPNOTSUPP, done);
        return;
    }
    Call(drive, KDrive, "Eject", {QVariantMap()}, KCallTimeoutMs, [this, drive, done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            done(true, 0);
        else
            PowerOffOrFail(drive, StatusOf(reply), done);
    });
}

// The second way to release a drive. The status of the eject is reported only when the drive
// cannot be powered off; otherwise the result of PowerOff replaces it.
void UDisks2DiskService::PowerOffOrFail(const QString& drivePath, qint64 ejectStatus, Completion done)
{
    if (!_objects.value(drivePath).value(KDrive).value("CanPowerOff").toBool()) {
        CompleteLater(done, false, ejectStatus);
        return;
    }
    Call(drivePath, KDrive, "PowerOff", {QVariantMap()}, KCallTimeoutMs, [done](const QDBusMessage& reply) {
        done(reply.type() == QDBusMessage::ReplyMessage, StatusOf(reply));
    });
}

void UDisks2DiskService::SetVolumeName(const QString& volumeDevice, const QString& name, Completion done)
{
    const QString path = FindBlock(volumeDevice);
    if (!IsVolume(path)) {
        CompleteLater(done, false, ENOENT);
        return;
    }
    // The new name reaches listeners through the change of the daemon's "IdLabel" property,
    // separately from this completion.
    Call(path, KFilesystem, "SetLabel", {name, QVariantMap()}, KCallTimeoutMs, [done](const QDBusMessage& reply) {
        done(reply.type() == QDBusMessage::ReplyMessage, StatusOf(reply));
    });
}

void UDisks2DiskService::UnmountDisk(const QString& wholeDisk, Completion done)
{
    QStringList mounted;
    for (auto it = _volumes.constBegin(); it != _volumes.constEnd(); ++it) {
        // Volumes that are not mounted are left out, as the daemon answers an unmount of those
        // with an error.
        if (it->wholeDisk == wholeDisk && !it->volumePath.isEmpty())
            mounted << it.key();
    }
    // Tells an unknown disk from one with nothing mounted: the first fails with ENOENT, the second
    // succeeds through the empty list.
    if (FindBlock(wholeDisk).isEmpty()) {
        LOG_WARNING("Unknown disk " + wholeDisk);
        CompleteLater(done, false, ENOENT);
        return;
    }
    UnmountNext(mounted, done);
}

// Takes one path off its own copy of the list and goes on from the reply, so the unmounts run
// strictly one at a time. With two paths it runs three times, the last time with an empty list,
// which is the success. A failure ends the chain, and volumes already unmounted stay so.
void UDisks2DiskService::UnmountNext(QStringList paths, Completion done)
{
    if (paths.isEmpty()) {
        CompleteLater(done, true, 0);
        return;
    }
    const QString path = paths.takeFirst();
    Call(path, KFilesystem, "Unmount", {QVariantMap()}, KCallTimeoutMs, [this, paths, done](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            done(false, StatusOf(reply));
        else
            UnmountNext(paths, done);
    });
}

void UDisks2DiskService::FormatDisk(const QString& wholeDisk, const QString& fileSystemType, const QString& label,
                                    const QString& mountPoint, Completion done)
{
    // The daemon chooses the mount point itself.
    Q_UNUSED(mountPoint)
    const QString disk = FindBlock(wholeDisk);
    if (disk.isEmpty() || (fileSystemType != "vfat" && fileSystemType != "exfat")) {
        LOG_WARNING("Cannot format disk '" + wholeDisk + "' as '" + fileSystemType + "'.");
        // An unknown disk takes precedence over an unsupported type when both apply.
        CompleteLater(done, false, disk.isEmpty() ? ENOENT : EINVAL);
        return;
    }
    // A fresh master boot record, then one partition over the whole disk with the file
    // system, then the daemon mounts it.
    const QString partitionType = fileSystemType == "vfat" ? "0x0c" : "0x07";
    Call(disk, KBlock, "Format", {QString("dos"), QVariantMap()}, KFormatTimeoutMs,
         [this, disk, partitionType, fileSystemType, label, done](const QDBusMessage& reply) {
             // Each step starts from the successful reply of the one before, and nothing is undone
             // on failure: when creating the partition fails, the disk keeps its new, empty table.
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 done(false, StatusOf(reply));
                 return;
             }
             const QVariantMap formatOptions{{"label", label}};
             // The offset and size have to be sent as unsigned 64-bit numbers; a plain int would
             // give the call a different signature.
             const QVariantList arguments{QVariant::fromValue(qulonglong(0)), QVariant::fromValue(qulonglong(0)),
                                          partitionType, QString(), QVariantMap(), fileSystemType, formatOptions};
             Call(disk, KPartitionTable, "CreatePartitionAndFormat", arguments, KFormatTimeoutMs,
                  [this, done](const QDBusMessage& created) {
                      if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
                          done(false, StatusOf(created));
                          return;
                      }
                      // The reply names the new partition, so it can be mounted without waiting
                      // for it to appear in the mirror.
                      const QString partition = ToPath(created.arguments().first());
                      Call(partition, KFilesystem, "Mount", {QVariantMap()}, KCallTimeoutMs,
                           [done](const QDBusMessage& mounted) {
                               // The result of the mount is the result of the whole format, so a
                               // failure here is reported even though the file system has been
                               // made.
                               done(mounted.type() == QDBusMessage::ReplyMessage, StatusOf(mounted));
                           });
                  });
         });
}

} // namespace Varnesk
