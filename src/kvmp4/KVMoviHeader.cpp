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
    m_creationTime = qint64(qFromBigEndian<quint32>(data + 8)) - KMp4EpochOffset;
    m_modificationTime = qint64(qFromBigEndian<quint32>(data + 12)) - KMp4EpochOffset;
    m_timeScale = qFromBigEndian<quint32>(data + 16);
    m_duration = qFromBigEndian<quint32>(data + 20);
    m_rate = qFromBigEndian<quint16>(data + 24);
    m_volume = data[28];
    m_nextTrackId = qFromBigEndian<quint32>(data + 100);
    m_valid = true;
    return true;
}

bool KVMoviHeader::CheckValid() const
{
    if (!m_valid)
        LOG_ERROR("Not valid.");
    return m_valid;
}

qint64 KVMoviHeader::GetCreationTime() const
{
    return CheckValid() ? m_creationTime : 0;
}

qint64 KVMoviHeader::GetModificationTime() const
{
    return CheckValid() ? m_modificationTime : 0;
}

uint KVMoviHeader::GetTimeScale() const
{
    return CheckValid() ? m_timeScale : 0;
}

uint KVMoviHeader::GetDurationTimeUnits() const
{
    return CheckValid() ? m_duration : 0;
}

uint KVMoviHeader::GetDuration() const
{
    if (!CheckValid())
        return 0;
    if (m_timeScale == 0) {
        LOG_ERROR("Time Scale is not valid.");
        return 0;
    }
    // Single precision on purpose: callers compare against durations computed this way.
    const float ms = float(m_duration) / float(m_timeScale) * 1000.0f;
    return uint(ms);
}

uint KVMoviHeader::GetNextTrackId() const
{
    return CheckValid() ? m_nextTrackId : 0;
}

ushort KVMoviHeader::GetVolume() const
{
    return CheckValid() ? m_volume : 0;
}

uint KVMoviHeader::GetRate() const
{
    return CheckValid() ? m_rate : 0;
}
