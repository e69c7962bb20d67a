#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Varnesk {

// One line of /proc/self/mountinfo.
struct MountEntry
{
    int mountId = -1;
    // "major:minor" of the file system's device ("8:17"; major 0 for FUSE and other
    // virtual file systems).
    QString device;
    // Folder of the file system that is mounted; "/" for a whole volume, else a bind mount.
    QString root;
    QString mountPoint;
    // Per-mount options ("rw,nosuid,relatime").
    QStringList mountOptions;
    QString fileSystemType;
    QString source;
    // File-system options ("fmask=0022,iocharset=utf8").
    QStringList superOptions;
};

// Reads the kernel's mount table (the mountinfo format).
class MountTable
{
public:
    static QList<MountEntry> Parse(const QByteArray& text);
    // Undoes the kernel's octal escapes ("\040" for a blank) in paths.
    static QString Unescape(const QByteArray& field);
};

} // namespace Varnesk
