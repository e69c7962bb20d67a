#pragma once

#include "private/FFmpegHolders.h"

#include <memory>

namespace Varnesk {

struct AudioDecoderSetup;

struct AudioDecoderSetupDeleter
{
    void operator()(AudioDecoderSetup* setup) const;
};
using AudioDecoderSetupPtr = std::unique_ptr<AudioDecoderSetup, AudioDecoderSetupDeleter>;

// The decoders of a movie prepared ahead of its engine, on a worker: the video codec opened,
// the sound's codec opened and its output format chosen (AudioDecoder::Prepare). What is left
// null the engine opens itself, on its own thread.
struct PreparedDecoders
{
    CodecContextPtr video;
    AudioDecoderSetupPtr audio;

    bool IsEmpty() const { return !video && !audio; }
};

} // namespace Varnesk
