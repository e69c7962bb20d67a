/*
 * Wraps the FFmpeg set-up and gives helpers that copy a stream's description to an output stream,
 * compare two codec contexts and find a stream by codec. They keep no state here and take no
 * ownership: the contexts and streams passed in stay the caller's.
 */
#include "VideoUtils.h"

#include "FFmpegSetup.h"
#include "Logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace Varnesk {

bool VideoUtils::IsInitialized()
{
    return IsFFmpegInitialized();
}

void VideoUtils::Initialize()
{
    InitializeFFmpeg();
}

namespace {
// OpenGL 2.1, the version the video surfaces are written for.
constexpr int KRequiredOpenGLVersion = 210;
} // namespace

bool VideoUtils::CheckOpenGLVersion(int version)
{
    // The minor version counts too: 200 (2.0) fails, 210 and 300 pass.
    return version >= KRequiredOpenGLVersion;
}

bool VideoUtils::CloneStreamProperties(const AVStream* in, AVStream* out)
{
    if (!in || !out || !in->codecpar || !out->codecpar)
        return false;
    const int result = avcodec_parameters_copy(out->codecpar, in->codecpar);
    if (result < 0) {
        LOG_ERROR(QString("CloneStreamProperties: avcodec_parameters_copy failed, err: %1").arg(result));
        return false;
    }
    // The muxer chooses its own tag.
    out->codecpar->codec_tag = 0;
    out->disposition = in->disposition;
    // Only a hint to the muxer, which may settle on another time base when the header is written;
    // packet times have to be rescaled to that one.
    out->time_base = in->time_base;

    switch (in->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        // True only when the parameters just copied carry no ratio. The input stream's own ratio,
        // say 4:3, then goes to both the parameters and the stream; 0:1 means unknown.
        if (out->codecpar->sample_aspect_ratio.num == 0) {
            AVRational ratio{0, 1};
            if (in->sample_aspect_ratio.num != 0)
                ratio = in->sample_aspect_ratio;
            else if (in->codecpar->sample_aspect_ratio.num != 0)
                ratio = in->codecpar->sample_aspect_ratio;
            out->codecpar->sample_aspect_ratio = ratio;
            out->sample_aspect_ratio = ratio;
        }
        out->avg_frame_rate = in->avg_frame_rate;
        return true;
    }
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
        return true;
    // The output's parameters have been overwritten by now, so a stream refused here is not as it
    // was before the call.
    default:
        return false;
    }
}

bool CompareCodec(AVCodecContext* a, AVCodecContext* b)
{
    if (!a || !b)
        return false;
    if (a->bits_per_raw_sample != b->bits_per_raw_sample || a->chroma_sample_location != b->chroma_sample_location
        || a->codec_id != b->codec_id || a->codec_type != b->codec_type || a->field_order != b->field_order
        || a->ticks_per_frame != b->ticks_per_frame || a->time_base.den != b->time_base.den
        || a->time_base.num != b->time_base.num || a->extradata_size != b->extradata_size)
        return false;
    switch (a->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // av_cmp_q compares by value, so ratios of 4:3 and 8:6 match, while the time bases above
        // must agree term by term: 1/25 and 2/50 differ.
        return a->pix_fmt == b->pix_fmt && a->width == b->width && a->height == b->height
               && a->has_b_frames == b->has_b_frames
               && av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) == 0;
    case AVMEDIA_TYPE_AUDIO:
        return av_channel_layout_compare(&a->ch_layout, &b->ch_layout) == 0 && a->sample_rate == b->sample_rate
               && a->ch_layout.nb_channels == b->ch_layout.nb_channels && a->frame_size == b->frame_size
               && a->audio_service_type == b->audio_service_type && a->block_align == b->block_align;
    default:
        // Other kinds never match, not even a subtitle context compared with itself.
        return false;
    }
}

AVStream* GetStream(AVFormatContext* ctx, AVCodecID id)
{
    if (!ctx)
        return nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar && ctx->streams[i]->codecpar->codec_id == id)
            return ctx->streams[i];
    }
    return nullptr;
}

} // namespace Varnesk
