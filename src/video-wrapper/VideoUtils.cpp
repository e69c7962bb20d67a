#include "VideoUtils.h"

#include "ActionData.h"
#include "AudioFilter.h"
#include "FFmpegUtils.h"
#include "FileUtils.h"
#include "Logger.h"
#include "Transcoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QMap>
#include <QMetaObject>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include <cstdio>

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

namespace {

// Opens a movie the way every export step does: MP4 demuxer, file protocol only, the path
// in the bytes QFile uses.
int OpenMovie(AVFormatContext** ctx, const QString& path)
{
    return OpenMp4Input(ctx, FfmpegFileName(path).constData());
}

struct VideoFormat
{
    int width = 0;
    int height = 0;
    double fps = 0;
    double duration = 0;
};

} // namespace

bool VideoUtils::AnalyzeHighlights4Transcoding(KVSkinLib::CamDataStats& stats, QList<HlTranscodeAnalysisData>& clips,
                                               int& width, int& height, double& fps, QObject* progressObserver,
                                               int steps)
{
    if (clips.isEmpty()) {
        LOG_TRACE("AnalyzeHighlights4Transcoding: bailing out, no highlights found!");
        return false;
    }
    Initialize();
    width = height = std::numeric_limits<int>::min();
    fps = -9223372036854775808.0;

    QMap<QString, int> probed; // source path -> index of the record that was probed
    bool anyOverlays = false;
    double total = 0;
    int reported = 0;
    const int n = clips.size();
    for (int k = 0; k < n; ++k) {
        HlTranscodeAnalysisData& clip = clips[k];
        if (!std::isfinite(clip.start) || !std::isfinite(clip.end) || clip.start < 0 || clip.end <= clip.start) {
            LOG_ERROR(QString("AnalyzeHighlights4Transcoding: invalid range of %1, start: %2, end: %3")
                          .arg(clip.sourcePath, Number(clip.start), Number(clip.end)));
            return false;
        }
        anyOverlays = anyOverlays || !clip.overlays.isEmpty();
        if (probed.contains(clip.sourcePath)) {
            const HlTranscodeAnalysisData& cached = clips[probed.value(clip.sourcePath)];
            clip.width = cached.width;
            clip.height = cached.height;
            clip.fps = cached.fps;
        } else {
            AVFormatContext* ctx = nullptr;
            int result = OpenMovie(&ctx, clip.sourcePath);
            if (result < 0) {
                LOG_ERROR(QString("AnalyzeHighlights4Transcoding: could not open file %1, err: %2 (err. code: %3)")
                              .arg(clip.sourcePath, FFMPEGErrorToString(result))
                              .arg(result));
                return false;
            }
            result = avformat_find_stream_info(ctx, nullptr);
            if (result < 0) {
                LOG_ERROR(QString("AnalyzeHighlights4Transcoding: avformat_find_stream_info failed, err: %1 (code: %2)")
                              .arg(FFMPEGErrorToString(result))
                              .arg(result));
                avformat_close_input(&ctx);
                return false;
            }
            const AVStream* video = GetStream(ctx, AV_CODEC_ID_H264);
            // A stream without an average rate (0/0) takes its real base rate; without any
            // rate it counts as no usable video.
            AVRational rate = video ? video->avg_frame_rate : AVRational{0, 0};
            if (video && (rate.num <= 0 || rate.den <= 0))
                rate = video->r_frame_rate;
            if (!video || rate.num <= 0 || rate.den <= 0) {
                LOG_ERROR(QString("AnalyzeHighlights4Transcoding: video stream not found in %1").arg(clip.sourcePath));
                avformat_close_input(&ctx);
                return false;
            }
            clip.width = video->codecpar->width;
            clip.height = video->codecpar->height;
            clip.fps = double(rate.num) / double(rate.den);
            avformat_close_input(&ctx);
            probed.insert(clip.sourcePath, k);
        }
        if (progressObserver) {
            const int p = int(double(k + 1) * steps / n);
            if (p > reported) {
                QMetaObject::invokeMethod(progressObserver, "IncrementJoinProgress", Qt::QueuedConnection,
                                          Q_ARG(int, p - reported));
                reported = p;
            }
        }
        total += clip.end - clip.start;
    }
    LOG_MESSAGE(QString("AnalyzeHighlights4Transcoding: total duration %1").arg(Number(total)));

    QList<VideoFormat> groups;
    for (const HlTranscodeAnalysisData& clip : clips) {
        LOG_TRACE(QString("AnalyzeHighlights4Transcoding: path: %1, resolution: %2x%3, fps: %4")
                      .arg(clip.sourcePath)
                      .arg(clip.width)
                      .arg(clip.height)
                      .arg(Number(clip.fps)));
        auto group = std::find_if(groups.begin(), groups.end(), [&clip](const VideoFormat& format) {
            return format.width == clip.width && format.height == clip.height && std::abs(format.fps - clip.fps) <= 2.0;
        });
        if (group != groups.end())
            group->duration += clip.end - clip.start;
        else
            groups.append(VideoFormat{clip.width, clip.height, clip.fps, clip.end - clip.start});
    }
    const VideoFormat* target = &groups.first();
    for (const VideoFormat& group : groups) {
        if (group.duration > target->duration)
            target = &group;
    }
    width = target->width;
    height = target->height;
    fps = target->fps;
    LOG_TRACE(QString("AnalyzeHighlights4Transcoding: target resolution: %1x%2, fps: %3")
                  .arg(width)
                  .arg(height)
                  .arg(Number(fps)));

    if (anyOverlays) {
        stats.Reset();
        for (HlTranscodeAnalysisData& clip : clips) {
            if (clip.overlays.isEmpty())
                continue;
            clip.actionDataManager = ActionDataManager::CreateInstance(clip.sourcePath);
            if (!clip.actionDataManager)
                continue;
            KVSkinLib::CamDataStats local;
            local.Reset();
            clip.actionDataManager->GetActionDataStats(clip.startOriginal, clip.endOriginal, local);
            for (const KVSkinLib::PositionedOverlay& overlay : clip.overlays)
                stats.Merge(local, overlay);
            clip.camDataStats = &stats;
        }
    }
    return true;
}

