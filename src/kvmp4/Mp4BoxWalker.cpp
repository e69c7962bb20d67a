#include "Mp4BoxWalker.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// The largest gap up to the next box that is read through instead of seeked over.
constexpr qint64 KReadThroughBytes = 4096;

} // namespace

Mp4BoxWalker::Mp4BoxWalker(QIODevice& file, quint64 begin, quint64 end)
    : _file(&file)
    , _position(begin)
    , _end(end)
{
}

Mp4BoxWalker Mp4BoxWalker::Children(const Box& box) const
{
    return Mp4BoxWalker(*_file, box.start + KHeaderSize, box.End());
}

bool Mp4BoxWalker::ReadWord(QIODevice& file, quint32* value)
{
    uchar bytes[4];
    if (file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    *value = qFromBigEndian<quint32>(bytes);
    return true;
}

Mp4BoxWalker::Result Mp4BoxWalker::Next(Box* box)
{
    box->start = _position;
    box->size = 0;
    box->type = 0;
    if (_position >= _end)
        return Result::End;
    if (_position + KHeaderSize > _end)
        return Result::Unreadable;
    // A seek is a system call even when it goes nowhere or stays inside the device's buffer:
    // often the file is already there, and the next box of a table-sized gap ahead is read
    // through (from the buffer, or with the read the seek would have needed anyway).
    const qint64 gap = qint64(_position) - _file->pos();
    if (gap > 0 && gap <= KReadThroughBytes) {
        char skipped[KReadThroughBytes];
        if (_file->read(skipped, gap) != gap)
            return Result::Unreadable;
    } else if (gap != 0 && !_file->seek(qint64(_position))) {
        return Result::Unreadable;
    }
    uchar header[KHeaderSize];
    if (_file->read(reinterpret_cast<char*>(header), KHeaderSize) != KHeaderSize)
        return Result::Unreadable;
    box->size = qFromBigEndian<quint32>(header);
    box->type = qFromBigEndian<quint32>(header + 4);
    if (box->size < KHeaderSize)
        return Result::TooSmall;
    if (box->End() > _end)
        return Result::OutsideParent;
    _position = box->End();
    return Result::Ok;
}
