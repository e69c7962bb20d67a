/*
 * Decodes the name at the front of a fixed-size record, never reading past its end.
 */
#include "VideoData.h"

#include <cstring>

VideoData::VideoData(bool zero)
{
    // Otherwise the bytes stay indeterminate until filled through Data().
    if (zero)
        std::memset(_data, 0, sizeof(_data));
}

QString VideoData::ModeName() const
{
    const void* end = std::memchr(_data, 0, KSize);
    // A zeroed record gives length 0, an empty name.
    const int length = end ? int(static_cast<const uchar*>(end) - _data) : int(KSize);
    return QString::fromLatin1(reinterpret_cast<const char*>(_data), length);
}