bool VideoUtils::InitAudio(const AVCodec* encoder, AudioStream* st)
{
    int result = avcodec_open2(st->encoder, encoder, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("InitAudio: avcodec_open2 failed, err: %1").arg(result));
        return false;
    }
    st->frame = av_frame_alloc();
    if (!st->frame) {
        LOG_ERROR("InitAudio: av_frame_alloc failed");
        return false;
    }
    st->frame->sample_rate = st->encoder->sample_rate;
    av_channel_layout_copy(&st->frame->ch_layout, &st->encoder->ch_layout);
    st->frame->format = st->encoder->sample_fmt;
    st->frame->nb_samples = st->encoder->frame_size > 0 ? st->encoder->frame_size : 1024;
    result = av_frame_get_buffer(st->frame, 0);
    if (result < 0) {
        LOG_ERROR(QString("InitAudio: av_frame_get_buffer failed, err: %1").arg(result));
        return false;
    }
    return true;
}

AVFrame* VideoUtils::GenerateSilentAudioFrame(AudioStream* st, bool* failed)
{
    if (double(st->nextPts) >= st->ptsLimit)
        return nullptr;
    const int result = av_frame_make_writable(st->frame);
    if (result < 0) {
        LOG_ERROR(QString("GenerateSilentAudioFrame: av_frame_make_writable failed, err: %1").arg(result));
        if (failed)
            *failed = true;
        return nullptr;
    }
    av_samples_set_silence(st->frame->extended_data, 0, st->frame->nb_samples, st->frame->ch_layout.nb_channels,
                           AVSampleFormat(st->frame->format));
    st->frame->pts = st->nextPts;
    st->nextPts += st->frame->nb_samples;
    return st->frame;
}

namespace {

bool WriteEncodedAudio(AVFormatContext* out, AudioStream* st)
{
    AVPacket* packet = av_packet_alloc();
    bool ok = packet != nullptr;
    while (ok) {
        const int result = avcodec_receive_packet(st->encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            LOG_ERROR(QString("WriteAudioFrame: avcodec_receive_packet failed, err: %1").arg(result));
            ok = false;
            break;
        }
        av_packet_rescale_ts(packet, st->encoder->time_base, st->stream->time_base);
        packet->stream_index = st->stream->index;
        const int written = av_interleaved_write_frame(out, packet);
        if (written < 0) {
            LOG_ERROR(QString("WriteAudioFrame: av_interleaved_write_frame failed, err: %1").arg(written));
            ok = false;
        }
    }
    av_packet_free(&packet);
    return ok;
}

} // namespace

