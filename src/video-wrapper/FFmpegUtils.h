#pragma once

#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

struct AVPacket;

namespace Varnesk {

// The frame rate reported for a stream the movie does not have.
extern const AVRational NegativeQ;

// One-time set-up of the FFmpeg libraries; only VideoUtils::Initialize calls it.
void InitFFMPEG();

// The text of an FFmpeg error code (falls back to the C library's text).
QString FFMPEGErrorToString(int code);

// The process-wide FLUSH sentinel pushed through the packet queues. A packet is the
// sentinel when its data pointer equals the sentinel's; it is never freed or changed.
AVPacket* getFlushPacket();

} // namespace Varnesk
