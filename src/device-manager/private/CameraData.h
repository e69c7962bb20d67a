#pragma once

#include "Camera.h"
#include "VersionInfo.h"

#include <QSharedData>
#include <QString>

namespace Varnesk {

// The record that all copies of one Camera share.
class CameraData : public QSharedData
{
public:
    // Mount path of the card's volume, with "/" separators.
    QString volumePath;
    // Device vendor reported by the disk service; only logged.
    QString vendor;
    Camera::CameraType type = Camera::UnknownCameraType;
    // From the card's information file; 0.0.0 while not read.
    VersionInfo firmwareVersion;
    // From the card's information file; empty while not read.
    QString serialNumber;
    // Device name of the volume (the partition, such as "sdb1"): key of the connected table.
    QString volumeDiskBSDName;
    // Device name of the whole disk that holds the volume (such as "sdb"): the identity.
    QString wholeDiskBSDName;
    // As the disk service reports it (may be empty or "NO NAME").
    QString volumeName;
    Camera::DiskFileSystemFormat diskFileSystemFormat = Camera::FileSystemNotSet;
};

} // namespace Varnesk
