#include "VideoUtils.h"

#include "FFmpegUtils.h"
#include "Logger.h"
#include "Transcoder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <atomic>
#include <mutex>

namespace Varnesk {

QObject* HlTranscodeAnalysisData::progressObserver = nullptr;

namespace {

std::once_flag sInitOnce;
std::atomic<bool> sInitialized{false};

char sFlushText[] = "FLUSH";

// The export record travels through queued invocations by its plain name.
[[maybe_unused]] const int sRecordType = qRegisterMetaType<HlTranscodeAnalysisData>("HlTranscodeAnalysisData");

void PrepareFlushPacket()
{
    AVPacket* packet = getFlushPacket();
    *packet = AVPacket{};
    packet->pts = AV_NOPTS_VALUE;
    packet->dts = AV_NOPTS_VALUE;
    packet->pos = -1;
    packet->data = reinterpret_cast<uint8_t*>(sFlushText);
    packet->size = 0;
}

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

bool VideoUtils::IsInitialized()
{
    return sInitialized.load();
}

void VideoUtils::Initialize()
{
    std::call_once(sInitOnce, [] {
        InitFFMPEG();
        PrepareFlushPacket();
        sInitialized.store(true);
    });
}

namespace {
// OpenGL 2.1, the version the video surfaces are written for.
constexpr int KRequiredOpenGLVersion = 210;
} // namespace

bool VideoUtils::CheckOpenGLVersion(int version)
{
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
    out->time_base = in->time_base;

    switch (in->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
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
        return a->pix_fmt == b->pix_fmt && a->width == b->width && a->height == b->height
               && a->has_b_frames == b->has_b_frames
               && av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) == 0;
    case AVMEDIA_TYPE_AUDIO:
        return av_channel_layout_compare(&a->ch_layout, &b->ch_layout) == 0 && a->sample_rate == b->sample_rate
               && a->ch_layout.nb_channels == b->ch_layout.nb_channels && a->frame_size == b->frame_size
               && a->audio_service_type == b->audio_service_type && a->block_align == b->block_align;
    default:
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

bool VideoUtils::TranscodeHighlight(const QString& in, const QString& out, int width, int height, double fps,
                                    const HlTranscodeAnalysisData& clip, bool cutOnly, bool followStop)
{
    LOG_TRACE(QString("TranscodeHighlight: in %1,  out %2, w: %3, h: %4, fps: %5, start: %6, end: %7, "
                      "start original: %8, end original: %9, duration: %10")
                  .arg(in, out)
                  .arg(width)
                  .arg(height)
                  .arg(Number(fps), Number(clip.start), Number(clip.end), Number(clip.startOriginal),
                       Number(clip.endOriginal), Number(clip.end - clip.start)));
    Transcoder transcoder;
    transcoder.Init(in, out, width, height, fps, clip, cutOnly, followStop);
    return transcoder.Work();
}

bool VideoUtils::CutHighlight(const char* in, const char* out, const HlTranscodeAnalysisData& clip,
                              bool followStop)
{
    const QString inPath = QFile::decodeName(in ? in : "");
    const QString outPath = QFile::decodeName(out ? out : "");
    LOG_TRACE(QString("CutHighlight: video %1, HL %2, dur=%3").arg(inPath, outPath, Number(clip.end - clip.start)));
    const bool result = TranscodeHighlight(inPath, outPath, 0, 0, 0.0, clip, true, followStop);
    LOG_TRACE(QString("CutHighlight %1").arg(result ? "succeeded" : "failed"));
    return result;
}

} // namespace Varnesk
