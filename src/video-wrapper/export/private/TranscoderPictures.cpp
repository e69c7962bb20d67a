// The transcoder's picture path: the scaling graph, the picture encoder's timing and the
// overlays painted into a story clip's pictures (by GaugePainter).
#include "Transcoder.h"

#include "ActionData.h"
#include "private/GaugePainter.h"
#include "Logger.h"
#include "Skin.h"
#include "private/ExportShared.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <limits>

namespace Varnesk {

namespace {

using ExportShared::KMicroseconds;
using ExportShared::KSoundRate;

} // namespace

// Buffers that pictures still hold keep the pool's memory alive; it is freed when the last of them
// is released.
void Transcoder::BufferPoolFreer::operator()(AVBufferPool* pool) const
{
    av_buffer_pool_uninit(&pool);
}

// Fills `_skins` from the clip's overlays; a group overlay becomes a single skin built from its
// members. The skins get their size and data later, in SizeSkins, when the first picture is about
// to be painted.
void Transcoder::MakeSkins()
{
    for (const KVSkinLib::PositionedOverlay& positionedOverlay : _clip.overlays) {
        LOG_ASSERT(positionedOverlay.Overlay != KVSkinLib::OTNone);
        QSharedPointer<KVSkinLib::Skin> skin = positionedOverlay.Overlay == KVSkinLib::OTGroup
                                                   ? KVSkinLib::Skin::CreateGroupSkin(positionedOverlay.GroupOverlays)
                                                   : KVSkinLib::Skin::CreateSkin(positionedOverlay.Overlay);
        if (skin) {
            skin->SetReferentOrigin(positionedOverlay.Origin);
            _skins.append(skin);
        } else {
            LOG_ERROR(QString("Transcoder::Init: skin not created, type: %1").arg(int(positionedOverlay.Overlay)));
            LOG_ASSERT(false);
        }
    }
    if (!_skins.isEmpty() && (!_clip.actionDataManager || !_clip.camDataStats)) {
        // A clip without the gauges it was given is not the clip that was asked for.
        LOG_ERROR(QString("Transcoder::Init: no sensor data for the overlays of %1").arg(_inPath));
        // SkinFrame uses both data objects without checking them and is reached only while
        // `_skins` is not empty, so the list has to be cleared here. The flag keeps the fact that
        // overlays were asked for, which an empty list alone would not show.
        _overlaysUnreadable = true;
        _skins.clear();
    }
}

// Called before each picture is painted, but a skin is sized and initialized only when its size
// differs from `_width` x `_height`; otherwise the call costs one comparison per skin.
void Transcoder::SizeSkins()
{
    for (const QSharedPointer<KVSkinLib::Skin>& skin : _skins) {
        LOG_ASSERT(nullptr != skin);
        if (skin && skin->Size() != QSizeF(_width, _height)) {
            skin->Size(QSizeF(_width, _height));
            skin->Init(_clip.actionDataManager, _clip.highlightType);
        }
    }
}

// Paints the gauges for the picture's moment into the picture, whose pts must already be in
// microseconds. The painter is made once, from the first picture's size and format. False makes
// ProcessVideo fail, and with it the transcoding of the clip.
bool Transcoder::SkinFrame(AVFrame* picture)
{
    // After a failed Prepare `_gaugePainter` is still set, so without this flag the next call
    // would skip Prepare and paint with a painter that is not ready.
    if (_paintingFailed)
        return false;
    if (!_gaugePainter) {
        _gaugePainter = std::make_unique<GaugePainter>();
        // The source's tags stand for pictures that lost theirs. A full-range source decoded
        // as yuvj420p reaches here converted to limited range by the graph.
        const AVCodecParameters* par = _outStreams.front().source->stream->codecpar;
        const AVColorRange range = par->format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_MPEG : par->color_range;
        if (!_gaugePainter->Prepare(_skins, picture->width, picture->height, AVPixelFormat(picture->format),
                                    par->color_space, range)) {
            _paintingFailed = true;
            return false;
        }
    }
    // The gauges are painted into the picture itself; one whose buffer is shared (the decoder
    // keeps it for reference) is first copied into a buffer of the pool.
    if (!av_frame_is_writable(picture)) {
        AVFrame* copy = PooledPicture(picture);
        if (!copy || av_frame_copy(copy, picture) < 0) {
            LOG_ERROR("SkinFrame: no writable copy of the picture");
            if (copy)
                av_frame_unref(copy);
            return false;
        }
        av_frame_unref(picture);
        // The move leaves `_pooledPicture` empty, ready to be filled for the next picture. The
        // buffer goes back to the pool when its last holder, which may be the encoder, lets go of
        // it.
        av_frame_move_ref(picture, copy);
    }
    // The pts is turned into seconds and shifted by startOriginal: a pts of 2500000 with a
    // startOriginal of 10 asks for the data at 12.5 seconds.
    _clip.actionDataManager->GetActionData(double(picture->pts) / AV_TIME_BASE + _clip.startOriginal,
                                           _renderData.Current);
    _renderData.Update(*_clip.camDataStats, _fps, true);
    return _gaugePainter->Paint(picture, _renderData);
}

// Returns a frame with a buffer from the pool and the properties of `picture`, but not its pixels,
// or null on failure. The frame stays owned by this object. The caller must unreference it or move
// its content out before the next call, because buf[0] is overwritten here without being released.
AVFrame* Transcoder::PooledPicture(const AVFrame* picture)
{
    constexpr int KAlign = 64;
    const AVPixelFormat format = AVPixelFormat(picture->format);
    // Rows are padded to multiples of 64 bytes, so a row of 1000 bytes takes 1024. The
    // av_image_fill_arrays call below has to use the same alignment, or its rows would not match
    // this size.
    const int size = av_image_get_buffer_size(format, picture->width, picture->height, KAlign);
    if (size <= 0)
        return nullptr;
    // The pool hands out buffers of one fixed size, so another picture size or format needs a new
    // pool when it changes the byte count. Pictures still holding buffers of the old pool are not
    // affected.
    if (!_picturePool || size != _picturePoolSize) {
        // Room behind the last row for conversions that read whole vectors.
        _picturePool.reset(av_buffer_pool_init(size + AV_INPUT_BUFFER_PADDING_SIZE, nullptr));
        _picturePoolSize = _picturePool ? size : 0;
    }
    if (!_picturePool || (!_pooledPicture && !(_pooledPicture = MakeFrame())))
        return nullptr;
    AVBufferRef* buffer = av_buffer_pool_get(_picturePool.get());
    if (!buffer)
        return nullptr;
    AVFrame* pooled = _pooledPicture.get();
    // From here the frame owns the buffer, so the av_frame_unref on the error path also gives it
    // back to the pool.
    pooled->buf[0] = buffer;
    pooled->format = format;
    pooled->width = picture->width;
    pooled->height = picture->height;
    // This only sets the plane pointers and row sizes inside the buffer. The copied properties
    // include the pts, which SkinFrame still reads after it has swapped the copy in.
    if (av_image_fill_arrays(pooled->data, pooled->linesize, buffer->data, format, picture->width, picture->height,
                             KAlign)
            < 0
        || av_frame_copy_props(pooled, picture) < 0) {
        av_frame_unref(pooled);
        return nullptr;
    }
    return pooled;
}

// Builds the graph buffer -> scale (only if needed) -> buffersink. The encoder's pixel format,
// width and height must be set before the call, since they choose the sink's format and decide on
// scaling. Returns 0 or a negative FFmpeg error.
int Transcoder::InitVideoFilters(InStream* input, Output* output)
{
    const AVCodecParameters* par = input->stream->codecpar;
    AVCodecContext* enc = output->encoderContext.get();
    // The aspect ratio of the stream goes before that of the codec parameters; when neither is
    // usable, 0/1 stands for unknown.
    AVRational ratio = input->stream->sample_aspect_ratio.num != 0 ? input->stream->sample_aspect_ratio
                                                                    : par->sample_aspect_ratio;
    if (ratio.num == 0 || ratio.den == 0)
        ratio = AVRational{0, 1};
    // Gives for example "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=1/1". The
    // time base means that pictures must enter the graph with their pts in microseconds, as
    // TranscodeVideo sets them.
    const QByteArray arguments = QString("video_size=%1x%2:pix_fmt=%3:time_base=1/%4:pixel_aspect=%5/%6")
                                     .arg(par->width)
                                     .arg(par->height)
                                     .arg(par->format)
                                     .arg(AV_TIME_BASE)
                                     .arg(ratio.num)
                                     .arg(ratio.den)
                                     .toLatin1();

    // The graph owns its filters, so `sourceFilter` and `sinkFilter` are valid only as long as
    // this graph; a reset frees the former graph together with its filters.
    output->filterGraph.reset(avfilter_graph_alloc());
    AVFilterGraph* graph = output->filterGraph.get();
    if (!graph)
        return AVERROR(ENOMEM);
    int result = avfilter_graph_create_filter(&output->sourceFilter, avfilter_get_by_name("buffer"), "src",
                                              arguments.constData(), nullptr, graph);
    if (result < 0) {
        LOG_ERROR(QString("buffer filter could not be created, %1").arg(ErrorText(result)));
        return result;
    }
    result = avfilter_graph_create_filter(&output->sinkFilter, avfilter_get_by_name("buffersink"), "out", nullptr,
                                          nullptr, graph);
    if (result >= 0) {
        // The sink accepts only the encoder's pixel format. If the source has another one,
        // avfilter_graph_config inserts the conversion by itself.
        const AVPixelFormat formats[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
        result = av_opt_set_int_list(output->sinkFilter, "pix_fmts", formats, AV_PIX_FMT_NONE,
                                     AV_OPT_SEARCH_CHILDREN);
    }
    if (result < 0) {
        LOG_ERROR(QString("buffersink filter could not be created, %1").arg(ErrorText(result)));
        return result;
    }
    AVFilterContext* last = output->sourceFilter;
    // `last` is the end of the chain so far: the source filter, or the scaler once it is linked.
    // With `_cutOnly` the pictures keep their size whatever the encoder context says.
    if (!_cutOnly && (enc->width != par->width || enc->height != par->height)) {
        AVFilterContext* scale = nullptr;
        const QByteArray size = QString("%1:%2").arg(enc->width).arg(enc->height).toLatin1();
        result = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), "scale", size.constData(),
                                              nullptr, graph);
        if (result < 0) {
            LOG_ERROR(QString("scale filter could not be created, %1").arg(ErrorText(result)));
            return result;
        }
        result = avfilter_link(last, 0, scale, 0);
        if (result < 0) {
            LOG_ERROR(QString("avfilter_link failed, %1").arg(ErrorText(result)));
            return result;
        }
        LOG_TRACE(QString("InitVideoFilters: scale %1x%2 to %3x%4")
                      .arg(par->width)
                      .arg(par->height)
                      .arg(enc->width)
                      .arg(enc->height));
        last = scale;
    }
    result = avfilter_link(last, 0, output->sinkFilter, 0);
    if (result < 0) {
        LOG_ERROR(QString("avfilter_link failed, %1").arg(ErrorText(result)));
        return result;
    }
    result = avfilter_graph_config(graph, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("avfilter_graph_config failed, %1").arg(ErrorText(result)));
        return result;
    }
    // The sink knows its size and aspect ratio only after avfilter_graph_config. The encoder takes
    // over what the graph really delivers, so this has to happen before the encoder is opened.
    enc->width = av_buffersink_get_w(output->sinkFilter);
    enc->height = av_buffersink_get_h(output->sinkFilter);
    enc->sample_aspect_ratio = output->stream->sample_aspect_ratio =
        av_buffersink_get_sample_aspect_ratio(output->sinkFilter);
    return 0;
}