bool VideoUtils::WriteAudioFrame(AVFormatContext* out, AudioStream* st, bool* failed)
{
    AVFrame* frame = GenerateSilentAudioFrame(st, failed);
    if (!frame)
        return false;
    // The last frame stops at the limit.
    frame->nb_samples = int(std::min<double>(frame->nb_samples, st->ptsLimit - double(frame->pts)));
    frame->pts = av_rescale_q(st->samplesCount, AVRational{1, st->encoder->sample_rate}, st->encoder->time_base);
    st->samplesCount += frame->nb_samples;
    const int result = avcodec_send_frame(st->encoder, frame);
    frame->nb_samples = st->encoder->frame_size > 0 ? st->encoder->frame_size : 1024;
    if (result < 0) {
        LOG_ERROR(QString("WriteAudioFrame: avcodec_send_frame failed, err: %1").arg(result));
        if (failed)
            *failed = true;
        return false;
    }
    if (!WriteEncodedAudio(out, st)) {
        if (failed)
            *failed = true;
        return false;
    }
    return true;
}

bool VideoUtils::AddSilentAudio(const QString& in, const QString& out)
{
    Initialize();
    LOG_TRACE(QString("AddSilentAudio: in %1,  out %2").arg(in, out));
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AudioStream st;
    AVPacket* packet = nullptr;
    bool ok = false;
    int result = OpenMovie(&input, in);
    const QByteArray outName = FfmpegFileName(out);
    const AVCodec* encoder = nullptr;
    AVStream* inVideo = nullptr;
    AVStream* outVideo = nullptr;
    int64_t videoEnd = 0;
    bool running = true;
    bool failed = false;
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: could not open input file %1, err: %2").arg(in).arg(result));
        goto end;
    }
    result = avformat_find_stream_info(input, nullptr);
    if (result < 0 || input->nb_streams < 1) {
        LOG_ERROR(QString("AddSilentAudio: failed to retrieve input stream information, err: %1, streams: %2")
                      .arg(result)
                      .arg(input->nb_streams));
        goto end;
    }
    result = avformat_alloc_output_context2(&output, nullptr, nullptr, outName.constData());
    if (result < 0 || !output) {
        LOG_ERROR(QString("AddSilentAudio: could not create output context, err: %1").arg(result));
        goto end;
    }
    inVideo = input->streams[0];
    if (inVideo->codecpar->codec_id != AV_CODEC_ID_H264) {
        LOG_ASSERT(inVideo->codecpar->codec_id == AV_CODEC_ID_H264);
        LOG_WARNING(QString("Unsupported video format, codec id : %1").arg(int(inVideo->codecpar->codec_id)));
        goto end;
    }
    outVideo = avformat_new_stream(output, nullptr);
    if (!outVideo || !CloneStreamProperties(inVideo, outVideo)) {
        LOG_ERROR("AddSilentAudio: failed allocating output stream");
        goto end;
    }
    encoder = avcodec_find_encoder_by_name("aac");
    if (!encoder) {
        LOG_ERROR("AddSilentAudio: Could not find aac encoder");
        goto end;
    }
    st.stream = avformat_new_stream(output, nullptr);
    st.encoder = st.stream ? avcodec_alloc_context3(encoder) : nullptr;
    if (!st.encoder) {
        LOG_ERROR("AddSilentAudio: Could not allocate stream");
        goto end;
    }
    st.stream->id = 1;
    st.encoder->sample_rate = 48000;
    av_channel_layout_uninit(&st.encoder->ch_layout);
    st.encoder->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    st.encoder->bit_rate = 64000;
    st.encoder->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    st.encoder->time_base = AVRational{1, 48000};
    st.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!InitAudio(encoder, &st) || avcodec_parameters_from_context(st.stream->codecpar, st.encoder) < 0) {
        LOG_ERROR("AddSilentAudio: InitAudio failed");
        goto end;
    }
    st.stream->time_base = st.encoder->time_base;
    {
        // The picture's length: the stream's own duration, else the container's, else (headers
        // of a repaired file may hold 0) the end of the last picture, known once all are read.
        const double seconds = inVideo->duration != AV_NOPTS_VALUE && inVideo->duration > 0
                                   ? inVideo->duration * av_q2d(inVideo->time_base)
                                   : input->duration != AV_NOPTS_VALUE && input->duration > 0
                                   ? double(input->duration) / AV_TIME_BASE
                                   : 0.0;
        st.ptsLimit = seconds > 0 ? seconds * st.encoder->time_base.den / st.encoder->time_base.num
                                  : std::numeric_limits<double>::infinity();
    }
    result = avio_open(&output->pb, outName.constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: could not open output file %1, err: %2").arg(out).arg(result));
        goto end;
    }
    result = avformat_write_header(output, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: error occurred when opening output file, err: %1").arg(result));
        goto end;
    }
    packet = av_packet_alloc();
    for (;;) {
        // Without a known length only whole frames that end before the last picture read go now.
        const int64_t ahead = std::isinf(st.ptsLimit) ? st.frame->nb_samples : 0;
        while (running
               && av_compare_ts(videoEnd, inVideo->time_base, st.nextPts + ahead, st.encoder->time_base) > 0) {
            running = WriteAudioFrame(output, &st, &failed);
            if (failed)
                goto end;
        }
        if (!packet || av_read_frame(input, packet) < 0)
            break;
        // Only the picture of stream 0 is copied.
        if (packet->stream_index != 0) {
            av_packet_unref(packet);
            continue;
        }
        const int64_t pts = packet->pts;
        const int64_t duration = packet->duration;
        av_packet_rescale_ts(packet, inVideo->time_base, outVideo->time_base);
        packet->pos = -1;
        packet->stream_index = 0;
        result = av_interleaved_write_frame(output, packet);
        av_packet_unref(packet);
        if (result < 0) {
            LOG_ERROR(QString("AddSilentAudio: error muxing packet, err: %1").arg(result));
            goto end;
        }
        if (pts != AV_NOPTS_VALUE)
            videoEnd = std::max(videoEnd, pts + duration);
    }
    // The rest of the silence up to the picture's length, then what the encoder holds back.
    if (std::isinf(st.ptsLimit))
        st.ptsLimit = videoEnd * av_q2d(inVideo->time_base) * st.encoder->time_base.den / st.encoder->time_base.num;
    while (running) {
        running = WriteAudioFrame(output, &st, &failed);
        if (failed)
            goto end;
    }
    if (avcodec_send_frame(st.encoder, nullptr) < 0 || !WriteEncodedAudio(output, &st))
        goto end;
    av_interleaved_write_frame(output, nullptr);
    result = av_write_trailer(output);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: av_write_trailer failed, err: %1").arg(result));
        goto end;
    }
    result = avio_closep(&output->pb);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: could not close output file %1, err: %2").arg(out).arg(result));
        goto end;
    }
    LOG_TRACE("AddSilentAudio successfull");
    ok = true;

