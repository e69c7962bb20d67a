#pragma once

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

namespace KVSkinLib {
struct CamDataStats;
}

namespace Varnesk {

// The export steps are defined in export/, which holds their record and control; this
// header names them only, so that the library's root does not depend on the export.
class ExportControl;
struct HlTranscodeAnalysisData;

// The state of a silent sound track being written; frees its encoder and frame.
struct AudioStream
{
    AudioStream() = default;
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    int64_t nextPts = 0;   // time stamp of the next frame, in samples
    AVFrame* frame = nullptr; // filled with silence again and again
    double ptsLimit = 0;   // the picture's length in samples: no frame starts at or after it
    int samplesCount = 0;  // samples handed to the encoder
};

// The process-wide set-up of the video libraries (done by the engine's InitializeFFmpeg) and
// the steps of the export pipeline, each defined in a file of its own in export/.
class VideoUtils
{
public:
    // True when the given OpenGL version number (major x 100 + minor x 10) is 2.1 or later.
    static bool CheckOpenGLVersion(int version);

    static bool IsInitialized();
    // Sets FFmpeg up and prepares the FLUSH sentinel (InitializeFFmpeg); runs once per
    // process, callers on other threads wait until it has finished.
    static void Initialize();

    // Makes a freshly created output stream's parameters those of an input stream, for
    // copying its packets unchanged. False when they cannot be copied or the stream is of
    // a kind that cannot be copied.
    static bool CloneStreamProperties(const AVStream* in, AVStream* out);

    // Probes every clip's source, picks the common size and rate of a story's clips (the
    // group of alike clips that lasts longest) and prepares the sensor data of the clips with
    // overlays. False on the first clip that cannot be probed or has no valid range, or when
    // the control asks to stop. Reports at most `steps` to the control's progress receiver.
    static bool AnalyzeHighlights4Transcoding(KVSkinLib::CamDataStats& stats, QList<HlTranscodeAnalysisData>& clips,
                                              int& width, int& height, double& fps, const ExportControl* control,
                                              int steps);

    // Copies the H.264 picture of in (its stream 0) into out with a silent AAC track (mono,
    // 48000 Hz) as long as the picture. False when in cannot be read to its end or out
    // cannot be written whole, or once the control asks to stop.
    static bool AddSilentAudio(const QString& in, const QString& out, const ExportControl* control = nullptr);
    static bool InitAudio(const AVCodec* encoder, AudioStream* st);
    // Encodes the next frame of silence and writes what comes out; false when the track
    // has reached its limit or on an error (*failed tells which).
    static bool WriteAudioFrame(AVFormatContext* out, AudioStream* st, bool* failed = nullptr);
    static AVFrame* GenerateSilentAudioFrame(AudioStream* st, bool* failed = nullptr);

    // A plain cut of the record's range: the source's size and rate, no overlays. The paths
    // are in the 8-bit form QFile::encodeName gives. The record's control stops it.
    static bool CutHighlight(const char* in, const char* out, const HlTranscodeAnalysisData& clip);
    // How CopyHighlight ended.
    enum class HighlightCopy
    {
        Copied,        // out holds the clip
        NeedsEncoding, // the source is not one the copy takes; what is at out is to be written over
        Failed,        // a read or write failed, the source ended early, or it was stopped
    };
    // The record's range of in, cut into out without re-encoding: the source's coded
    // pictures and sound from the key picture before the start on, behind an edit list that
    // starts the shown movie at the start. Takes a source with H.264 picture (not reordered)
    // and AAC sound or none; others are NeedsEncoding, for CutHighlight. Exact to the picture
    // at both ends; the record's control stops it.
    static HighlightCopy CopyHighlight(const QString& in, const QString& out, const HlTranscodeAnalysisData& clip);
    // Renders the record's range of in into out at the given size and rate (0: the
    // source's), with the record's overlays painted in unless cutOnly. The record's control
    // stops it and receives its progress.
    static bool TranscodeHighlight(const QString& in, const QString& out, int width, int height, double fps,
                                   const HlTranscodeAnalysisData& clip, bool cutOnly);

    // Joins the clip files (each record's outputPath: H.264 picture and AAC sound) one after
    // the other into outPath (QFile::encodeName bytes) by copying their packets, each clip
    // starting where the longer stream of the one before ended; then, with a music path,
    // mixes the music into its sound. True when outPath holds the whole movie; on failure
    // nothing is left at outPath; a clip that cannot be read to its end fails it.
    // deletePieces removes the clip files after a join. Reports progress to the control's
    // receiver, at most steps in all; when the control asks to stop, the join stops at its
    // next packet and fails.
    static bool ConcatHighlights(const QList<HlTranscodeAnalysisData>& pieces, const char* outPath, QString musicPath,
                                 bool deletePieces, const ExportControl* control, int steps);
    // Writes out: the picture of video copied and its sound mixed with music (repeated as
    // often as needed, cut where the movie's sound ends). True on success; a failed or
    // stopped mix may leave a partial out, which the caller removes.
    static bool AddMusicToVideo(const QString& video, const QString& music, const QString& out,
                                const ExportControl* control = nullptr);
};

// True when two codec contexts describe the same video or sound format.
bool CompareCodec(AVCodecContext* a, AVCodecContext* b);
// The first stream of ctx, in stream order, of the given codec; null when there is none.
AVStream* GetStream(AVFormatContext* ctx, AVCodecID id);

} // namespace Varnesk
