#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QString>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace Varnesk {

// The process-wide set-up of the video libraries, done once by whoever needs them first,
// and the video helpers of the export pipeline.
class VideoUtils
{
public:
    // True when the given OpenGL version number (major x 100 + minor x 10) is 2.1 or later.
    static bool CheckOpenGLVersion(int version);

    static bool IsInitialized();
    // Sets FFmpeg up and prepares the FLUSH sentinel; runs once per process, callers on
    // other threads wait until it has finished.
    static void Initialize();

    // Makes a freshly created output stream's parameters those of an input stream, for
    // copying its packets unchanged. False when they cannot be copied or the stream is of
    // a kind that cannot be copied.
    static bool CloneStreamProperties(const AVStream* in, AVStream* out);

    // A plain cut of the record's range: the source's size and rate, no overlays. The paths
    // are in the 8-bit form QFile::encodeName gives. followStop false: Transcoder::Stop()
    // does not end this cut.
    static bool CutHighlight(const char* in, const char* out, const HlTranscodeAnalysisData& clip,
                             bool followStop = true);
    // Renders the record's range of in into out at the given size and rate (0: the
    // source's), with the record's overlays painted in unless cutOnly.
    static bool TranscodeHighlight(const QString& in, const QString& out, int width, int height, double fps,
                                   const HlTranscodeAnalysisData& clip, bool cutOnly, bool followStop = true);
};

// True when two codec contexts describe the same video or sound format.
bool CompareCodec(AVCodecContext* a, AVCodecContext* b);
// The first stream of ctx, in stream order, of the given codec; null when there is none.
AVStream* GetStream(AVFormatContext* ctx, AVCodecID id);

} // namespace Varnesk
