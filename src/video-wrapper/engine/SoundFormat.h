#pragma once

#include <cstdint>

namespace Varnesk {

// What the sound output plays: interleaved signed 16-bit little-endian samples at a rate and a
// number of channels. The decoders resample every movie's sound to it.
struct SoundFormat
{
    static constexpr int KSampleBytes = 2;

    int sampleRate = 0;
    int channels = 0;

    bool IsValid() const { return sampleRate > 0 && channels > 0; }
    int BytesPerFrame() const { return channels * KSampleBytes; }
    int BytesPerSecond() const { return BytesPerFrame() * sampleRate; }
    // The bytes of whole frames that play for the given microseconds.
    int BytesForDuration(int64_t us) const
    {
        return int(int64_t(sampleRate) * us / 1000000) * BytesPerFrame();
    }
    bool operator==(const SoundFormat& other) const
    {
        return sampleRate == other.sampleRate && channels == other.channels;
    }
    bool operator!=(const SoundFormat& other) const { return !(*this == other); }
};

} // namespace Varnesk
