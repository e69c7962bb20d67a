#include "ImportFileCopy.h"

#include "Logger.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

namespace {

const char* const KTemporaryPrefix = ".";
const char* const KTemporarySuffix = ".part";
// Gives up looking for a free name after this many numbered candidates.
constexpr int KMaxNameNumber = 100000;

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool Exists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Renames without ever replacing an existing file; false with errno EEXIST when taken.
bool RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // File systems without the flag (FAT, some FUSE volumes): test, then rename. The import
    // folder is new and written by this copy alone, so nothing else races for the name.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// Makes a new name in the folder durable.
void SyncFolder(const QDir& dir)
{
    const int fd = ::open(QFile::encodeName(dir.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

ImportFileCopy::ImportFileCopy(const QString& sourcePath)
    : _sourcePath(sourcePath)
{
}

ImportFileCopy::~ImportFileCopy()
{
    if (!_committed)
        Discard();
    CloseSource();
}

bool ImportFileCopy::OpenSource()
{
    do {
        _sourceFd = ::open(QFile::encodeName(_sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    } while (_sourceFd < 0 && errno == EINTR);
    if (_sourceFd < 0) {
        _error = ErrnoText();
        return false;
    }
    struct stat info;
    if (::fstat(_sourceFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        _error = "not a regular file";
        CloseSource();
        return false;
    }
    ::posix_fadvise(_sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

QString ImportFileCopy::CandidateName(const QString& sourcePath, int number)
{
    const QFileInfo info(sourcePath);
    const QString base = info.baseName();
    const QString suffix = info.suffix();
    QString name = number > 0 ? QString("%1 (%2)").arg(base).arg(number) : base;
    if (!suffix.isEmpty())
        name += "." + suffix;
    return name;
}

QString ImportFileCopy::TemporaryName(const QString& targetName)
{
    return KTemporaryPrefix + targetName + KTemporarySuffix;
}

QString ImportFileCopy::FreeTargetPath(const QDir& dir, int* number) const
{
    for (; *number < KMaxNameNumber; ++*number) {
        const QString name = CandidateName(_sourcePath, *number);
        const QString path = dir.absoluteFilePath(name);
        if (!Exists(path) && !Exists(dir.absoluteFilePath(TemporaryName(name))))
            return path;
    }
    return QString();
}

bool ImportFileCopy::CreateTarget(const QDir& dir)
{
    _nameNumber = 0;
    while (true) {
        _targetPath = FreeTargetPath(dir, &_nameNumber);
        if (_targetPath.isEmpty()) {
            _error = "no free file name";
            return false;
        }
        _temporaryPath = dir.absoluteFilePath(TemporaryName(QFileInfo(_targetPath).fileName()));
        do {
            _targetFd = ::open(QFile::encodeName(_temporaryPath).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (_targetFd < 0 && errno == EINTR);
        if (_targetFd >= 0)
            return true;
        if (errno != EEXIST) {
            _error = ErrnoText();
            _temporaryPath.clear();
            return false;
        }
        ++_nameNumber;
    }
}

ImportFileCopy::ChunkResult ImportFileCopy::CopyChunk(std::vector<char>& buffer, qint64 chunkBytes, qint64* copied)
{
    *copied = 0;
    if (_kernelCopy) {
        // The kernel copies between the two files without passing the bytes through this
        // process. It is refused across file systems (a card to the library disk) and by some
        // file systems: then the read and write below take over for the rest of the file.
        ssize_t moved;
        do {
            moved = ::copy_file_range(_sourceFd, nullptr, _targetFd, nullptr, size_t(chunkBytes), 0);
        } while (moved < 0 && errno == EINTR);
        if (moved > 0) {
            *copied = moved;
            StartWriteback(moved);
            return ChunkCopied;
        }
        // 0 should mean the end of the file, but a few file systems answer 0 for files they
        // cannot copy this way; the read below tells the end for sure.
        _kernelCopy = false;
        if (moved < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
            && errno != EBADF && errno != EPERM && errno != ETXTBSY) {
            _error = ErrnoText();
            return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? WriteFailed : ReadFailed;
        }
    }

    if (buffer.size() < size_t(chunkBytes))
        buffer.resize(size_t(chunkBytes));
    ssize_t got;
    do {
        got = ::read(_sourceFd, buffer.data(), size_t(chunkBytes));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        _error = ErrnoText();
        return ReadFailed;
    }
    if (got == 0)
        return EndOfFile;
    qint64 written = 0;
    while (written < got) {
        const ssize_t put = ::write(_targetFd, buffer.data() + written, size_t(got - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            _error = put < 0 ? ErrnoText() : QString("nothing written");
            *copied = written;
            return WriteFailed;
        }
        written += put;
    }
    *copied = written;
    StartWriteback(written);
    return ChunkCopied;
}

void ImportFileCopy::StartWriteback(qint64 bytes)
{
    // The disk starts writing the step just copied while the next one is copied, instead of
    // all of the file's bytes waiting for the flush in Commit. Only the writing is started:
    // nothing waits here, and no write error is taken from the file here, so Commit's flush
    // still reports any error of these bytes.
    if (_startWriteback && ::sync_file_range(_targetFd, _written, bytes, SYNC_FILE_RANGE_WRITE) != 0) {
        // Not every file system takes the hint; the flush does the whole work then.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ESPIPE)
            LOG_WARNING("Could not start writing an import copy to the disk: " + ErrnoText());
        _startWriteback = false;
    }
    _written += bytes;
}

QString ImportFileCopy::Commit()
{
    CloseSource();
    if (_targetFd < 0)
        return QString();
    // The library writes the media's row once the copy is complete, so the copy reaches the
    // disk before it gets its name: even a crash of the machine never leaves a row that points
    // at a file whose bytes were still in memory. The chunks are not pushed to the disk one by
    // one as they are written: that holds the copy back, while this one flush runs beside the
    // copy of the next media.
    if (::fdatasync(_targetFd) != 0 && errno != EINVAL && errno != EROFS) {
        _error = ErrnoText();
        Discard();
        return QString();
    }
    // A failed close can mean that buffered data never reached the file.
    const int closed = ::close(_targetFd);
    _targetFd = -1;
    if (closed != 0 && errno != EINTR) {
        _error = ErrnoText();
        Discard();
        return QString();
    }
    const QDir dir = QFileInfo(_temporaryPath).dir();
    while (true) {
        if (RenameNoReplace(_temporaryPath, _targetPath)) {
            _committed = true;
            SyncFolder(dir);
            return _targetPath;
        }
        if (errno != EEXIST) {
            _error = ErrnoText();
            break;
        }
        ++_nameNumber;
        _targetPath = FreeTargetPath(dir, &_nameNumber);
        if (_targetPath.isEmpty()) {
            _error = "no free file name";
            break;
        }
    }
    Discard();
    return QString();
}

void ImportFileCopy::Discard()
{
    CloseSource();
    if (_targetFd >= 0) {
        ::close(_targetFd);
        _targetFd = -1;
    }
    if (!_temporaryPath.isEmpty() && !_committed) {
        ::unlink(QFile::encodeName(_temporaryPath).constData());
        _temporaryPath.clear();
    }
}

void ImportFileCopy::CloseSource()
{
    if (_sourceFd >= 0) {
        ::close(_sourceFd);
        _sourceFd = -1;
    }
}

} // namespace Varnesk
