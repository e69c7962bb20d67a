#include "FileIdentity.h"

#include <sys/stat.h>
#include <time.h>

namespace {

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void Fill(const struct stat& status, FileIdentity* identity)
{
    identity->device = quint64(status.st_dev);
    identity->inode = quint64(status.st_ino);
    identity->size = qint64(status.st_size);
    identity->modifiedNs = Nanoseconds(status.st_mtim);
    identity->changedNs = Nanoseconds(status.st_ctim);
    identity->regular = S_ISREG(status.st_mode);
    // A later change is stamped with the coarse clock at that moment or later: it shows only
    // when that clock has already moved past the change time seen now.
    timespec now {};
    identity->unsure = clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || identity->changedNs >= Nanoseconds(now);
}

} // namespace

bool FileIdentity::OfDescriptor(int fd, FileIdentity* identity)
{
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0)
        return false;
    Fill(status, identity);
    return true;
}

bool FileIdentity::OfPath(const QByteArray& nativePath, FileIdentity* identity)
{
    struct stat status {};
    if (stat(nativePath.constData(), &status) != 0)
        return false;
    Fill(status, identity);
    return true;
}
