#pragma once

#include "private/ExportStreams.h"
#include "private/MixEncoder.h"

#include <QString>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <memory>
#include <vector>

struct AVFilterContext;
struct AVFilterInOut;

namespace Varnesk {

class ExportControl;

// Mixes a music file into the sound of a finished movie: the picture is copied packet by
// packet, the movie's sound and the music (repeated from its start as often as needed, cut
// where the movie's sound ends) are mixed by one filter graph and encoded anew as AAC. A read
// error of the movie fails the mix; the control stops it between two steps.
// Made on the stack of one thread and used once: Init, then ApplyFilter.
// Set-up and the input and output files live in AudioFilter.cpp, the filter graph in
// private/AudioFilterGraph.cpp, the mixing loop in private/AudioFilterLoop.cpp; the mixed sound
// is encoded on a thread of its own (private/MixEncoder.cpp) while the loop goes on.
class AudioFilter
{
public:
    AudioFilter(const QString& video, const QString& music, const QString& out,
                const ExportControl* control = nullptr);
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
    struct InFilter;
    struct OutFilter;
    struct FilterInOutFreer
    {
        void operator()(AVFilterInOut* inOut) const;
    };
    using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFreer>;

    // A stream of the movie with what the mix keeps beside it (times in microseconds).
    struct MixInStream : InStream
    {
        MixInStream() = default;
        ~MixInStream();
        MixInStream(const MixInStream&) = delete;
        MixInStream& operator=(const MixInStream&) = delete;

        const AVCodec* codec = nullptr;
        int decodingNeeded = 0; // consumers of decoded frames: graph inputs and encoded outputs
        int64_t filterInRescaleDeltaLast = AV_NOPTS_VALUE;
        bool sawFirstTs = false;
        int resampleSampleFmt = -1;
        int resampleSampleRate = 0;
        int resampleChannels = 0;
        AVChannelLayout resampleChannelLayout{};
        std::vector<InFilter*> filters; // the graph inputs it feeds
        bool decoderDrained = false;
    };

    // A stream of the output: the copied picture or the mixed sound.
    struct MixOutStream : OutStream
    {
        int encodingNeeded = 0;
        int64_t lastMuxDts = AV_NOPTS_VALUE;
        int64_t expectedPts = AV_NOPTS_VALUE;
        int64_t expectedDts = AV_NOPTS_VALUE;
        OutFilter* filter = nullptr;
        bool encodingDone = false; // nothing more is encoded or copied
        bool writingDone = false;  // nothing more is written
        bool Finished() const { return encodingDone || writingDone; }
        bool unavailable = false;
        bool streamCopy = false;
        std::unique_ptr<MixEncoder> encoderThread; // the mixed sound's; ends before the encoder goes
    };

    struct InFilter
    {
        AVFilterContext* filter = nullptr; // the buffer source, owned by the graph
        MixInStream* inStream = nullptr;
    };

    struct OutFilter
    {
        AVFilterContext* filter = nullptr; // the buffer sink, owned by the graph
        MixOutStream* outStream = nullptr;
        FilterInOutPtr outTmp;             // the graph's open output until a stream takes it
        QString name;
    };

    // Input.
    bool InitInput();
    bool AddInputStreams(AVFormatContext* ctx);
    int InitInputStream(MixInStream* ist);

    // Filter graph.
    int ConfigureFiltergraph();
    int InitInputFilter(AVFilterInOut* in);
    int ConfigureInputFilter(InFilter* ifilter, AVFilterInOut* in);
    int ConfigureOutputFilter(OutFilter* ofilter, AVFilterInOut* out);
    int AddTrimFilter(int64_t start, AVFilterContext** last, int* padIndex);
    bool FeedsGraph(const MixInStream* ist) const;

    // Output and set-up.
    bool InitOutput();
    MixOutStream* CreateOutputStream(AVMediaType type, int sourceIndex);
    int InitOutputFilter(OutFilter* filter);
    int InitTranscoding();
    bool ConfigureAudioEncoder(MixOutStream* ost);

    // The mixing loop, and the encoder's rest at its end.
    int DoTranscode();
    int FlushEncoders();
    MixOutStream* GetNextOutputStream();
    bool ShouldContinueTranscoding() const;
    void ResetEagain();
    int TranscodeFromFilter(MixInStream** best);
    int ProcessInput();
    int DrainInput();
    int ProcessPacket(MixInStream* ist, const AVPacket* pkt);
    int CopyPacket(MixInStream* ist, MixOutStream* ost, const AVPacket* pkt);
    int DecodeAudioPacket(MixInStream* ist, const AVPacket* pkt, int* gotOutput);
    // Times a decoded frame of the movie's sound and hands it to the graph.
    int TakeDecodedFrame(MixInStream* ist, AVFrame* frame);
    int PushFrame(MixInStream* ist, AVFrame* frame);
    int ProcessFilteredFrames();
    int EncodeAudioFrame(MixOutStream* ost, AVFrame* frame);
    // Writes what the encoder thread has encoded so far; with `last`, all it still has.
    int WriteEncodedPackets(MixOutStream* ost, bool last);
    int WriteFrame(AVPacket* pkt, MixOutStream* ost);

    const ExportControl* _control; // not owned; may be null
    QString _videoPath;
    QString _musicPath;
    QString _outputPath;
    // The files first: the streams and the graph that point into them go before them.
    InFile _inFile;
    bool _inEagain = false;
    PacketPtr _readPacket; // every packet read from the movie, in turn
    PacketPtr _copyPacket; // every copied packet on its way to the muxer, in turn
    OutFile _outFile;
    std::vector<std::unique_ptr<MixInStream>> _inStreams; // one per stream of the movie, in its order
    std::vector<std::unique_ptr<MixOutStream>> _outStreams;
    QString _graphText;
    FilterGraphPtr _graph;
    std::vector<std::unique_ptr<InFilter>> _graphInputs;
    std::vector<std::unique_ptr<OutFilter>> _graphOutputs;
    bool _writeFailed = false;
};

} // namespace Varnesk
