#pragma once

#include <QByteArray>
#include <QIODevice>

// A file read at its own positions through its descriptor (pread: a seek costs nothing), with
// a stretch of it that may be held in memory: a read that lies wholly inside the stretch is
// served from memory, any other goes to the file itself, so the answers are those of the file.
// Held from the bytes read in one request, it spares a walk over many small boxes a system
// call per box. WriteAt writes to the file and keeps the held copy in step. Not thread-safe,
// as the file it stands for.
class Mp4MemoryWindow : public QIODevice
{
public:
    // fd: open, outlives the window; fileSize: the file's size when it was opened.
    Mp4MemoryWindow(int fd, quint64 fileSize);

    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(_fileSize); }

    // Largest stretch HoldBox holds (a camera's moov is tens of kilobytes).
    static constexpr quint32 KHoldLimit = 16 * 1024 * 1024;

    // Reads `size` bytes at `position` of the file, retrying interrupted and short reads:
    // the bytes read (fewer at the file's end), or -1 when the first read failed.
    static qint64 ReadAt(int fd, quint64 position, char* data, qint64 size);

    // bytes: those of the file from begin on. Drop: every read goes to the file again.
    void Hold(quint64 begin, QByteArray bytes);
    // Holds the `size` bytes from `start` (a box, header included, or the file's head), read
    // in one request; false, holding nothing new, beyond KHoldLimit or when they cannot all
    // be read.
    bool HoldBox(quint64 start, quint32 size);
    void Drop();
    // The held stretch (empty when none) and the file position of its first byte. WriteAt
    // changes its own bytes: a copy of Bytes() taken before keeps what it held.
    const QByteArray& Bytes() const { return _bytes; }
    quint64 Begin() const { return _begin; }
    // Writes all the bytes at position, or false; the held copy follows what was written.
    bool WriteAt(quint64 position, const uchar* data, quint64 length);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void Update(quint64 position, const uchar* data, quint64 length);

    int _fd;
    quint64 _fileSize;
    quint64 _begin = 0;
    QByteArray _bytes;
};
