#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace Varnesk {

// Owning holders for FFmpeg objects: every exit path frees what was made.

struct FormatContextCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

inline PacketPtr MakePacket()
{
    return PacketPtr(av_packet_alloc());
}

inline FramePtr MakeFrame()
{
    return FramePtr(av_frame_alloc());
}

// A context for `codec` filled from a stream's parameters, its packets' times in `timeBase`;
// null when the parameters cannot be copied.
inline CodecContextPtr MakeCodecContext(const AVCodec* codec, const AVCodecParameters* parameters,
                                        AVRational timeBase)
{
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0)
        return nullptr;
    context->pkt_timebase = timeBase;
    return context;
}

// A decoder context filled from the stream's parameters; null when the codec is unknown or
// the parameters cannot be copied.
inline CodecContextPtr MakeCodecContext(const AVStream* stream)
{
    if (!stream || !stream->codecpar)
        return nullptr;
    return MakeCodecContext(avcodec_find_decoder(stream->codecpar->codec_id), stream->codecpar, stream->time_base);
}

// Opens a playback decoder made by MakeCodecContext (or alike) for `codec`: the error
// concealment and defaults the players decode with, `threads` threads (0: as many as the
// codec likes). False when the codec does not open.
inline bool OpenPlaybackDecoder(AVCodecContext* context, const AVCodec* codec, int threads = 0)
{
    context->workaround_bugs = FF_BUG_AUTODETECT;
    context->idct_algo = FF_IDCT_AUTO;
    context->skip_loop_filter = AVDISCARD_DEFAULT;
    context->skip_idct = AVDISCARD_DEFAULT;
    context->skip_frame = AVDISCARD_DEFAULT;
    context->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    AVDictionary* options = nullptr;
    if (threads > 0)
        av_dict_set_int(&options, "threads", threads, 0);
    else
        av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    return opened >= 0;
}

} // namespace Varnesk
