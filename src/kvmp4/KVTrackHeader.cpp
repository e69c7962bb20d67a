/*
 * Decodes the big-endian fields of a track header once and hands them out later. Until SetData has
 * succeeded, the value getters log an error and return 0.
 */
#include "KVTrackHeader.h"

#include "KVMoviHeader.h"
#include "Logger.h"

#include <QtEndian>

bool KVTrackHeader::SetData(const uchar* data, uint length)
{
    LOG_ASSERT(data);
    // The exact length covers the fixed offsets below. A refused call leaves earlier values as
    // they were.
    if (!data || length != KDataLength) {
        LOG_ERROR("Track header is not valid.");
        return false;
    }
    // Widened before the subtraction, so a time before 1970 turns negative instead of wrapping.
    _creationTime = qint64(qFromBigEndian<quint32>(data + 8)) - KMp4EpochOffset;
    _modificationTime = qint64(qFromBigEndian<quint32>(data + 12)) - KMp4EpochOffset;
    _trackId = qFromBigEndian<quint32>(data + 16);
    _duration = qFromBigEndian<quint32>(data + 24);
    // Reads the upper two of four bytes: 0x07800000 gives 1920.
    _width = qFromBigEndian<quint16>(data + 80);
    _height = qFromBigEndian<quint16>(data + 84);
    _valid = true;
    return true;
}

bool KVTrackHeader::CheckValid() const
{
    if (!_valid)
        LOG_ERROR("Not valid.");
    return _valid;
}

qint64 KVTrackHeader::GetCreationTime() const
{
    return CheckValid() ? _creationTime : 0;
}

qint64 KVTrackHeader::GetModificationTime() const
{
    return CheckValid() ? _modificationTime : 0;
}

uint KVTrackHeader::GetTrackId() const
{
    return CheckValid() ? _trackId : 0;
}

uint KVTrackHeader::GetDuration() const
{
    return CheckValid() ? _duration : 0;
}

uint KVTrackHeader::GetWidth() const
{
    return CheckValid() ? _width : 0;
}

uint KVTrackHeader::GetHeight() const
{
    return CheckValid() ? _height : 0;
}
