#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace Varnesk {

// A soundtrack decoded whole: interleaved 16-bit stereo frames at SoundtrackMixer::KRate.
struct SoundtrackPcm
{
    std::vector<int16_t> samples;
    int64_t Frames() const { return int64_t(samples.size() / 2); }
};

// Adds a story's soundtrack to the sound of the clip that plays. The clip's sound decoder
// hands it every chunk it gives the output, with the movie time of the chunk's first frame;
// the story player says where the playing clip lies on the story's timeline. The soundtrack
// frame under each clip frame is the one of its story time (SoundtrackMix), so it follows
// the pictures through seeks, pauses, cuts and edits to the frame, and is silent where the
// clip gives the output no sound. (A clip without sound of its own gives it silence to carry
// the soundtrack: AudioDecoder::OpenSilence.)
//
// Threads: Decode on any thread; SetPcm and Place on the GUI thread; MixInto on the clip's
// sound decoder thread; the rest on any thread.
class SoundtrackMixer
{
public:
    static constexpr int KRate = 48000;
    static constexpr int KChannels = 2;

    // Reads the whole file with FFmpeg (local files only) and converts it to the mixer's
    // format; null with the reason in error when it has no sound that can be decoded.
    static std::shared_ptr<const SoundtrackPcm> Decode(const QString& path, QString* error);

    // The soundtrack mixed from now on; null: none.
    void SetPcm(std::shared_ptr<const SoundtrackPcm> pcm);
    bool HasPcm() const;
    // The clip that plays: its movie time plus shift is the story time; the soundtrack goes
    // under it scaled by gain (0: not heard).
    void Place(double shiftSeconds, double gain);

    // Adds the soundtrack to `frames` interleaved frames of that format, channel count and
    // rate, the first at movie time moviePts.
    void MixInto(uint8_t* data, int frames, AVSampleFormat format, int channels, int rate, double moviePts);

    // Where the playing clip lies (story time less movie time) and the soundtrack's gain under
    // it; the soundtrack's length in frames at KRate (0: none read).
    double Shift() const;
    double Gain() const;
    int64_t Frames() const;

    // The soundtrack frame (at KRate) under the last frame mixed in, -1 before any; and that
    // frame's story time.
    int64_t LastMixedFrame() const { return _lastFrame.load(std::memory_order_acquire); }
    double LastMixedStorySeconds() const { return _lastStorySeconds.load(std::memory_order_acquire); }

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const SoundtrackPcm> _pcm; // guarded by _mutex
    double _shift = 0.0;                       // guarded by _mutex
    double _gain = 0.0;                        // guarded by _mutex
    std::atomic<int64_t> _lastFrame{-1};
    std::atomic<double> _lastStorySeconds{-1.0};
    std::vector<float> _scratch;               // decoder thread
};

} // namespace Varnesk
