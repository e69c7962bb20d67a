#pragma once

#include <QString>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdint>

// The numbers and the number format that the export library's steps share.
namespace Varnesk::ExportShared {

// FFmpeg's microsecond time base: the unit of the steps' own times.
inline constexpr AVRational KMicroseconds{1, AV_TIME_BASE};
// The sample rate of every exported sound track.
inline constexpr int KSoundRate = 48000;
// A packet time further than this from where its stream stands is taken as broken.
inline constexpr int64_t KDtsErrorThresholdUs = int64_t(108000) * 1000000;

// A number in a filter description or a log line: six significant digits.
inline QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace Varnesk::ExportShared
