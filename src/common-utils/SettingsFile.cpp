#include "SettingsFile.h"

#include "FileCommit.h"
#include "Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <sys/stat.h>

namespace Varnesk {

namespace {

// Which file holds the name now: the rename of a newly written settings file gives the name
// another inode. Zero when there is no file.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

FileIdentity IdentityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileIdentity();
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

namespace SettingsFile {

bool Sync(QSettings& settings)
{
    const QString path = settings.fileName();
    const FileIdentity before = IdentityOf(path);
    settings.sync();
    // QSettings keeps the first error it met for good: told once per store and status.
    const bool written = settings.status() == QSettings::NoError;
    if (!written)
        LOG_WARNING_ONCE(path + QString::number(int(settings.status())),
                         QString("Settings: %1 could not be written (status %2).").arg(path).arg(int(settings.status())));
    // Nothing renamed into the name: the folder holds what it held.
    if (IdentityOf(path) == before)
        return written;
    const QString folder = QFileInfo(path).absolutePath();
    if (!FileCommit::FlushFolder(folder)) {
        LOG_WARNING("Settings: cannot flush the folder " + folder);
        return false;
    }
    return written;
}

bool RemoveStaleLock(const QSettings& settings)
{
    const QString path = settings.fileName() + ".lock";
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    // Taken (which removes a stale lock first) and given back at once: a lock that is not
    // stale is not waited for.
    QLockFile lock(path);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    LOG_MESSAGE("Settings: removed the stale lock " + path);
    return true;
}

} // namespace SettingsFile

} // namespace Varnesk
