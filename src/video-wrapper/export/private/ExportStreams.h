#pragma once

#include "private/FFmpegHolders.h"

#include <QString>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <functional>
#include <memory>

struct AVAudioFifo;
struct AVDictionary;
struct AVFilterGraph;
struct SwrContext;

namespace Varnesk {

class ExportControl;

// The input and output layer the export steps share: owning holders for what the engine's
// holders do not cover, one input file read the same way everywhere (only the end of the file
// ends it, a read error fails the step), and one output file finished the same way (trailer,
// the file's own error, close).

struct FilterGraphFreer
{
    void operator()(AVFilterGraph* graph) const;
};
struct AudioFifoFreer
{
    void operator()(AVAudioFifo* fifo) const;
};
struct ResamplerFreer
{
    void operator()(SwrContext* context) const;
};
// Closes the file an output context writes, then frees the context.
struct OutputContextCloser
{
    void operator()(AVFormatContext* context) const;
};

using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextCloser>;

// Option set handed to an FFmpeg open call, freed with its holder.
struct Dictionary
{
    Dictionary() = default;
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    Dictionary(Dictionary&& other) noexcept : options(other.options) { other.options = nullptr; }
    Dictionary& operator=(Dictionary&& other) noexcept;
    AVDictionary* options = nullptr;
};

// "err: <text> (code: <n>)" for an FFmpeg result.
QString ErrorText(int code);

// One input stream of an export step and the time bookkeeping of its packets (microseconds).
struct InStream
{
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    FramePtr decodedFrame;
    FramePtr filterFrame;
    int64_t nextDts = AV_NOPTS_VALUE;
    int64_t dts = 0;
    int64_t nextPts = AV_NOPTS_VALUE;
    int64_t pts = 0;
    bool sawDts = false;
};

// How many of the decoder's frames one DecodePacket call hands out.
enum class DecodedFrames
{
    All,   // every frame the decoder has for now
    First, // the first one; the decoder keeps the rest for the next call (a drain goes a frame a call)
};

// What DecodePacket returns once the decoder has given out its last frame after the end.
constexpr int KDecoderDrained = 1;

// Sends `packet` (null: the end of the input) to the stream's decoder and hands the frames the
// decoder then gives to `take`, unreferencing each afterwards; failures are logged under `who`.
// 0 once the decoder has nothing more for now (or the one frame asked for was taken),
// KDecoderDrained once it has nothing more at all; the decoder's error, or -1 when `take` fails.
int DecodePacket(InStream* stream, const AVPacket* packet, const char* who,
                 const std::function<bool(AVFrame* frame)>& take, DecodedFrames frames = DecodedFrames::All);

// Hands each packet the encoder has ready to `give`, unreferencing it afterwards (`give` may
// move its data away). 0 once the encoder has nothing more for now or has ended; the
// encoder's error (logged under `who`), or -1 when `give` fails.
int ReceivePackets(AVCodecContext* encoder, const char* who, const std::function<bool(AVPacket* packet)>& give);

// One output stream of an export step.
struct OutStream
{
    int index = 0;        // in the output file
    int sourceIndex = -1; // the input stream it is made from; -1 for none
    AVStream* stream = nullptr;
    const AVCodec* encoder = nullptr;
    CodecContextPtr encoderContext;
    Dictionary encoderOptions;
    FramePtr frame;       // the frame handed to the encoder, made once
    int64_t syncOpts = 0; // where the stream stands, in the encoder's time base
};

enum class ReadResult
{
    Packet, // a packet was read
    Again,  // nothing yet, try again
    End,    // the end of the file
    Failed, // a read error: the file cannot be read to its end
};

// Gives an export step's file the export's interrupt callback: once the control asks to stop,
// FFmpeg gives up at its next check inside an open, a probe, a read or a write of the file
// (AVERROR_EXIT) instead of going on with a device that answers late. Nothing without a control.
void SetInterrupt(AVFormatContext* context, const ExportControl* control);

// The movie an export step reads.
struct InFile
{
    // Opens `path` as an MP4 on a local disk (file protocol only) and reads its stream
    // information; false, logged under `who` with the file's name, when either fails. The open,
    // the probe and every later read stop when `control` asks to stop.
    bool Open(const QString& path, const char* who, const ExportControl* control);

    // Reads the next packet. Only the end of the file ends the input; a failed read is
    // logged under `who` with the file's name and never taken for the end. While nothing is
    // there yet it waits a moment and tries again, until the control asks to stop (Again).
    ReadResult Read(AVPacket* packet, const char* who, const ExportControl* control);
    // The same without waiting: Again at once when nothing is there yet.
    ReadResult ReadOnce(AVPacket* packet, const char* who);

    // Moves the packet's times by tsOffset and forgets a time that jumps further than
    // `thresholdUs` from where `in` stands (a broken or wrapped time stamp); with
    // dropBehindPts also a decode time behind the stream's last presented one.
    void PrepareTimes(AVPacket* packet, const InStream& in, int64_t thresholdUs, bool dropBehindPts) const;

    FormatContextPtr ctx;
    QString path;
    bool eofReached = false;
    int64_t tsOffset = 0; // added to every packet time, microseconds
    // The export's control given to Open: told of an open or a read that fails.
    const ExportControl* control = nullptr;
};

// The file an export step writes. A write that fails (the disk is full, the device is gone)
// is told to the export's control with the file's error when the file is finished or dropped.
struct OutFile
{
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Makes the output context for `path` (its format from the name); false, logged, when it
    // cannot be made. Its writes stop when `control` asks to stop.
    bool Create(const QString& path, const char* who, const ExportControl* control);
    // Opens the file itself for writing (file protocol only).
    bool OpenFile(const char* who);
    // Hands `packet` to the muxer as a packet of `out`; the muxer takes its data and leaves it
    // empty. 0, or the muxer's error (logged under `who` with the file's name).
    int Write(AVPacket* packet, const OutStream& out, const char* who);
    // Flushes the interleaving queue, writes the trailer, checks the file's own error and
    // closes it: true only when all of it worked.
    bool Finish(const char* who);

    OutputContextPtr ctx;
    QString path;
    int64_t recordingTime = INT64_MAX; // microseconds
    int64_t startTime = 0;             // microseconds
    // The export's control given to Create.
    const ExportControl* control = nullptr;
};

} // namespace Varnesk
