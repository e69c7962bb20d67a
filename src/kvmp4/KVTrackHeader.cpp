#include "KVTrackHeader.h"

#include "KVMoviHeader.h"
#include "Logger.h"

#include <QtEndian>

bool KVTrackHeader::SetData(const uchar* data, uint length)
{
    LOG_ASSERT(data);
    if (!data || length != KDataLength) {
        LOG_ERROR("Track header is not valid.");
        return false;
    }
    m_creationTime = qint64(qFromBigEndian<quint32>(data + 8)) - KMp4EpochOffset;
    m_modificationTime = qint64(qFromBigEndian<quint32>(data + 12)) - KMp4EpochOffset;
    m_trackId = qFromBigEndian<quint32>(data + 16);
    m_duration = qFromBigEndian<quint32>(data + 24);
    m_width = qFromBigEndian<quint16>(data + 80);
    m_height = qFromBigEndian<quint16>(data + 84);
    m_valid = true;
    return true;
}

bool KVTrackHeader::CheckValid() const
{
    if (!m_valid)
        LOG_ERROR("Not valid.");
    return m_valid;
}

qint64 KVTrackHeader::GetCreationTime() const
{
    return CheckValid() ? m_creationTime : 0;
}

qint64 KVTrackHeader::GetModificationTime() const
{
    return CheckValid() ? m_modificationTime : 0;
}

uint KVTrackHeader::GetTrackId() const
{
    return CheckValid() ? m_trackId : 0;
}

uint KVTrackHeader::GetDuration() const
{
    return CheckValid() ? m_duration : 0;
}

uint KVTrackHeader::GetWidth() const
{
    return CheckValid() ? m_width : 0;
}

uint KVTrackHeader::GetHeight() const
{
    return CheckValid() ? m_height : 0;
}