end:
    av_packet_free(&packet);
    av_frame_free(&st.frame);
    avcodec_free_context(&st.encoder);
    if (input)
        avformat_close_input(&input);
    if (output) {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
    return ok;
}

namespace {

// One clip file of a join, opened, with the two streams it gives.
struct JoinPiece
{
    QString path;
    AVFormatContext* ctx = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
};

constexpr AVRounding KNearest = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

// The suffix of a music file as the copy's name takes it: letters and digits only.
QString PlainSuffix(const QString& path)
{
    QString suffix;
    for (const QChar c : QFileInfo(path).suffix()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            suffix += c;
    }
    return suffix.isEmpty() ? QStringLiteral("audio") : suffix;
}

// Copies the packets of every piece into the open output, one piece after the other.
bool JoinPackets(std::vector<JoinPiece>& pieces, AVFormatContext* output, QObject* progressObserver, int steps)
{
    AVStream* outVideo = output->streams[0];
    AVStream* outAudio = output->streams[1];
    int64_t videoOffset = 0;
    int64_t audioOffset = 0;
    int64_t lastAudioDts = AV_NOPTS_VALUE;
    int reported = 0;
    const int n = int(pieces.size());
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        LOG_ERROR("ConcatHighlights: av_packet_alloc failed");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        JoinPiece& piece = pieces[size_t(i)];
        LOG_TRACE(QString("ConcatHighlights: concating HL %1 ...").arg(piece.path));
        int64_t videoEnd = 0;
        int64_t audioEnd = 0;
        while (ok && av_read_frame(piece.ctx, packet) >= 0) {
            AVStream* in = nullptr;
            AVStream* out = nullptr;
            int64_t offset = 0;
            if (packet->stream_index == piece.video->index) {
                in = piece.video;
                out = outVideo;
                offset = videoOffset;
            } else if (packet->stream_index == piece.audio->index) {
                in = piece.audio;
                out = outAudio;
                offset = audioOffset;
            }
            if (!in || packet->pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet);
                continue;
            }
            int64_t& end = in == piece.video ? videoEnd : audioEnd;
            end = std::max(end, packet->pts + packet->duration);
            packet->pts = av_rescale_q_rnd(packet->pts, in->time_base, out->time_base, KNearest) + offset;
            packet->dts = packet->dts == AV_NOPTS_VALUE
                              ? packet->pts
                              : av_rescale_q_rnd(packet->dts, in->time_base, out->time_base, KNearest) + offset;
            packet->duration = av_rescale_q_rnd(packet->duration, in->time_base, out->time_base, KNearest);
            packet->pos = -1;
            packet->stream_index = out->index;
            if (out == outAudio) {
                // A clip's sound starts with the encoder's priming, before the clip's first
                // picture: where that overlaps the end of the sound before it, it cannot be
                // placed and presents nothing of the clip.
                if (lastAudioDts != AV_NOPTS_VALUE && packet->dts <= lastAudioDts) {
                    av_packet_unref(packet);
                    continue;
                }
                lastAudioDts = packet->dts;
            }
            const int result = av_interleaved_write_frame(output, packet);
            av_packet_unref(packet);
            if (result < 0) {
                LOG_ERROR(QString("ConcatHighlights: error muxing packet, av_interleaved_write_frame failed with err %1")
                              .arg(result));
                ok = false;
            }
        }
        if (!ok)
            break;
        // The next piece starts after the longer stream of this one.
        const int64_t end = std::max(av_rescale_q(videoEnd, piece.video->time_base, AVRational{1, AV_TIME_BASE}),
                                     av_rescale_q(audioEnd, piece.audio->time_base, AVRational{1, AV_TIME_BASE}));
        videoOffset += av_rescale_q(end, AVRational{1, AV_TIME_BASE}, outVideo->time_base);
        audioOffset += av_rescale_q(end, AVRational{1, AV_TIME_BASE}, outAudio->time_base);
        if (progressObserver && n > 0) {
            const int p = int(int64_t(i) * steps / n);
            if (p > reported) {
                QMetaObject::invokeMethod(progressObserver, "IncrementJoinProgress", Qt::QueuedConnection,
                                          Q_ARG(int, p - reported));
                reported = p;
            }
        }
    }
    av_packet_free(&packet);
    return ok;
}

} // namespace

