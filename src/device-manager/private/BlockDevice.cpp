/*
 * Answers questions about Linux block devices from three sources: sysfs for names, disks and
 * vendors, libblkid for the file system on the device, and udev's links for a label that can be
 * had without reading the device. The functions keep no state between calls. Failures come back as
 * an empty string or false, so a caller cannot tell a missing value from one that could not be
 * read.
 */
#include "BlockDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Varnesk {

namespace {

const char* const KSysBlockByNumber = "/sys/dev/block/%1:%2";
const char* const KSysClassBlock = "/sys/class/block/";
const char* const KLabelLinks = "/dev/disk/by-label";

// Trimming removes the line feed that ends a sysfs value.
QString ReadSysText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QString LookUp(blkid_probe probe, const char* name)
{
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data)
        return QString();
    // The value's length counts its terminating NUL.
    return QString::fromUtf8(data, length > 0 ? int(length) - 1 : 0);
}

} // namespace

// stat() follows links, so any link to the node works. The kernel name is then found by number:
// for device 8:17, "/sys/dev/block/8:17" resolves to a folder such as ".../sdb/sdb1", whose last
// part is "sdb1".
QString BlockDevice::NameFromNode(const QString& deviceNode)
{
    struct stat status;
    if (deviceNode.isEmpty() || stat(QFile::encodeName(deviceNode).constData(), &status) != 0
        || !S_ISBLK(status.st_mode))
        return QString();
    const QString sysPath = QString(KSysBlockByNumber).arg(major(status.st_rdev)).arg(minor(status.st_rdev));
    const QString canonical = QFileInfo(sysPath).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QFileInfo(canonical).fileName();
}

QString BlockDevice::NodeFromName(const QString& name)
{
    return "/dev/" + name;
}

QString BlockDevice::WholeDiskName(const QString& name)
{
    const QString sysPath = KSysClassBlock + name;
    // Only partitions have this entry. A name unknown to sysfs has none either and is returned
    // unchanged.
    if (!QFileInfo::exists(sysPath + "/partition"))
        return name;
    // A partition's sysfs folder lies inside its disk's folder.
    const QString canonical = QFileInfo(sysPath).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return QFileInfo(QFileInfo(canonical).path()).fileName();
}

bool BlockDevice::IsLoopDevice(const QString& wholeDisk)
{
    return !wholeDisk.isEmpty() && QFileInfo::exists(KSysClassBlock + wholeDisk + "/loop");
}

bool BlockDevice::IsFree(const QString& deviceNode)
{
    // On a Linux block device O_EXCL without O_CREAT fails while the device is in use. A missing
    // node or a lack of rights also reads as not free, and the answer holds only for the moment of
    // the call.
    const int fd = open(QFile::encodeName(deviceNode).constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

QString BlockDevice::Vendor(const QString& wholeDisk)
{
    return ReadSysText(KSysClassBlock + wholeDisk + "/device/vendor");
}

bool BlockDevice::Probe(const QString& deviceNode, FileSystemProbe* probe)
{
    blkid_probe handle = blkid_new_probe_from_filename(QFile::encodeName(deviceNode).constData());
    if (!handle)
        return false;
    blkid_probe_enable_partitions(handle, 0);
    blkid_probe_enable_superblocks(handle, 1);
    blkid_probe_set_superblocks_flags(handle, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_VERSION);
    // Only 0 means one clear result; nothing found, conflicting signatures and errors give other
    // values, and then the caller's probe is left untouched.
    const bool found = blkid_do_safeprobe(handle) == 0;
    if (found) {
        probe->type = LookUp(handle, "TYPE");
        probe->label = LookUp(handle, "LABEL");
        probe->version = LookUp(handle, "VERSION");
    }
    // The looked-up values belong to the handle, so they must be copied into strings before it is
    // freed.
    blkid_free_probe(handle);
    return found;
}

QString BlockDevice::DecodeLinkName(const QString& name)
{
    QByteArray bytes = QFile::encodeName(name);
    QByteArray decoded;
    for (int i = 0; i < bytes.size(); ++i) {
        // Needs all four characters of an escape: "MY\x20CARD" becomes "MY CARD". If the two
        // digits are not hexadecimal, the backslash is copied as it stands.
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                decoded.append(char(value));
                i += 3;
                continue;
            }
        }
        decoded.append(bytes.at(i));
    }
    // Decoded as UTF-8 only once all bytes are together, because one character can span several
    // escapes.
    return QString::fromUtf8(decoded);
}

QString BlockDevice::LabelFromLinks(const QString& deviceNode)
{
    const QString target = QFileInfo(deviceNode).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    // QDir::System is needed because these links lead to device nodes, which are not regular
    // files.
    const QFileInfoList links = QDir(KLabelLinks).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() == target)
            return DecodeLinkName(link.fileName());
    }
    return QString();
}

QString BlockDevice::Describe(const QString& type, const QString& version)
{
    if (type.compare("exfat", Qt::CaseInsensitive) == 0)
        return "ExFAT";
    // "vfat" with version "FAT32" gives "FAT32"; without a version it gives "FAT", which
    // Camera::toFileSystemFormat takes as FileSystemOther.
    if (type.compare("vfat", Qt::CaseInsensitive) == 0 || type.compare("msdos", Qt::CaseInsensitive) == 0)
        return version.isEmpty() ? QString("FAT") : version;
    return type;
}

} // namespace Varnesk