// Decodes one packet and sends each picture from the clip's start on through the filter graph to
// ProcessVideo. A null packet means the end of the input: the decoder is drained first and the
// graph after it, so that the last decoded pictures still pass through. Returns 0 or a negative
// value.
int Transcoder::TranscodeVideo(InStream* stream, AVPacket* packet)
{
    // When a packet has no usable pts, the decoder can derive best_effort_timestamp, the only time
    // the callback below uses, from this dts.
    if (packet)
        packet->dts = stream->dts;
    Output& out = _outStreams[0];
    int result = DecodePacket(stream, packet, "TranscodeVideo", [this, stream, &out](AVFrame* frame) {
        const int64_t t = frame->best_effort_timestamp;
        if (t == AV_NOPTS_VALUE || t < 0) {
            // No time, or before the clip's start: decoded only to reach the first picture.
            if (t != AV_NOPTS_VALUE)
                stream->pts = stream->nextPts = t;
            return true;
        }
        frame->pts = stream->pts = stream->nextPts = t;
        // `t` is in microseconds, `_start` and `_end` in seconds: 6000000 in a clip of 60 seconds
        // is 10 percent. With a last report at 0 and a weight of 1 that gives a step of 10. When
        // the step rounds down to 0, the last percentage is kept, so small advances add up instead
        // of getting lost.
        const double percent = double(t) / AV_TIME_BASE * 100.0 / (_end - _start);
        const double diff = percent - _lastProgressPercent;
        if (diff > 5.0 && _progressSent < _progressTotal) {
            // Never more than the clip's weight in all.
            const int step = std::min(int(diff * _clip.progressWeight), _progressTotal - _progressSent);
            if (step > 0) {
                _lastProgressPercent = percent;
                ReportProgress(step);
            }
        }
        if (frame->sample_aspect_ratio.num == 0)
            frame->sample_aspect_ratio = stream->stream->sample_aspect_ratio;
        // Without the keep-reference flag the graph takes over the frame's reference and leaves
        // `frame` empty, so it must not be read after this call.
        const int added = av_buffersrc_add_frame_flags(out.sourceFilter, frame, 0);
        if (added < 0) {
            LOG_ERROR(QString("TranscodeVideo: av_buffersrc_add_frame failed, %1").arg(ErrorText(added)));
            return false;
        }
        return DrainVideoFilter(stream) >= 0;
    });
    if (result < 0)
        return result;
    if (!packet) {
        // End of the input: the graph hands out what it still holds.
        result = av_buffersrc_add_frame_flags(out.sourceFilter, nullptr, 0);
        // AVERROR_EOF means the graph already knows about the end, so draining can go on.
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("TranscodeVideo: av_buffersrc_add_frame failed, %1").arg(ErrorText(result)));
            return -1;
        }
        if (DrainVideoFilter(stream) < 0)
            return -1;
    }
    return 0;
}