bool VideoUtils::ConcatHighlights(const QList<HlTranscodeAnalysisData>& pieces, const char* outPath,
                                  QString musicPath, bool deletePieces, QObject* progressObserver, int steps)
{
    const QByteArray outBytes(outPath ? outPath : "");
    const QString output = QFile::decodeName(outBytes);
    LOG_TRACE(QString("ConcatHighlights: video %1").arg(output));
    Initialize();
    if (pieces.isEmpty() || outBytes.isEmpty()) {
        LOG_ERROR("ConcatHighlights: nothing to join");
        return false;
    }

    std::vector<JoinPiece> opened;
    AVFormatContext* out = nullptr;
    bool ok = false;
    const QByteArray outName = QByteArrayLiteral("file:") + outBytes;
    for (const HlTranscodeAnalysisData& record : pieces) {
        JoinPiece piece;
        piece.path = record.outputPath;
        int result = OpenMovie(&piece.ctx, piece.path);
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: could not open file: %1, err: %2").arg(piece.path).arg(result));
            goto end;
        }
        opened.push_back(piece);
        result = avformat_find_stream_info(piece.ctx, nullptr);
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: avformat_find_stream_info failed, err: %1").arg(result));
            goto end;
        }
        opened.back().video = GetStream(piece.ctx, AV_CODEC_ID_H264);
        opened.back().audio = GetStream(piece.ctx, AV_CODEC_ID_AAC);
        if (!opened.back().video || !opened.back().audio) {
            LOG_ERROR(QString("ConcatHighlights: %1 has no %2").arg(piece.path, opened.back().video ? "AAC sound" : "H.264 picture"));
            goto end;
        }
    }
    {
        int result = avformat_alloc_output_context2(&out, nullptr, nullptr, outName.constData());
        if (result < 0 || !out) {
            LOG_ERROR(QString("ConcatHighlights: could not create output context, err: %1").arg(result));
            goto end;
        }
        // The picture first, then the sound, made like the first piece's.
        for (AVStream* in : {opened.front().video, opened.front().audio}) {
            AVStream* stream = avformat_new_stream(out, nullptr);
            if (!stream || !CloneStreamProperties(in, stream)) {
                LOG_ERROR("ConcatHighlights: failed creating output stream\n");
                goto end;
            }
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        result = avio_open2(&out->pb, outName.constData(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: could not open output file %1, err: %2").arg(output).arg(result));
            goto end;
        }
        result = avformat_write_header(out, nullptr);
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: avformat_write_header failed, err: %1").arg(result));
            goto end;
        }
        if (!JoinPackets(opened, out, progressObserver, steps))
            goto end;
        av_write_frame(out, nullptr);
        result = av_write_trailer(out);
        if (result < 0 || out->pb->error < 0) {
            LOG_ERROR(QString("ConcatHighlights: av_write_trailer failed, err: %1").arg(result < 0 ? result : out->pb->error));
            goto end;
        }
        result = avio_closep(&out->pb);
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: could not close output file %1, err: %2").arg(output).arg(result));
            goto end;
        }
        ok = true;
    }

