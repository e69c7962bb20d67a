#include "VideoData.h"

#include <cstring>

VideoData::VideoData(bool zero)
{
    if (zero)
        std::memset(m_data, 0, sizeof(m_data));
}

QString VideoData::ModeName() const
{
    const void* end = std::memchr(m_data, 0, KSize);
    const int length = end ? int(static_cast<const uchar*>(end) - m_data) : int(KSize);
    return QString::fromLatin1(reinterpret_cast<const char*>(m_data), length);
}
