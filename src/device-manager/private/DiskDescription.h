#pragma once

#include <QMetaType>
#include <QString>

namespace Varnesk {

// What the disk service knows of one mountable volume.
struct DiskDescription
{
    // Kernel name of the volume's block device ("sdb1", "loop0"); empty when it has none.
    QString volumeDevice;
    // Kernel name of the whole disk that holds the volume ("sdb", "loop0").
    QString wholeDisk;
    // Mount path; empty while the volume is not mounted.
    QString volumePath;
    QString volumeName;
    QString vendor;
    // Readable file-system description: "ExFAT", "FAT32", "FAT16", "ext4", ...
    QString fileSystem;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::DiskDescription)