// Takes out every picture the graph has ready and passes it to ProcessVideo. Needing more input
// and having reached the end both count as success. One frame is reused for all pictures, so it is
// unreferenced after each, even when ProcessVideo fails.
int Transcoder::DrainVideoFilter(InStream* stream)
{
    Output& out = _outStreams[0];
    if (!stream->filterFrame && !(stream->filterFrame = MakeFrame()))
        return AVERROR(ENOMEM);
    AVFrame* picture = stream->filterFrame.get();
    for (;;) {
        const int result = av_buffersink_get_frame(out.sinkFilter, picture);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0) {
            LOG_ERROR(QString("DrainVideoFilter: av_buffersink_get_frame failed, %1").arg(ErrorText(result)));
            return result;
        }
        // The graph may change the time base on the way; SkinFrame and ProcessVideo calculate in
        // microseconds.
        if (picture->pts != AV_NOPTS_VALUE)
            picture->pts = av_rescale_q(picture->pts, av_buffersink_get_time_base(out.sinkFilter), KMicroseconds);
        const bool ok = ProcessVideo(&out, stream, picture);
        av_frame_unref(picture);
        if (!ok)
            return -1;
    }
}

// Tells whether the next picture still lies inside the clip. With a time base of 1/30, a start of
// 0 and a recording time of 2 seconds, number 59 passes and number 60 does not, which makes 60
// pictures. The largest int64_t stands for no limit.
bool Transcoder::CheckMovieLength(Output* out)
{
    if (_outFile.recordingTime != std::numeric_limits<int64_t>::max()
        && av_compare_ts(out->syncOpts, out->encoderContext->time_base, _outFile.recordingTime + _outFile.startTime,
                         KMicroseconds)
               >= 0) {
        out->pastRecordingTime = true;
        return false;
    }
    return true;
}

