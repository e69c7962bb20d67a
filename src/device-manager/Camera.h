#pragma once

#include "VersionInfo.h"

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QString>

namespace Varnesk {

class CameraData;

// Handle to the one shared record of an attached camera card. Copies share the record and
// the setters write into it, so every holder sees the device manager's updates (a rename,
// the card coming back after a format) at once. Two cameras are the same camera when their
// whole-disk device names are equal.
class Camera
{
public:
    enum CameraType
    {
        UnknownCameraType = 0,
        BrevantaCameraType = 1
    };

    // File system of the card's volume.
    enum DiskFileSystemFormat
    {
        FileSystemNotSet = 0,
        FileSystemFat32 = 1,
        FileSystemExFat = 2,
        FileSystemOther = 3
    };

    Camera();
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    ~Camera();

    bool operator==(const Camera& other) const;
    bool operator!=(const Camera& other) const;
    bool operator<(const Camera& other) const;
    bool operator>(const Camera& other) const;
    bool operator<=(const Camera& other) const;
    bool operator>=(const Camera& other) const;
    // True when both handles share one record (equal cameras may hold different records:
    // a card that was removed and a card that later got its device name).
    bool SharesRecordWith(const Camera& other) const;

    QString getVolumePath() const;
    QString getVendor() const;
    QString getVolumeName() const;
    QString getVolumeDiskBSDName() const;
    QString getWholeDiskBSDName() const;
    // The whole-disk device name (not a file-system path): the key of pages and buttons.
    QString getMountPoint() const;
    CameraType getType() const;
    const VersionInfo& getFirmwareVersion() const;
    const QString& GetSerialNumber() const;
    DiskFileSystemFormat getDiskFileSystemFormat() const;
    // The volume name, or "KV_CAM" while the volume has none.
    QString getDisplayName() const;
    QString GetProductId() const;
    QString GetSettingsFileAbsolutePath() const;
    QString ToString() const;

    void setVolumePath(QString path);
    void setVendor(QString vendor);
    void setVolumeName(QString name);
    void setVolumeDiskBSDName(QString name);
    void setWholeDiskBSDName(QString name);
    void SetSerialNumber(const QString& serialNumber);
    void setFirmwareVersion(const VersionInfo& version);
    void setType(CameraType type);
    // Takes the volume's file-system description ("ExFAT", "FAT32", ...).
    void setDiskFileSystemFormat(QString description);

    // "MISC/caminfo.conf": the card's information file, relative to the volume.
    // The volume name the camera gives its card, and the program gives an unnamed one.
    static const char* const KCameraVolumeName;

    static QString GetSettingsFilePath();
    static DiskFileSystemFormat toFileSystemFormat(const QString& description);
    // True when filePath is the volume folder itself or lies inside it. Whole path
    // components are compared: "/media/KV_CAM2/a.MP4" is not on "/media/KV_CAM".
    static bool IsPathOnVolume(const QString& volumePath, const QString& filePath);
    static int RegisterMetaType();

private:
    QExplicitlySharedDataPointer<CameraData> d;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::Camera)
