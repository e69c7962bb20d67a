#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace Varnesk {

// Tells whether a whole disk carries a file system that must never be formatted away: one
// that holds a system folder or the user's library. A disk carries what is mounted from it,
// from one of its partitions or from a device stacked on them (device mapper, RAID).
class DiskGuard
{
public:
    // The system folders a card can never hold: "/", "/boot", "/home", "/usr", "/var".
    static QStringList SystemPaths();

    // True when the disk carries the file system of one of the paths (a path that does not
    // exist yet counts by its nearest existing parent); *heldPath then names it. Also true,
    // naming the mount table, when the mount table cannot be read.
    static bool HoldsAnyPath(const QString& wholeDisk, const QStringList& paths, QString* heldPath);

    // The disk, its partitions and every device stacked on them.
    static QSet<QString> StackedDevices(const QString& wholeDisk);

    // What on the disk is in use apart from the given volume device: the mount point of every
    // file system mounted from another of its devices, and every device built on it (device
    // mapper, RAID) as "/dev/<name>". Names the mount table when that cannot be read.
    static QStringList OtherUsers(const QString& wholeDisk, const QString& volumeDevice);

    // The kernel's sequence number of the medium in the disk: it changes whenever another
    // medium takes the device name (a card swapped in its reader, a loop device attached
    // anew). Empty where the kernel does not tell.
    static QString DiskSequence(const QString& wholeDisk);
};

} // namespace Varnesk
