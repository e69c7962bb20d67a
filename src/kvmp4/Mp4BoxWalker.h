#pragma once

#include <QtGlobal>

class QIODevice;

// Walks the boxes that lie one after another in a range of an MP4 file: the top level, or
// the children of one box. Every header is checked before its box is handed out: the box
// is at least a header long and ends inside the range, so a crafted size never wraps,
// loops or reaches past what it belongs to. Next leaves the file just after the header it
// read; the walk goes on from the box's end, whatever was read in between.
class Mp4BoxWalker
{
public:
    static constexpr quint32 KHeaderSize = 8;

    struct Box
    {
        quint64 start = 0;
        quint32 size = 0; // header included
        quint32 type = 0;
        quint64 End() const { return start + size; }
    };

    enum class Result
    {
        Ok,
        End,          // the range is used up
        Unreadable,   // fewer bytes than a header are left, or the file did not read
        TooSmall,     // the size is smaller than a header
        OutsideParent // the box ends past the range
    };

    Mp4BoxWalker(QIODevice& file, quint64 begin, quint64 end);

    // The walk over a box's children.
    Mp4BoxWalker Children(const Box& box) const;
    // Reads the next header into box (its start, size and type also for TooSmall and
    // OutsideParent). After a failure the walk stays where it is.
    Result Next(Box* box);
    quint64 RangeEnd() const { return _end; }

    // Reads one big-endian 32-bit word at the file's position.
    static bool ReadWord(QIODevice& file, quint32* value);

private:
    QIODevice* _file;
    quint64 _position;
    quint64 _end;
};
