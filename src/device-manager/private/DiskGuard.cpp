#include "DiskGuard.h"

#include "BlockDevice.h"
#include "Camera.h"
#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Varnesk {

namespace {

const char* const KMountTablePath = "/proc/self/mountinfo";
const char* const KSysClassBlock = "/sys/class/block/";
const char* const KSysDevBlock = "/sys/dev/block/";

// Kernel name of the block device with the number "major:minor"; empty for a virtual one.
QString NameFromNumber(const QString& number)
{
    if (number.isEmpty() || number.startsWith("0:"))
        return QString();
    const QString canonical = QFileInfo(KSysDevBlock + number).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QFileInfo(canonical).fileName();
}

// The path itself when it exists, else its nearest existing parent; canonical.
QString ExistingCanonicalPath(const QString& path)
{
    QString current = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (!current.isEmpty()) {
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        if (current == "/")
            break;
        current = QFileInfo(current).path();
    }
    return QString();
}

// The block devices of one mounted file system: by the entry's device number and, for FUSE
// volumes and others without a number of their own, by its source node.
QSet<QString> DevicesOfEntry(const MountEntry& entry)
{
    QSet<QString> devices;
    devices << NameFromNumber(entry.device);
    if (entry.source.startsWith('/'))
        devices << BlockDevice::NameFromNode(entry.source);
    devices.remove(QString());
    return devices;
}

QList<MountEntry> ReadMountTable()
{
    QFile table(KMountTablePath);
    return table.open(QIODevice::ReadOnly) ? MountTable::Parse(table.readAll()) : QList<MountEntry>();
}

// The block devices that hold the file system of a path, by its mount entry and by its own
// device number (either can be missing: FUSE volumes have no device number of their own).
QSet<QString> DevicesOfPath(const QString& canonicalPath, const QList<MountEntry>& mounts)
{
    QSet<QString> devices;
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        if (!Camera::IsPathOnVolume(entry.mountPoint, canonicalPath))
            continue;
        // The deepest mount holds the path; of equal ones the later covers the earlier.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    if (best)
        devices += DevicesOfEntry(*best);
    struct stat status;
    if (stat(QFile::encodeName(canonicalPath).constData(), &status) == 0)
        devices << NameFromNumber(QString("%1:%2").arg(major(status.st_dev)).arg(minor(status.st_dev)));
    devices.remove(QString());
    return devices;
}

} // namespace

QStringList DiskGuard::SystemPaths()
{
    return {"/", "/boot", "/home", "/usr", "/var"};
}

QSet<QString> DiskGuard::StackedDevices(const QString& wholeDisk)
{
    QSet<QString> devices;
    if (wholeDisk.isEmpty())
        return devices;
    QStringList pending{wholeDisk};
    const QDir disk(KSysClassBlock + wholeDisk);
    const QStringList children = disk.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& child : children) {
        if (QFileInfo::exists(disk.filePath(child + "/partition")))
            pending << child;
    }
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (devices.contains(name))
            continue;
        devices.insert(name);
        pending << QDir(KSysClassBlock + name + "/holders").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    return devices;
}

bool DiskGuard::HoldsAnyPath(const QString& wholeDisk, const QStringList& paths, QString* heldPath)
{
    const QList<MountEntry> mounts = ReadMountTable();
    if (mounts.isEmpty()) {
        *heldPath = KMountTablePath;
        return true;
    }
    const QSet<QString> stacked = StackedDevices(wholeDisk);
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QString canonical = ExistingCanonicalPath(path);
        if (canonical.isEmpty())
            continue;
        if (DevicesOfPath(canonical, mounts).intersects(stacked)) {
            *heldPath = path;
            return true;
        }
    }
    return false;
}

QStringList DiskGuard::OtherUsers(const QString& wholeDisk, const QString& volumeDevice)
{
    const QList<MountEntry> mounts = ReadMountTable();
    if (mounts.isEmpty())
        return {KMountTablePath};
    QStringList users;
    const QSet<QString> stacked = StackedDevices(wholeDisk);
    // The disk and its partitions; anything else in the stack is built on one of them.
    QSet<QString> own{wholeDisk};
    const QDir disk(KSysClassBlock + wholeDisk);
    const QStringList children = disk.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& child : children) {
        if (QFileInfo::exists(disk.filePath(child + "/partition")))
            own << child;
    }
    for (const QString& device : stacked) {
        if (!own.contains(device))
            users << "/dev/" + device;
    }
    for (const MountEntry& entry : mounts) {
        const QSet<QString> devices = DevicesOfEntry(entry);
        if (devices.intersects(stacked) && !devices.contains(volumeDevice))
            users << entry.mountPoint;
    }
    users.sort();
    return users;
}

QString DiskGuard::DiskSequence(const QString& wholeDisk)
{
    if (wholeDisk.isEmpty())
        return QString();
    QFile sequence(KSysClassBlock + wholeDisk + "/diskseq");
    return sequence.open(QIODevice::ReadOnly) ? QString::fromLatin1(sequence.readAll().trimmed()) : QString();
}

} // namespace Varnesk
