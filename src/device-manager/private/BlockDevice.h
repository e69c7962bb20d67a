#pragma once

#include <QString>

namespace Varnesk {

// What the kernel (sysfs) and libblkid tell of a block device. Any thread.
class BlockDevice
{
public:
    struct FileSystemProbe
    {
        // libblkid's names: "exfat", "vfat", "ext4", ...
        QString type;
        QString label;
        // "FAT32", "FAT16", ... for FAT volumes.
        QString version;
    };

    // Kernel name ("sdb1", "loop0") of the block device behind a device node or one of
    // its links; empty when the path is no block device.
    static QString NameFromNode(const QString& deviceNode);
    // "/dev/<name>".
    static QString NodeFromName(const QString& name);
    // The whole disk that holds a partition; a whole disk is its own.
    static QString WholeDiskName(const QString& name);
    static bool IsLoopDevice(const QString& wholeDisk);
    // True when nothing (no driver, no mount, no partition in use) holds the device: it
    // opens exclusively.
    static bool IsFree(const QString& deviceNode);
    static QString Vendor(const QString& wholeDisk);
    // Reads the file system's type, label and version from the device (needs read access).
    static bool Probe(const QString& deviceNode, FileSystemProbe* probe);
    // The label as udev publishes it in /dev/disk/by-label; empty when it is not there.
    static QString LabelFromLinks(const QString& deviceNode);
    // A label from the name of its link there, where udev writes unsafe bytes as "\xHH".
    static QString DecodeLinkName(const QString& name);
    // Readable description of a file system: "ExFAT", "FAT32", or the type's name.
    static QString Describe(const QString& type, const QString& version);
};

} // namespace Varnesk
