/*
 * Gives access to one camera record, CameraData, through handles that all point to it: copying
 * copies only the pointer, and a setter called through one copy is seen through the others.
 * Equality and order rest on the whole-disk device name alone, with the other operators derived
 * from == and <. Paths and file-system descriptions are normalised as they are stored. There is no
 * locking here, so callers that share a record between threads must order their own access.
 */
#include "Camera.h"

#include "FileUtils.h"

#include "private/CameraData.h"

#include <QDir>
#include <QFileInfo>

namespace Varnesk {

namespace {

const char* const KProductId = "8000";
const char* const KSettingsFolder = "MISC";
const char* const KSettingsFileName = "caminfo.conf";

// Registered once per program during static initialisation, so that cameras travel
// through queued connections under the name "Camera".
const int sCameraMetaTypeId = qRegisterMetaType<Varnesk::Camera>("Camera");

} // namespace

Camera::Camera()
    : d(new CameraData)
{
}

Camera::Camera(const Camera& other) = default;

Camera& Camera::operator=(const Camera& other) = default;

Camera::~Camera() = default;

// Other fields do not count: two records for "sdb" are equal even with different serial numbers,
// and so are two new cameras whose names are still empty.
bool Camera::operator==(const Camera& other) const
{
    return d->wholeDiskBSDName == other.d->wholeDiskBSDName;
}

bool Camera::operator!=(const Camera& other) const
{
    return !(*this == other);
}

// Plain string order on the same key as ==, so that sorting and equality agree: "sda" comes before
// "sdb".
bool Camera::operator<(const Camera& other) const
{
    return d->wholeDiskBSDName < other.d->wholeDiskBSDName;
}

bool Camera::operator>(const Camera& other) const
{
    return other < *this;
}

bool Camera::operator<=(const Camera& other) const
{
    return !(other < *this);
}

bool Camera::operator>=(const Camera& other) const
{
    return !(*this < other);
}

// Compares the record pointers, not what the records contain.
bool Camera::SharesRecordWith(const Camera& other) const
{
    return d == other.d;
}

QString Camera::getVolumePath() const
{
    return d->volumePath;
}

QString Camera::getVendor() const
{
    return d->vendor;
}

QString Camera::getVolumeName() const
{
    return d->volumeName;
}

QString Camera::getVolumeDiskBSDName() const
{
    return d->volumeDiskBSDName;
}

QString Camera::getWholeDiskBSDName() const
{
    return d->wholeDiskBSDName;
}

QString Camera::getMountPoint() const
{
    return d->wholeDiskBSDName;
}

Camera::CameraType Camera::getType() const
{
    return d->type;
}

// The reference points into the shared record: a later set through any copy changes what it shows,
// and it is valid only while some handle keeps the record.
const VersionInfo& Camera::getFirmwareVersion() const
{
    return d->firmwareVersion;
}

const QString& Camera::GetSerialNumber() const
{
    return d->serialNumber;
}

Camera::DiskFileSystemFormat Camera::getDiskFileSystemFormat() const
{
    return d->diskFileSystemFormat;
}

QString Camera::getDisplayName() const
{
    return d->volumeName.isEmpty() ? QString(Camera::KCameraVolumeName) : d->volumeName;
}

QString Camera::GetProductId() const
{
    return QString(KProductId);
}

// With the volume at "/media/KV_CAM" this gives "/media/KV_CAM/MISC/caminfo.conf".
QString Camera::GetSettingsFileAbsolutePath() const
{
    return QFileInfo(d->volumePath).absoluteFilePath() + "/" + GetSettingsFilePath();
}

QString Camera::ToString() const
{
    return QString("Korvane ")
           + (d->type == BrevantaCameraType ? "Brevanta " : "camera ")
           + "- firmware version " + d->firmwareVersion.ToString() + "; "
           + " Serial number " + d->serialNumber + "; "
           + "Mount point: " + d->wholeDiskBSDName + "; "
           + " Volume path: " + d->volumePath;
}

void Camera::setVolumePath(QString path)
{
    d->volumePath = QDir::fromNativeSeparators(path);
}

void Camera::setVendor(QString vendor)
{
    d->vendor = vendor;
}

void Camera::setVolumeName(QString name)
{
    d->volumeName = name;
}

void Camera::setVolumeDiskBSDName(QString name)
{
    d->volumeDiskBSDName = name;
}

void Camera::setWholeDiskBSDName(QString name)
{
    d->wholeDiskBSDName = name;
}

void Camera::SetSerialNumber(const QString& serialNumber)
{
    d->serialNumber = serialNumber;
}

void Camera::setFirmwareVersion(const VersionInfo& version)
{
    d->firmwareVersion = version;
}

void Camera::setType(CameraType type)
{
    d->type = type;
}

void Camera::setDiskFileSystemFormat(QString description)
{
    d->diskFileSystemFormat = toFileSystemFormat(description);
}

QString Camera::GetSettingsFilePath()
{
    return QString(QDir::toNativeSeparators("%1/%2")).arg(KSettingsFolder, KSettingsFileName);
}

// Looks for the name anywhere in the text, in any case. "FAT16" and an empty description both give
// FileSystemOther, never FileSystemNotSet, which is left to mean that no description was set.
Camera::DiskFileSystemFormat Camera::toFileSystemFormat(const QString& description)
{
    if (description.contains("ExFAT", Qt::CaseInsensitive))
        return FileSystemExFat;
    if (description.contains("FAT32", Qt::CaseInsensitive))
        return FileSystemFat32;
    return FileSystemOther;
}

bool Camera::IsPathOnVolume(const QString& volumePath, const QString& filePath)
{
    return FileUtils::IsPathUnder(volumePath, filePath);
}

const char* const Camera::KCameraVolumeName = "KV_CAM";

// Registering the same type under the same name again returns the same id, so repeated calls do no
// harm.
int Camera::RegisterMetaType()
{
    return qRegisterMetaType<Varnesk::Camera>("Camera");
}

} // namespace Varnesk
