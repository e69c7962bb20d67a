#pragma once

#include <QString>
#include <QVector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFilterInOut;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

struct FilterGraph;
struct InFilter;
struct OutFilter;

// One stream of an input file. Times in microseconds.
struct InStream
{
    int fileIndex = 0;
    AVStream* stream = nullptr;
    int decodingNeeded = 0; // consumers of decoded frames: graph inputs and encoded outputs
    AVCodecContext* decCtxt = nullptr;
    const AVCodec* decoder = nullptr;
    AVFrame* decodedFrame = nullptr;
    AVFrame* filterFrame = nullptr;
    int64_t nextDts = AV_NOPTS_VALUE;
    int64_t dts = 0;
    int64_t nextPts = AV_NOPTS_VALUE;
    int64_t pts = 0;
    int64_t filterInRescaleDeltaLast = AV_NOPTS_VALUE;
    int sawFirstTs = 0;
    AVDictionary* decoderOpts = nullptr;
    int resampleSampleFmt = -1;
    int resampleSampleRate = 0;
    int resampleChannels = 0;
    AVChannelLayout resampleChannelLayout{};
    QVector<InFilter*>* filters = nullptr; // the graph inputs it feeds; the list is owned
    bool decoderDrained = false;
};

struct InFile
{
    AVFormatContext* ctx = nullptr;
    int eofReached = 0;
    int eagain = 0;
    int firstStreamIndex = 0;
    int64_t tsOffset = 0;
    int64_t startTime = 0;
    int64_t recordingTime = INT64_MAX;
    int streamCount = 0;
};

struct OutFile
{
    AVFormatContext* ctx = nullptr;
    int firstStreamIndex = 0;
    int64_t recordingTime = INT64_MAX;
    int64_t startTime = AV_NOPTS_VALUE;
};

struct OutStream
{
    int fileIndex = 0;
    int index = 0;
    int sourceIndex = -1;
    AVStream* stream = nullptr;
    int encodingNeeded = 0;
    int64_t syncOpts = 0;
    int64_t lastMuxDts = AV_NOPTS_VALUE;
    int64_t expectedPts = AV_NOPTS_VALUE;
    int64_t expectedDts = AV_NOPTS_VALUE;
    AVCodecContext* encCtxt = nullptr;
    const AVCodec* encoder = nullptr;
    AVFrame* filteredFrame = nullptr;
    OutFilter* filter = nullptr;
    AVDictionary* encoderOpts = nullptr;
    int finished = 0; // 1: nothing more encoded or copied; 2: nothing more written
    int unavailable = 0;
    int streamCopy = 0;
};

struct InFilter
{
    AVFilterContext* filter = nullptr; // the buffer source
    InStream* inStream = nullptr;
    FilterGraph* graph = nullptr;
};

struct OutFilter
{
    AVFilterContext* filter = nullptr; // the buffer sink
    OutStream* outStream = nullptr;
    FilterGraph* graph = nullptr;
    AVFilterInOut* outTmp = nullptr;
    QString name;
};

struct FilterGraph
{
    int index = 0;
    QString graphDesc;
    AVFilterGraph* graph = nullptr;
    QVector<InFilter*> inputs;
    QVector<OutFilter*> outputs;
};

// One entry of the output stream map: an input stream, or a graph output by its label.
struct StreamInfo
{
    int fileIndex = 0;
    int streamIndex = 0;
    QString label;
};

// Mixes a music file into the sound of a finished movie: the picture is copied packet by
// packet, the movie's sound and the music (repeated from its start as often as needed, cut
// where the movie's sound ends) are mixed by one filter graph and encoded anew as AAC.
// Made on the stack of one thread and used once: Init, then ApplyFilter.
class AudioFilter
{
public:
    AudioFilter(const QString& video, const QString& music, const QString& out);
    ~AudioFilter();
    AudioFilter(const AudioFilter&) = delete;
    AudioFilter& operator=(const AudioFilter&) = delete;

    // Opens the movie, parses the mixing graph and creates the output file; true on success.
    bool Init();
    // Runs the whole mix; 0 when the output file was written completely, negative otherwise.
    int ApplyFilter();

    // The mixing graph for a music file, its path escaped for the graph syntax.
    static QString GraphText(const QString& musicPath);

private:
    int InitInput(const char* path);
    bool AddInputStreams(AVFormatContext* ctx);

    int CreateFilterComplex(const QString& text);
    int ConfigureFiltergraph(FilterGraph* fg);
    int InitInputFilter(FilterGraph* fg, AVFilterInOut* in);
    int ConfigureInputFilter(FilterGraph* fg, InFilter* ifilter, AVFilterInOut* in);
    int ConfigureInputAudioFilter(FilterGraph* fg, InFilter* ifilter, AVFilterInOut* in);
    int ConfigureOutputFilter(FilterGraph* fg, OutFilter* ofilter, AVFilterInOut* out);
    int ConfigureOutputAudioFilter(FilterGraph* fg, OutFilter* ofilter, AVFilterInOut* out);
    int AddTrimFilter(int64_t start, int64_t duration, AVFilterContext** last, int* padIndex, const char* name);
    int IsInStreamInFilterGraph(FilterGraph* fg, InStream* ist);

    int InitOutput(const char* path);
    OutStream* CreateOutputStream(AVFormatContext* ctx, AVMediaType type, int sourceIndex);
    OutStream* CreateVideoStream(AVFormatContext* ctx, int sourceIndex);
    OutStream* CreateAudioStream(AVFormatContext* ctx, int sourceIndex);
    int InitOutputFilter(OutFilter* filter, AVFormatContext* ctx);
    int InitTranscoding();
    int InitInputStream(int index);

    int DoTranscode();
    OutStream* GetNextOutputStream();
    int ShouldContinueTranscoding();
    void ResetEagain();
    int TranscodeFromFilter(FilterGraph* fg, InStream** best);
    int ProcessInput(int fileIndex);
    int ProcessPacket(InStream* ist, const AVPacket* pkt);
    int ShouldProcessPacket(InStream* ist, OutStream* ost);
    int CopyPacket(InStream* ist, OutStream* ost, const AVPacket* pkt);
    int DecodeAudioPacket(InStream* ist, const AVPacket* pkt, int* gotOutput);
    int PushFrame(InStream* ist, AVFrame* frame);
    int ProcessFilteredFrames();
    int EncodeAudioFrame(AVFormatContext* ctx, OutStream* ost, AVFrame* frame);
    int ReceivePackets(AVFormatContext* ctx, OutStream* ost);
    int CheckVideoLength(OutStream* ost);
    void CloseOutputStream(OutStream* ost);
    void CloseOutputStreams(OutStream* ost, int flagsThis, int flagsOthers);
    int WriteFrame(AVFormatContext* ctx, AVPacket* pkt, OutStream* ost);
    int FlushEncoders();

    QVector<InStream*> inStreams;
    QVector<InFile*> inFiles;
    QVector<OutFile*> outFiles;
    QVector<OutStream*> outStreams;
    QVector<FilterGraph*> filterGraphs;
    QString videoPath;
    QString musicPath;
    QString outputPath;
    bool writeFailed = false;
};