end:
    for (JoinPiece& piece : opened)
        avformat_close_input(&piece.ctx);
    if (out) {
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }
    if (!ok) {
        // Nothing partial stays at the destination; the pieces stay.
        if (QFileInfo::exists(output) || QFileInfo(output).isSymLink())
            FileUtils::RemoveFile(output);
        return false;
    }

    if (deletePieces) {
        for (const HlTranscodeAnalysisData& record : pieces) {
            const bool removed = QFile::remove(record.outputPath);
            LOG_ASSERT(removed);
        }
    }

    if (!musicPath.isEmpty()) {
        // The music is copied under a plain name into a folder of this call only, and the mix
        // is written beside the joined movie and moved over it once it is complete.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            LOG_ERROR(QString("ConcatHighlights: could not create a temporary folder, %1").arg(folder.errorString()));
            FileUtils::RemoveFile(output);
            return false;
        }
        const QString audioPath = folder.filePath("tmpAudio." + PlainSuffix(musicPath));
        if (!QFile::copy(musicPath, audioPath)) {
            LOG_ERROR(QString("Could not copy audio file %1 to %2").arg(musicPath, audioPath));
            FileUtils::RemoveFile(output);
            return false;
        }
        const QFileInfo target(output);
        QTemporaryFile mixed(target.dir().filePath("." + target.completeBaseName() + "-XXXXXX.mp4"));
        if (!mixed.open()) {
            LOG_ERROR(QString("ConcatHighlights: could not create a file beside %1, %2").arg(output, mixed.errorString()));
            FileUtils::RemoveFile(output);
            return false;
        }
        const QString mixedPath = mixed.fileName();
        mixed.close();
        if (!AddMusicToVideo(output, audioPath, mixedPath)) {
            FileUtils::RemoveFile(output);
            return false;
        }
        // The mix keeps the joined movie's access rights, not the private ones of a
        // temporary file.
        QFile::setPermissions(mixedPath, QFile::permissions(output));
        if (::rename(QFile::encodeName(mixedPath).constData(), outBytes.constData()) != 0) {
            LOG_ERROR(QString("Could not copy temp video file %1 to %2").arg(mixedPath, output));
            FileUtils::RemoveFile(output);
            return false;
        }
    }
    LOG_TRACE("ConcatHighlight successfull");
    return true;
}

bool VideoUtils::AddMusicToVideo(const QString& video, const QString& music, const QString& out)
{
    LOG_TRACE(QString("AddMusicToVideo: video in %1, audio in %2, video out %3").arg(video, music, out));
    bool ok = false;
    {
        AudioFilter filter(video, music, out);
        ok = filter.Init() && filter.ApplyFilter() >= 0;
    }
    if (ok)
        LOG_TRACE("AddMusicToVideo successfull");
    else
        LOG_ERROR("AddMusicToVideo failed");
    return ok;
}

} // namespace Varnesk
