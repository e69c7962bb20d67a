#pragma once

#include "private/FFmpegHolders.h"

struct AVCodecParameters;

namespace Varnesk {

// One encoded AAC frame of silence that decodes in a stream of the given parameters (its
// sample rate and channels): what a join puts where a clip's sound leaves a gap. Null, logged,
// when it cannot be made.
PacketPtr MakeSilentAacPacket(const AVCodecParameters* parameters);

} // namespace Varnesk
