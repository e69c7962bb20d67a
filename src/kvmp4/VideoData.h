#pragma once

#include <QString>
#include <QtGlobal>

// The camera's video data record (payload of the KVVD atom). Only the leading video
// mode name is interpreted; the rest is carried as it is.
class VideoData
{
public:
    static constexpr uint KSize = 2176;

    explicit VideoData(bool zero = true);

    const uchar* Data() const { return _data; }
    uchar* Data() { return _data; }
    // The NUL-terminated ASCII mode name at the start of the record ("normal",
    // "slow_motion", ...); a name without terminator ends with the record.
    QString ModeName() const;

private:
    uchar _data[KSize];
};
