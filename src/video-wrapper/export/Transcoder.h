#pragma once

#include "CamData.h"
#include "HlTranscodeAnalysisData.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>

extern "C" {
#include <libavutil/rational.h>
}

#include <atomic>
#include <cstdint>

struct AVAudioFifo;
struct AVBufferPool;
struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;
class QImage;

namespace KVSkinLib {
class Skin;
}

namespace Varnesk {

// Re-encodes one clip of a camera movie into a file of its own: H.264 picture and, when the
// source has AAC sound (or the clip is a story clip), AAC sound at 48000 Hz stereo. A plain
// cut keeps the source's size and rate; a story clip is scaled and re-timed to the export's
// common format. Exact to the picture at both ends: everything is encoded anew.
// Made on the stack of one thread and used once: Init, then Work.
class Transcoder
{
public:
    // One used input stream, with the time bookkeeping of its packets (microseconds).
    struct InStream
    {
        AVStream* rawStream = nullptr;
        const AVCodec* decodec = nullptr;
        AVCodecContext* decoder = nullptr;
        AVFrame* decodedFrame = nullptr;
        AVFrame* filteredFrame = nullptr;
        int64_t nextDts = 0;
        int64_t dts = 0;
        int64_t nextPts = 0;
        int64_t pts = 0;
        bool sawDts = false;
        AVDictionary* decoderOpts = nullptr;
    };

    // One output stream, video first, then sound.
    struct OutStream
    {
        int index = 0;
        int sourceIndex = -1; // in _inStreams; -1 for a silent sound track made here
        AVStream* stream = nullptr;
        InStream* source = nullptr;
        int64_t syncOpts = 0;     // pictures written, or the sample position, in the encoder's time base
        int64_t samplesSent = 0;  // samples handed to the sound encoder
        const AVCodec* encoder = nullptr;
        AVCodecContext* encoderContext = nullptr;
        AVFrame* audioFrame = nullptr;
        AVRational frameRate{0, 1};
        int resampleAudio = 0;
        int resampleSampleFmt = -1;
        int resampleChannels = 0;
        int resampleSampleRate = 0;
        float rematrixVolume = 1.0f;
        AVAudioFifo* fifo = nullptr;
        SwrContext* resampleCtxt = nullptr;
        AVFilterContext* sinkFilter = nullptr;
        AVFilterContext* sourceFilter = nullptr;
        AVFilterGraph* filterGraph = nullptr;
        AVDictionary* encoderOpts = nullptr;
        int pastRecordingTime = 0;
    };

    Transcoder();
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // Keeps the work and prepares the overlays; always true. followStop false: Stop() does
    // not end this transcoding.
    bool Init(QString in, QString out, int width, int height, double fps, HlTranscodeAnalysisData clip,
              bool cutOnly, bool followStop = true);
    // Runs the whole transcoding; true when it reached its end unstopped and the file was
    // written completely.
    bool Work();

    // The cancel flag of every transcoding in the process that follows it.
    static void Stop();
    static void Reset();

private:
    struct InFile
    {
        AVFormatContext* ctx = nullptr;
        int eofReached = 0;
        int64_t tsOffset = 0;
        int streamsNo = 0;
    };
    struct OutFile
    {
        AVFormatContext* ctx = nullptr;
        AVDictionary* options = nullptr;
        int firstStreamIndex = 0;
        int64_t recordingTime = 0;
        int64_t startTime = 0;
    };

    bool ProcessInput();
    bool CreateInputStreams(AVFormatContext* ctx);
    bool ProcessOutput();
    // The output stream of `type` fed by input stream `sourceIndex` (-1: silence made here),
    // once that input is H.264 video or AAC sound as the type asks.
    bool AddOutputStream(AVFormatContext* ctx, int type, int sourceIndex);
    OutStream* CreateOutputStream(AVFormatContext* ctx, int type);
    bool SetEncoder(OutStream* outStream);
    OutStream* CreateVideoStream(AVFormatContext* ctx);
    OutStream* CreateAudioStream(AVFormatContext* ctx);
    bool ConfigureTranscoding();
    int InitVideoFilters(InStream* input, OutStream* output);
    bool OpenInputStream(InStream* input);

    int ExecuteTranscoding();
    int ProcessPacket(InStream* stream, const AVPacket* packet);
    int TranscodeVideo(InStream* stream, AVPacket* packet);
    int TranscodeAudio(InStream* stream, AVPacket* packet);
    int DrainVideoFilter(InStream* stream, bool flush);
    bool ProcessVideo(AVFormatContext* muxer, OutStream* out, InStream* in, AVFrame* picture);
    bool ProcessAudio(AVFormatContext* muxer, OutStream* out, InStream* in, AVFrame* samples);
    bool EncodeAudioFrame(AVFormatContext* muxer, OutStream* out, AVFrame* samples);
    bool ReceivePackets(AVFormatContext* muxer, OutStream* out);
    bool WriteSilence(AVFormatContext* muxer, OutStream* out, int64_t untilSamples);
    bool WriteFrame(AVFormatContext* muxer, AVPacket* packet, OutStream* out);
    bool FlushEncoders();
    bool CheckMovieLength(OutStream* out);
    bool StopRequested() const;
    void ReportProgress(int step);
    void ReleaseAll();

    // Overlays painted into the pictures of a story clip.
    void MakeSkins();
    void SizeSkins();
    bool SkinFrame(InStream* stream, AVFrame* picture, AVCodecContext* encoder);
    AVFrame* PooledPicture(const AVFrame* picture);

    QString _inPath;
    QString _outPath;
    QVector<InStream> _inStreams;
    InFile _inFile;
    int _videoStreamIndex = -1;
    int _audioStreamIndex = -1;
    QVector<OutStream> _outStreams;
    OutFile _outFile;
    double _start = 0.0;
    double _end = 2147483647.0;
    double _dtsErrorThreshold = 108000.0;
    int _width = 0;
    int _height = 0;
    double _fps = 0.0;
    bool _cutOnly = false;
    bool _followStop = true;
    bool _writeFailed = false;
    SwsContext* _toRgbContext = nullptr;
    SwsContext* _fromRgbContext = nullptr;
    QImage* _image = nullptr;
    AVFrame* _rgbFrame = nullptr;
    // Buffers for painted pictures whose own buffer is shared (the decoder keeps it for
    // reference): the conversion back fills them whole, so nothing is copied into them first.
    AVBufferPool* _picturePool = nullptr;
    int _picturePoolSize = 0;
    AVFrame* _pooledPicture = nullptr;
    QVector<QSharedPointer<KVSkinLib::Skin>> _skins;
    KVSkinLib::RenderData _renderData;
    bool _paintingFailed = false;
    HlTranscodeAnalysisData _clip;
    double _lastProgressPercent = 0.0;
    int _progressSent = 0;
    int _progressTotal = 0;
    QObject* _progressObserver = nullptr;

    static std::atomic<bool> _stop;
};

} // namespace Varnesk
