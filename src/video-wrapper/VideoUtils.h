#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QList>
#include <QString>

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVFormatContext;
struct AVStream;

namespace Varnesk {

// The state of a silent sound track being written.
struct AudioStream
{
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    int64_t nextPts = 0;   // time stamp of the next frame, in samples
    AVFrame* frame = nullptr; // filled with silence again and again
    double ptsLimit = 0;   // the picture's length in samples: no frame starts at or after it
    int samplesCount = 0;  // samples handed to the encoder
};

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

    // Probes every clip's source, picks the common size and rate of a story's clips (the
    // group of alike clips that lasts longest) and prepares the sensor data of the clips with
    // overlays. False on the first clip that cannot be probed or has no valid range.
    static bool AnalyzeHighlights4Transcoding(KVSkinLib::CamDataStats& stats, QList<HlTranscodeAnalysisData>& clips,
                                              int& width, int& height, double& fps, QObject* progressObserver,
                                              int steps);

    // Copies the H.264 picture of in (its stream 0) into out with a silent AAC track (mono,
    // 48000 Hz) as long as the picture.
    static bool AddSilentAudio(const QString& in, const QString& out);
    static bool InitAudio(const AVCodec* encoder, AudioStream* st);
    // Encodes the next frame of silence and writes what comes out; false when the track
    // has reached its limit or on an error (*failed tells which).
    static bool WriteAudioFrame(AVFormatContext* out, AudioStream* st, bool* failed = nullptr);
    static AVFrame* GenerateSilentAudioFrame(AudioStream* st, bool* failed = nullptr);

    // A plain cut of the record's range: the source's size and rate, no overlays. The paths
    // are in the 8-bit form QFile::encodeName gives. followStop false: Transcoder::Stop()
    // does not end this cut.
    static bool CutHighlight(const char* in, const char* out, const HlTranscodeAnalysisData& clip,
                             bool followStop = true);
    // Renders the record's range of in into out at the given size and rate (0: the
    // source's), with the record's overlays painted in unless cutOnly.
    static bool TranscodeHighlight(const QString& in, const QString& out, int width, int height, double fps,
                                   const HlTranscodeAnalysisData& clip, bool cutOnly, bool followStop = true);

    // Joins the clip files (each record's outputPath: H.264 picture and AAC sound) one after
    // the other into outPath (QFile::encodeName bytes) by copying their packets, each clip
    // starting where the longer stream of the one before ended; then, with a music path,
    // mixes the music into its sound. True when outPath holds the whole movie; on failure
    // nothing is left at outPath. deletePieces removes the clip files after a join. Reports
    // progress to the observer's IncrementJoinProgress(int), at most steps in all. Not
    // interrupted by Transcoder::Stop().
    static bool ConcatHighlights(const QList<HlTranscodeAnalysisData>& pieces, const char* outPath, QString musicPath,
                                 bool deletePieces, QObject* progressObserver, int steps);
    // Writes out: the picture of video copied and its sound mixed with music (repeated as
    // often as needed, cut where the movie's sound ends). True on success; a failed mix may
    // leave a partial out, which the caller removes.
    static bool AddMusicToVideo(const QString& video, const QString& music, const QString& out);
};

// True when two codec contexts describe the same video or sound format.
bool CompareCodec(AVCodecContext* a, AVCodecContext* b);
// The first stream of ctx, in stream order, of the given codec; null when there is none.
AVStream* GetStream(AVFormatContext* ctx, AVCodecID id);

} // namespace Varnesk
