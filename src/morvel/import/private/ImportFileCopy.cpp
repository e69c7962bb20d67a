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
    : m_sourcePath(sourcePath)
{
}

ImportFileCopy::~ImportFileCopy()
{
    if (!m_committed)
        Discard();
    CloseSource();
}

bool ImportFileCopy::OpenSource()
{
    do {
        m_sourceFd = ::open(QFile::encodeName(m_sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    } while (m_sourceFd < 0 && errno == EINTR);
    if (m_sourceFd < 0) {
        m_error = ErrnoText();
        return false;
    }
    struct stat info;
    if (::fstat(m_sourceFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = "not a regular file";
        CloseSource();
        return false;
    }
    ::posix_fadvise(m_sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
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
        const QString name = CandidateName(m_sourcePath, *number);
        const QString path = dir.absoluteFilePath(name);
        if (!Exists(path) && !Exists(dir.absoluteFilePath(TemporaryName(name))))
            return path;
    }
    return QString();
}

bool ImportFileCopy::CreateTarget(const QDir& dir)
{
    m_nameNumber = 0;
    while (true) {
        m_targetPath = FreeTargetPath(dir, &m_nameNumber);
        if (m_targetPath.isEmpty()) {
            m_error = "no free file name";
            return false;
        }
        m_temporaryPath = dir.absoluteFilePath(TemporaryName(QFileInfo(m_targetPath).fileName()));
        do {
            m_targetFd = ::open(QFile::encodeName(m_temporaryPath).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (m_targetFd < 0 && errno == EINTR);
        if (m_targetFd >= 0)
            return true;
        if (errno != EEXIST) {
            m_error = ErrnoText();
            m_temporaryPath.clear();
            return false;
        }
        ++m_nameNumber;
    }
}

ImportFileCopy::ChunkResult ImportFileCopy::CopyChunk(std::vector<char>& buffer, qint64 chunkBytes, qint64* copied)
{
    *copied = 0;
    if (m_kernelCopy) {
        // The kernel copies between the two files without passing the bytes through this
        // process. It is refused across file systems (a card to the library disk) and by some
        // file systems: then the read and write below take over for the rest of the file.
        ssize_t moved;
        do {
            moved = ::copy_file_range(m_sourceFd, nullptr, m_targetFd, nullptr, size_t(chunkBytes), 0);
        } while (moved < 0 && errno == EINTR);
        if (moved > 0) {
            *copied = moved;
            StartWriteback(moved);
            return ChunkCopied;
        }
        // 0 should mean the end of the file, but a few file systems answer 0 for files they
        // cannot copy this way; the read below tells the end for sure.
        m_kernelCopy = false;
        if (moved < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
            && errno != EBADF && errno != EPERM && errno != ETXTBSY) {
            m_error = ErrnoText();
            return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? WriteFailed : ReadFailed;
        }
    }

    if (buffer.size() < size_t(chunkBytes))
        buffer.resize(size_t(chunkBytes));
    ssize_t got;
    do {
        got = ::read(m_sourceFd, buffer.data(), size_t(chunkBytes));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        m_error = ErrnoText();
        return ReadFailed;
    }
    if (got == 0)
        return EndOfFile;
    qint64 written = 0;
    while (written < got) {
        const ssize_t put = ::write(m_targetFd, buffer.data() + written, size_t(got - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_error = put < 0 ? ErrnoText() : QString("nothing written");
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
    if (m_startWriteback && ::sync_file_range(m_targetFd, m_written, bytes, SYNC_FILE_RANGE_WRITE) != 0) {
        // Not every file system takes the hint; the flush does the whole work then.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ESPIPE)
            LOG_WARNING("Could not start writing an import copy to the disk: " + ErrnoText());
        m_startWriteback = false;
    }
    m_written += bytes;
}

QString ImportFileCopy::Commit()
{
    CloseSource();
    if (m_targetFd < 0)
        return QString();
    // The library writes the media's row once the copy is complete, so the copy reaches the
    // disk before it gets its name: even a crash of the machine never leaves a row that points
    // at a file whose bytes were still in memory. The chunks are not pushed to the disk one by
    // one as they are written: that holds the copy back, while this one flush runs beside the
    // copy of the next media.
    if (::fdatasync(m_targetFd) != 0 && errno != EINVAL && errno != EROFS) {
        m_error = ErrnoText();
        Discard();
        return QString();
    }
    // A failed close can mean that buffered data never reached the file.
    const int closed = ::close(m_targetFd);
    m_targetFd = -1;
    if (closed != 0 && errno != EINTR) {
        m_error = ErrnoText();
        Discard();
        return QString();
    }
    const QDir dir = QFileInfo(m_temporaryPath).dir();
    while (true) {
        if (RenameNoReplace(m_temporaryPath, m_targetPath)) {
            m_committed = true;
            SyncFolder(dir);
            return m_targetPath;
        }
        if (errno != EEXIST) {
            m_error = ErrnoText();
            break;
        }
        ++m_nameNumber;
        m_targetPath = FreeTargetPath(dir, &m_nameNumber);
        if (m_targetPath.isEmpty()) {
            m_error = "no free file name";
            break;
        }
    }
    Discard();
    return QString();
}

void ImportFileCopy::Discard()
{
    CloseSource();
    if (m_targetFd >= 0) {
        ::close(m_targetFd);
        m_targetFd = -1;
    }
    if (!m_temporaryPath.isEmpty() && !m_committed) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
    }
}

void ImportFileCopy::CloseSource()
{
    if (m_sourceFd >= 0) {
        ::close(m_sourceFd);
        m_sourceFd = -1;
    }
}

} // namespace Varnesk
