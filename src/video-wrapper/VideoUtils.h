#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace Varnesk {

// The process-wide set-up of the video libraries and the stream helpers the
// readers and the export share. The steps of the export pipeline are in the
// same namespace, declared by the export library's ExportSteps.h.
namespace VideoUtils {

// True when the given OpenGL version number (major x 100 + minor x 10) is 2.1
// or later.
bool CheckOpenGLVersion(int version);

bool IsInitialized();
// Sets FFmpeg up and prepares the FLUSH sentinel (InitializeFFmpeg); runs once
// per process, callers on other threads wait until it has finished.
void Initialize();

// Makes a freshly created output stream's parameters those of an input stream,
// for copying its packets unchanged. False when they cannot be copied or the
// stream is of a kind that cannot be copied.
bool CloneStreamProperties(const AVStream *in, AVStream *out);

} // namespace VideoUtils

// True when two codec contexts describe the same video or sound format.
bool CompareCodec(AVCodecContext *a, AVCodecContext *b);
// The first stream of ctx, in stream order, of the given codec; null when there
// is none.
AVStream *GetStream(AVFormatContext *ctx, AVCodecID id);

} // namespace Varnesk
