#pragma once

#include "CamData.h"
#include "HlTranscodeAnalysisData.h"
#include "private/ExportStreams.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <memory>
#include <vector>

struct AVBufferPool;
struct AVFilterContext;

namespace KVSkinLib {
class Skin;
}

namespace Varnesk {

class GaugePainter;

// Re-encodes one clip of a camera movie into a file of its own: H.264 picture and, when the
// source has AAC sound (or the clip is a story clip), AAC sound at 48000 Hz stereo. A plain
// cut keeps the source's size and rate; a story clip is scaled and re-timed to the export's
// common format. Exact to the picture at both ends: everything is encoded anew. The clip's
// export control stops it early and receives its progress.
// Made on the stack of one thread and used once: Init, then Work.
// The input side (reading, time bookkeeping, the end) lives in Transcoder.cpp, the picture
// path and the overlays in private/TranscoderPictures.cpp, the sound path and the writing
// of packets in private/TranscoderSound.cpp.
class Transcoder
{
public:
    Transcoder();
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // Keeps the work and prepares the overlays; always true.
    bool Init(QString in, QString out, int width, int height, double fps, HlTranscodeAnalysisData clip,
              bool cutOnly);
    // Runs the whole transcoding; true when it reached its end unstopped and the file was
    // written completely. A read error of the source fails it.
    bool Work();

private:
    struct BufferPoolFreer
    {
        void operator()(AVBufferPool* pool) const;
    };
    using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFreer>;

    // An output stream with what this transcoder keeps beside it: the picture's filter graph,
    // or the sound's resampler and sample queue.
    struct Output : OutStream
    {
        InStream* source = nullptr; // null for a silent sound track made here
        int64_t samplesSent = 0;    // samples handed to the sound encoder
        AVRational frameRate{0, 1};
        int resampleSampleFmt = -1;
        int resampleChannels = 0;
        int resampleSampleRate = 0;
        float rematrixVolume = 1.0f;
        // The sound ends with the clip's last picture: no sample at or past this one.
        int64_t sampleLimit = INT64_MAX;
        bool soundStarted = false; // the first samples went in, placed against the pictures
        AudioFifoPtr fifo;
        ResamplerPtr resampler;
        FilterGraphPtr filterGraph;
        AVFilterContext* sourceFilter = nullptr; // owned by the graph
        AVFilterContext* sinkFilter = nullptr;   // owned by the graph
        bool pastRecordingTime = false;
    };

    // Input side.
    bool ProcessInput();
    bool CreateInputStreams(AVFormatContext* ctx);
    bool OpenInputStream(InStream* input);
    InStream* StreamOf(int streamIndex);
    bool ExecuteTranscoding();
    int ProcessPacket(InStream* stream, const AVPacket* packet);
    bool StopRequested() const;
    void ReportProgress(int step);
    bool ReachedClipEnd() const;

    // Output set-up.
    bool ProcessOutput();
    // The output stream of `type` fed by input stream `sourceIndex` (-1: silence made here),
    // once that input is H.264 video or AAC sound as the type asks.
    bool AddOutputStream(AVFormatContext* ctx, int type, int sourceIndex);
    Output* CreateOutputStream(AVFormatContext* ctx, int type);
    bool ConfigureTranscoding();
    void ConfigureVideoEncoder(Output& out);
    bool ConfigureAudioEncoder(Output& out);

    // Picture path.
    int InitVideoFilters(InStream* input, Output* output);
    int TranscodeVideo(InStream* stream, AVPacket* packet);
    int DrainVideoFilter(InStream* stream);
    bool ProcessVideo(Output* out, InStream* in, AVFrame* picture);
    bool CheckMovieLength(Output* out);
    void MakeSkins();
    void SizeSkins();
    bool SkinFrame(AVFrame* picture);
    AVFrame* PooledPicture(const AVFrame* picture);

    // Sound path and writing.
    int TranscodeAudio(InStream* stream, AVPacket* packet);
    bool ProcessAudio(Output* out, InStream* in, AVFrame* samples);
    bool EncodeAudioFrame(Output* out, AVFrame* silence);
    bool WriteSilence(Output* out, int64_t untilSamples);
    bool PlaceFirstSamples(Output* out, int64_t position);
    bool FinishSound(Output* out, int64_t untilSamples);
    bool ReceivePackets(Output* out);
    bool WriteFrame(AVPacket* packet, Output* out);
    bool FlushEncoders();

    QString _inPath;
    QString _outPath;
    // The files first: the streams that point into them go before them.
    InFile _inFile;
    OutFile _outFile;
    std::vector<InStream> _inStreams;
    std::vector<Output> _outStreams;
    int _videoStreamIndex = -1;
    int _audioStreamIndex = -1;
    double _start = 0.0;
    double _end = 2147483647.0;
    int _width = 0;
    int _height = 0;
    double _fps = 0.0;
    bool _cutOnly = false;
    bool _writeFailed = false;
    // Where the source's packets end, in microseconds from the clip's start.
    int64_t _sourceEnd = INT64_MIN;

    // Overlays painted into the pictures of a story clip, made at the first picture.
    std::unique_ptr<GaugePainter> _gaugePainter;
    // Buffers for painted pictures whose own buffer is shared (the decoder keeps it for
    // reference): the picture is copied into one before it is painted. Buffers still held by
    // someone return to the pool, which goes with the last of them.
    BufferPoolPtr _picturePool;
    int _picturePoolSize = 0;
    FramePtr _pooledPicture;
    QVector<QSharedPointer<KVSkinLib::Skin>> _skins;
    KVSkinLib::RenderData _renderData;
    bool _paintingFailed = false;
    // The clip has overlays but no sensor data to draw them from.
    bool _overlaysUnreadable = false;

    HlTranscodeAnalysisData _clip;
    double _lastProgressPercent = 0.0;
    int _progressSent = 0;
    int _progressTotal = 0;
};

} // namespace Varnesk
