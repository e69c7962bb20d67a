/*
 * Serves QIODevice reads from a held stretch of the file when it covers the whole request, and
 * from the descriptor otherwise. HoldBox fills the stretch through ReadAt and Hold, and readData
 * looks in it at the device's current position. WriteAt bypasses the device interface and patches
 * the stretch through Update once the file has taken all the bytes.
 */
#include "Mp4MemoryWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

Mp4MemoryWindow::Mp4MemoryWindow(int fd, quint64 fileSize)
    : _fd(fd)
    , _fileSize(fileSize)
{
    // Unbuffered: a buffer would read ahead into the media data and copy the bytes once more.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void Mp4MemoryWindow::Hold(quint64 begin, QByteArray bytes)
{
    _begin = begin;
    _bytes = std::move(bytes);
}

bool Mp4MemoryWindow::HoldBox(quint64 start, quint32 size)
{
    // Checked before the allocation; it also keeps the size within QByteArray's int.
    if (size > KHoldLimit)
        return false;
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (ReadAt(_fd, start, bytes.data(), qint64(size)) != qint64(size))
        return false;
    Hold(start, std::move(bytes));
    return true;
}

qint64 Mp4MemoryWindow::ReadAt(int fd, quint64 position, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size_t(size - done), off_t(position + quint64(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read outrank a later error: 4096 read before a failure returns 4096, which
        // HoldBox rejects as short.
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void Mp4MemoryWindow::Drop()
{
    _begin = 0;
    _bytes.clear();
}

void Mp4MemoryWindow::Update(quint64 position, const uchar* data, quint64 length)
{
    // Only the overlap is copied: with 100 to 200 held, 20 bytes written at 190 put 10 bytes at
    // offset 90. With nothing held, end equals _begin and the copy is skipped.
    const quint64 end = _begin + quint64(_bytes.size());
    const quint64 from = std::max(position, _begin);
    const quint64 to = std::min(position + length, end);
    if (from < to)
        std::memcpy(_bytes.data() + (from - _begin), data + (from - position), to - from);
}

bool Mp4MemoryWindow::WriteAt(quint64 position, const uchar* data, quint64 length)
{
    for (quint64 done = 0; done < length;) {
        const ssize_t wrote = ::pwrite(_fd, data + done, size_t(length - done), off_t(position + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += quint64(wrote);
    }
    Update(position, data, length);
    _fileSize = std::max(_fileSize, position + length);
    return true;
}

qint64 Mp4MemoryWindow::readData(char* data, qint64 maxSize)
{
    const qint64 position = pos();
    if (position < 0 || maxSize < 0)
        return -1;
    if (quint64(position) >= _begin && quint64(position) + quint64(maxSize) <= _begin + quint64(_bytes.size())) {
        std::memcpy(data, _bytes.constData() + (quint64(position) - _begin), size_t(maxSize));
        return maxSize;
    }
    return ReadAt(_fd, quint64(position), data, maxSize);
}

// The device is opened read-only, so writing goes through WriteAt instead.
qint64 Mp4MemoryWindow::writeData(const char*, qint64)
{
    return -1;
}