// Turns pictures with arbitrary times into a steady sequence numbered by `syncOpts`: a picture
// that comes too late for its place is dropped, and one that follows a gap is repeated. True also
// covers pictures that were left out; false means a failure.
bool Transcoder::ProcessVideo(Output* out, InStream* in, AVFrame* picture)
{
    AVCodecContext* enc = out->encoderContext.get();
    // Pictures decoded past the clip's end are neither painted nor encoded.
    if (!CheckMovieLength(out))
        return true;
    if (!_skins.isEmpty()) {
        SizeSkins();
        // A clip whose gauges cannot be painted is not the clip that was asked for.
        if (!SkinFrame(picture))
            return false;
    }

    // The length of one source picture in encoder ticks: at 25 pictures per second and a time base
    // of 1/50 it is 2. It stays 0 while the stream's start time or a dts is missing.
    double duration = 0;
    const AVStream* source = in->stream;
    if (source->start_time != AV_NOPTS_VALUE && in->sawDts) {
        double seconds = av_q2d(source->time_base);
        if (source->avg_frame_rate.num != 0)
            seconds = std::max(seconds, 1.0 / av_q2d(source->avg_frame_rate));
        duration = seconds / av_q2d(enc->time_base);
    }
    const double vdelta =
        (double(picture->pts - _outFile.startTime) / AV_TIME_BASE) / av_q2d(enc->time_base) - out->syncOpts + duration;
    // With equal rates of 30 and a start of 0, a picture at 0.5 seconds belongs at number 15. If
    // `syncOpts` is 15, vdelta is 1 and it is sent once. If it is 12, vdelta is 4 and it fills
    // numbers 12 to 15. If it is 18, vdelta is -2 and it is dropped.
    int count = 1;
    if (vdelta < -1.1)
        count = 0;
    else if (vdelta > 1.1)
        count = int(vdelta + 0.5);
    for (int i = 0; i < count; ++i) {
        if (!CheckMovieLength(out))
            return true;
        if (_clip.encoderInput)
            _clip.encoderInput(picture, _gaugePainter ? _gaugePainter->Areas() : QVector<QRect>());
        // The pts changes from microseconds to encoder ticks here, so everything that needs the
        // source time has to come before. Clearing the picture type lets the encoder choose its
        // own instead of repeating the source's.
        picture->pts = out->syncOpts;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        const int result = avcodec_send_frame(enc, picture);
        if (result < 0) {
            LOG_ERROR(QString("ProcessVideo: avcodec_send_frame failed, %1").arg(ErrorText(result)));
            return false;
        }
        // Emptying the encoder after each picture keeps the next avcodec_send_frame from being
        // refused with EAGAIN.
        if (!ReceivePackets(out))
            return false;
        ++out->syncOpts;
        // A silent sound track keeps pace with the pictures.
        for (Output& sound : _outStreams) {
            // At a time base of 1/30 each picture is worth 1600 samples. With frames of 1024, the
            // first picture lets WriteSilence send one frame, and the second, at 3200 samples,
            // brings the total to three.
            if (sound.encoderContext->codec_type == AVMEDIA_TYPE_AUDIO && !sound.source
                && !WriteSilence(&sound, av_rescale_q(out->syncOpts, enc->time_base, AVRational{1, KSoundRate})))
                return false;
        }
    }
    return true;
}

} // namespace Varnesk
