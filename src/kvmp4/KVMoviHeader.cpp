/*
 * Decodes the big-endian fields of an mvhd box in one go, then serves them through getters that
 * log an error and return 0 until a decode has succeeded.
 */
#include "KVMoviHeader.h"

#include "Logger.h"

#include <QtEndian>

bool KVMoviHeader::SetData(const uchar* data, uint length)
{
    const uchar* buffer = data;
    LOG_ASSERT(buffer);
    if (!buffer || length != KDataLength) {
        LOG_ERROR("Movie header is not valid.");
        return false;
    }
    // Offsets count from the box type, so the creation time follows the type and version words at
    // 8. The subtraction is done in signed 64 bits, so a stored 0 gives -2082844800 rather than
    // wrapping.
    _creationTime = qint64(qFromBigEndian<quint32>(data + 8)) - KMp4EpochOffset;
    _modificationTime = qint64(qFromBigEndian<quint32>(data + 12)) - KMp4EpochOffset;
    _timeScale = qFromBigEndian<quint32>(data + 16);
    _duration = qFromBigEndian<quint32>(data + 20);
    _rate = qFromBigEndian<quint16>(data + 24);
    _volume = data[28];
    _nextTrackId = qFromBigEndian<quint32>(data + 100);
    _valid = true;
    return true;
}

bool KVMoviHeader::CheckValid() const
{
    if (!_valid)
        LOG_ERROR("Not valid.");
    return _valid;
}

qint64 KVMoviHeader::GetCreationTime() const
{
    return CheckValid() ? _creationTime : 0;
}

qint64 KVMoviHeader::GetModificationTime() const
{
    return CheckValid() ? _modificationTime : 0;
}

uint KVMoviHeader::GetTimeScale() const
{
    return CheckValid() ? _timeScale : 0;
}

uint KVMoviHeader::GetDurationTimeUnits() const
{
    return CheckValid() ? _duration : 0;
}

uint KVMoviHeader::GetDuration() const
{
    if (!CheckValid())
        return 0;
    if (_timeScale == 0) {
        LOG_ERROR("Time Scale is not valid.");
        return 0;
    }
    // Single precision on purpose: callers compare against durations computed this way.
    const float ms = float(_duration) / float(_timeScale) * 1000.0f;
    // The fraction of a millisecond is cut off, not rounded; 90000 units at 30000 per second give
    // 3000.
    return uint(ms);
}

uint KVMoviHeader::GetNextTrackId() const
{
    return CheckValid() ? _nextTrackId : 0;
}

ushort KVMoviHeader::GetVolume() const
{
    return CheckValid() ? _volume : 0;
}

uint KVMoviHeader::GetRate() const
{
    return CheckValid() ? _rate : 0;
}
