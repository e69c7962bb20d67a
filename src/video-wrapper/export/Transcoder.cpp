#include "Transcoder.h"

#include "ActionData.h"
#include "FFmpegUtils.h"
#include "Logger.h"
#include "Skin.h"
#include "VideoUtils.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Varnesk {

std::atomic<bool> Transcoder::_stop{false};

namespace {

const AVRational KMicroseconds{1, AV_TIME_BASE};
constexpr int KSoundRate = 48000;
constexpr int KSoundChannels = 2;

QString ErrorText(int code)
{
    return QString("err: %1 (code: %2)").arg(FFMPEGErrorToString(code)).arg(code);
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase)
{
    return value == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(value, timeBase, KMicroseconds);
}

// A same-size bicubic conversion whose slices are shared out to threads of its own (one per
// processor): the two whole-picture conversions of every painted picture cost the most.
SwsContext* MakeScaler(int width, int height, AVPixelFormat from, AVPixelFormat to)
{
    SwsContext* context = sws_alloc_context();
    if (!context)
        return nullptr;
    if (av_opt_set_int(context, "srcw", width, 0) < 0 || av_opt_set_int(context, "srch", height, 0) < 0
        || av_opt_set_int(context, "src_format", from, 0) < 0 || av_opt_set_int(context, "dstw", width, 0) < 0
        || av_opt_set_int(context, "dsth", height, 0) < 0 || av_opt_set_int(context, "dst_format", to, 0) < 0
        || av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0) < 0 || av_opt_set_int(context, "threads", 0, 0) < 0
        || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

} // namespace

Transcoder::Transcoder() = default;

Transcoder::~Transcoder()
{
    ReleaseAll();
    if (_rgbFrame)
        av_frame_free(&_rgbFrame);
    sws_freeContext(_toRgbContext);
    sws_freeContext(_fromRgbContext);
    delete _image;
    av_frame_free(&_pooledPicture);
    // Buffers still held by someone return to the pool, which goes with the last of them.
    av_buffer_pool_uninit(&_picturePool);
}

void Transcoder::Stop()
{
    _stop.store(true, std::memory_order_relaxed);
}

void Transcoder::Reset()
{
    _stop.store(false, std::memory_order_relaxed);
}

bool Transcoder::StopRequested() const
{
    return _followStop && _stop.load(std::memory_order_relaxed);
}

bool Transcoder::Init(QString in, QString out, int width, int height, double fps, HlTranscodeAnalysisData clip,
                      bool cutOnly, bool followStop)
{
    VideoUtils::Initialize();
    _inPath = in;
    _outPath = out;
    _width = width;
    _height = height;
    _fps = fps;
    _cutOnly = cutOnly;
    _followStop = followStop;
    _start = clip.start;
    _end = clip.end;
    _clip = clip;
    if (!cutOnly)
        MakeSkins();
    _videoStreamIndex = _audioStreamIndex = -1;
    _progressObserver = HlTranscodeAnalysisData::progressObserver;
    _lastProgressPercent = 0.0;
    _progressSent = 0;
    _progressTotal = int(_clip.progressWeight * 100);
    return true;
}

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
        LOG_WARNING("Transcoder::Init: no sensor data for the overlays, the clip is rendered without them");
        _skins.clear();
    }
}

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

bool Transcoder::SkinFrame(InStream* /*stream*/, AVFrame* picture, AVCodecContext* encoder)
{
    if (_paintingFailed)
        return false;
    const int width = encoder->width;
    const int height = encoder->height;
    if (!_rgbFrame) {
        _toRgbContext = MakeScaler(width, height, AVPixelFormat(picture->format), AV_PIX_FMT_RGB24);
        _fromRgbContext = MakeScaler(width, height, AV_PIX_FMT_RGB24, AVPixelFormat(picture->format));
        _rgbFrame = av_frame_alloc();
        if (!_rgbFrame) {
            LOG_ERROR("Cannot allocate RGB frame %s:%d");
            _paintingFailed = true;
            return false;
        }
        _rgbFrame->format = AV_PIX_FMT_RGB24;
        _rgbFrame->width = width;
        _rgbFrame->height = height;
        if (av_frame_get_buffer(_rgbFrame, 0) < 0 || !_toRgbContext || !_fromRgbContext) {
            LOG_ERROR("Cannot allocate temp picture, check pix fmtn");
            _paintingFailed = true;
            return false;
        }
    }
    // A shared picture buffer is not copied to be painted: the painted picture goes into a
    // buffer of the pool and takes the picture's place.
    AVFrame* painted = av_frame_is_writable(picture) ? picture : PooledPicture(picture);
    if (!painted)
        return false;
    const auto fail = [picture, painted] {
        if (painted != picture)
            av_frame_unref(painted);
        return false;
    };
    if (sws_scale_frame(_toRgbContext, _rgbFrame, picture) < 0)
        return fail();
    // The painter draws straight into the RGB frame's buffer (made once, kept for every
    // picture): no row copies either way.
    if (!_image)
        _image = new QImage(_rgbFrame->data[0], width, height, _rgbFrame->linesize[0], QImage::Format_RGB888);

    _clip.actionDataManager->GetActionData(double(picture->pts) / AV_TIME_BASE + _clip.startOriginal,
                                           _renderData.Current);
    _renderData.Update(*_clip.camDataStats, _fps, true);
    {
        QPainter painter(_image);
        for (const QSharedPointer<KVSkinLib::Skin>& skin : _skins) {
            LOG_ASSERT(nullptr != skin);
            if (skin)
                skin->Render(&painter, _renderData);
        }
    }
    if (sws_scale_frame(_fromRgbContext, painted, _rgbFrame) < 0)
        return fail();
    if (painted != picture) {
        av_frame_unref(picture);
        av_frame_move_ref(picture, painted);
    }
    return true;
}

AVFrame* Transcoder::PooledPicture(const AVFrame* picture)
{
    constexpr int KAlign = 64;
    const AVPixelFormat format = AVPixelFormat(picture->format);
    const int size = av_image_get_buffer_size(format, picture->width, picture->height, KAlign);
    if (size <= 0)
        return nullptr;
    if (!_picturePool || size != _picturePoolSize) {
        av_buffer_pool_uninit(&_picturePool);
        // Room behind the last row for conversions that read whole vectors.
        _picturePool = av_buffer_pool_init(size + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
        _picturePoolSize = _picturePool ? size : 0;
    }
    if (!_picturePool || (!_pooledPicture && !(_pooledPicture = av_frame_alloc())))
        return nullptr;
    AVBufferRef* buffer = av_buffer_pool_get(_picturePool);
    if (!buffer)
        return nullptr;
    _pooledPicture->buf[0] = buffer;
    _pooledPicture->format = format;
    _pooledPicture->width = picture->width;
    _pooledPicture->height = picture->height;
    if (av_image_fill_arrays(_pooledPicture->data, _pooledPicture->linesize, buffer->data, format, picture->width,
                             picture->height, KAlign)
            < 0
        || av_frame_copy_props(_pooledPicture, picture) < 0) {
        av_frame_unref(_pooledPicture);
        return nullptr;
    }
    return _pooledPicture;
}

void Transcoder::ReportProgress(int step)
{
    if (step < 1 || !_progressObserver)
        return;
    QMetaObject::invokeMethod(_progressObserver, "IncrementJoinProgress", Qt::QueuedConnection, Q_ARG(int, step));
    _progressSent += step;
}

bool Transcoder::Work()
{
    // A range that is not a plain forward one would shift or repeat pictures and divide by
    // zero in the progress: refused before anything is opened or created.
    if (!std::isfinite(_start) || !std::isfinite(_end) || _start < 0 || _start >= _end) {
        LOG_ERROR(QString("Work: invalid clip range, start: %1, end: %2")
                      .arg(QString::number(_start, 'g', 6), QString::number(_end, 'g', 6)));
        return false;
    }
    if (!ProcessInput()) {
        LOG_ERROR("ProcessInput failed");
        ReleaseAll();
        return false;
    }
    if (!ProcessOutput()) {
        LOG_ERROR("ProcessOutput failed");
        ReleaseAll();
        return false;
    }
    if (ExecuteTranscoding() != 0) {
        LOG_ERROR("ExecuteTranscoding failed");
        return false;
    }
    ReportProgress(_progressTotal - _progressSent);
    return true;
}

bool Transcoder::ProcessInput()
{
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        LOG_ERROR("ProcessInput: avformat_alloc_context failed");
        return false;
    }
    ctx->video_codec_id = AV_CODEC_ID_NONE;
    ctx->audio_codec_id = AV_CODEC_ID_NONE;
    ctx->flags |= AVFMT_FLAG_NONBLOCK;
    // Every input is an MP4 on a local disk.
    int result = OpenMp4Input(&ctx, FfmpegFileName(_inPath).constData());
    if (result < 0) {
        LOG_ERROR(QString("ProcessInput: avformat_open_input failed, %1").arg(ErrorText(result)));
        return false;
    }
    _inFile.ctx = ctx;
    result = avformat_find_stream_info(ctx, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("ProcessInput: avformat_find_stream_info failed, %1").arg(ErrorText(result)));
        return false;
    }
    if (!CreateInputStreams(ctx)) {
        LOG_ERROR("ProcessInput: CreateInputStreams failed");
        return false;
    }
    const int64_t ts =
        (ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0) + int64_t(_start * AV_TIME_BASE);
    _inFile.eofReached = 0;
    _inFile.tsOffset = -ts;
    _inFile.streamsNo = int(ctx->nb_streams);
    if (_start > 0) {
        result = avformat_seek_file(ctx, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0);
        if (result < 0) {
            LOG_ERROR(QString("ProcessInput, avformat_seek_file failed, ts: %1, %2").arg(ts).arg(ErrorText(result)));
            return false;
        }
    }
    return true;
}

bool Transcoder::CreateInputStreams(AVFormatContext* ctx)
{
    _inStreams.reserve(2);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        const AVCodecID id = stream->codecpar->codec_id;
        if (id != AV_CODEC_ID_AAC && id != AV_CODEC_ID_H264)
            continue; // the camera's data and preview tracks, other codecs
        InStream record;
        record.rawStream = stream;
        record.decodec = avcodec_find_decoder(id);
        if (!record.decodec) {
            LOG_ASSERT(record.decodec != nullptr);
            LOG_ERROR("CreateInputStreams: invalid stream type");
            return false;
        }
        if (id == AV_CODEC_ID_AAC) {
            _audioStreamIndex = int(i);
        } else {
            _videoStreamIndex = int(i);
            if (_cutOnly) {
                _width = stream->codecpar->width;
                _height = stream->codecpar->height;
            }
        }
        // One record per codec: that of the stream whose packets are used, so that the
        // packets always reach the decoder made for their own stream.
        auto same = std::find_if(_inStreams.begin(), _inStreams.end(), [id](const InStream& other) {
            return other.rawStream->codecpar->codec_id == id;
        });
        if (same != _inStreams.end())
            *same = record;
        else
            _inStreams.append(record);
    }
    return true;
}

bool Transcoder::ProcessOutput()
{
    const QByteArray name = FfmpegFileName(_outPath);
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, nullptr, nullptr, name.constData()) < 0 || !ctx) {
        LOG_ERROR("ProcessOutput: avformat_alloc_output_context2 failed");
        return false;
    }
    _outFile.ctx = ctx;
    _outStreams.reserve(2);

    if (!AddOutputStream(ctx, AVMEDIA_TYPE_VIDEO, 0))
        return false;
    if (_inStreams.size() >= 2) {
        if (!AddOutputStream(ctx, AVMEDIA_TYPE_AUDIO, 1))
            return false;
    } else if (!_cutOnly) {
        // A story clip always carries sound, so that every clip of a story joins alike:
        // silence as long as the picture.
        if (!AddOutputStream(ctx, AVMEDIA_TYPE_AUDIO, -1))
            return false;
    }

    _outFile.options = nullptr;
    _outFile.firstStreamIndex = _outStreams.size() - int(ctx->nb_streams);
    _outFile.recordingTime = int64_t((_end - _start) * AV_TIME_BASE);
    _outFile.startTime = 0;

    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_open2(&ctx->pb, name.constData(), AVIO_FLAG_WRITE, &ctx->interrupt_callback,
                                      &_outFile.options);
        if (result < 0) {
            LOG_ERROR(QString("ProcessOutput: cannot open file %1, %2").arg(_outPath, ErrorText(result)));
            return false;
        }
    }

    ctx->max_delay = 700000;
    av_dict_copy(&ctx->metadata, _inFile.ctx->metadata, AV_DICT_DONT_OVERWRITE);
    if (_outFile.recordingTime != std::numeric_limits<int64_t>::max())
        av_dict_set(&ctx->metadata, "duration", nullptr, 0);
    for (int i = _outFile.firstStreamIndex; i < _outStreams.size(); ++i) {
        const OutStream& out = _outStreams[i];
        if (out.sourceIndex >= 0 && out.source)
            av_dict_copy(&out.stream->metadata, out.source->rawStream->metadata, AV_DICT_DONT_OVERWRITE);
    }
    // Sound that starts before its first picture (the encoder's priming) is left to the
    // container's edit list, so that the pictures start at 0.
    ctx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_AUTO;
    return true;
}

Transcoder::OutStream* Transcoder::CreateOutputStream(AVFormatContext* ctx, int type)
{
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    if (!stream) {
        LOG_ERROR("CreateOutputStream: avformat_new_stream failed");
        return nullptr;
    }
    OutStream record;
    record.index = int(ctx->nb_streams) - 1;
    record.stream = stream;
    stream->codecpar->codec_type = AVMediaType(type);
    _outStreams.append(record);
    OutStream* out = &_outStreams.last();
    if (!SetEncoder(out)) {
        LOG_ERROR("CreateOutputStream: SetEncoder failed");
        return nullptr;
    }
    out->encoderContext = avcodec_alloc_context3(out->encoder);
    if (!out->encoderContext) {
        LOG_ERROR("CreateOutputStream: avcodec_alloc_context3 failed");
        return nullptr;
    }
    out->encoderContext->codec_type = AVMediaType(type);
    if (out->encoder->id == AV_CODEC_ID_H264)
        av_dict_set(&out->encoderOpts, "preset", "ultrafast", AV_DICT_DONT_OVERWRITE);
    if (ctx->oformat->flags & AVFMT_GLOBALHEADER)
        out->encoderContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return out;
}

bool Transcoder::SetEncoder(OutStream* outStream)
{
    const char* name = nullptr;
    switch (outStream->stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        name = "libx264";
        break;
    case AVMEDIA_TYPE_AUDIO:
        name = "aac";
        break;
    default:
        LOG_ASSERT(false);
        LOG_MESSAGE("SetEncoder: invalid stream type");
        return false;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) {
        LOG_ERROR("SetEncoder: avcodec_find_encoder_by_name failed");
        return false;
    }
    outStream->encoder = encoder;
    outStream->stream->codecpar->codec_id = encoder->id;
    return true;
}

bool Transcoder::AddOutputStream(AVFormatContext* ctx, int type, int sourceIndex)
{
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    if (sourceIndex >= 0) {
        const AVCodecID codec = video ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC;
        const bool valid = sourceIndex < _inStreams.size()
                           && _inStreams[sourceIndex].rawStream->codecpar->codec_type == type
                           && _inStreams[sourceIndex].rawStream->codecpar->codec_id == codec;
        if (!valid) {
            LOG_ASSERT(valid);
            LOG_ERROR(QString("Transcoder::ProcessOutput: invalid input %1 stream").arg(video ? "video" : "audio"));
            return false;
        }
    }
    OutStream* out = video ? CreateVideoStream(ctx) : CreateAudioStream(ctx);
    if (!out)
        return false;
    out->sourceIndex = sourceIndex;
    out->source = sourceIndex >= 0 ? &_inStreams[sourceIndex] : nullptr;
    return true;
}

Transcoder::OutStream* Transcoder::CreateVideoStream(AVFormatContext* ctx)
{
    OutStream* out = CreateOutputStream(ctx, AVMEDIA_TYPE_VIDEO);
    if (!out) {
        LOG_ERROR("CreateVideoStream: could not alloc stream");
        return nullptr;
    }
    // The exact rate (30000/1001 stays 30000/1001); a rate that is no rate means "the source's".
    out->frameRate = std::isfinite(_fps) && _fps > 0 ? av_d2q(_fps, 100000) : AVRational{0, 1};
    out->encoderContext->width = _width > 0 ? _width : 0;
    out->encoderContext->height = _height > 0 ? _height : 0;
    return out;
}

Transcoder::OutStream* Transcoder::CreateAudioStream(AVFormatContext* ctx)
{
    OutStream* out = CreateOutputStream(ctx, AVMEDIA_TYPE_AUDIO);
    if (!out) {
        LOG_ERROR("CreateAudioStream: could not alloc audio stream");
        return nullptr;
    }
    out->encoderContext->codec_type = AVMEDIA_TYPE_AUDIO;
    out->rematrixVolume = 1.0f;
    return out;
}

bool Transcoder::ConfigureTranscoding()
{
    for (OutStream& out : _outStreams) {
        AVCodecContext* enc = out.encoderContext;
        InStream* in = out.source;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVCodecParameters* par = in->rawStream->codecpar;
            out.stream->disposition = in->rawStream->disposition;
            enc->bits_per_raw_sample = par->bits_per_raw_sample;
            enc->chroma_sample_location = par->chroma_location;
            enc->max_b_frames = 0;
            if (_cutOnly) {
                // A cut keeps the source's picture format and level.
                enc->level = par->level;
                enc->pix_fmt = AVPixelFormat(par->format);
                enc->color_range = par->color_range;
                enc->color_primaries = par->color_primaries;
                enc->color_trc = par->color_trc;
                enc->colorspace = par->color_space;
                const AVPixelFormat* supported = out.encoder->pix_fmts;
                bool listed = !supported;
                for (const AVPixelFormat* f = supported; f && *f != AV_PIX_FMT_NONE; ++f)
                    listed = listed || *f == enc->pix_fmt;
                if (!listed)
                    enc->pix_fmt = avcodec_find_best_pix_fmt_of_list(supported, enc->pix_fmt, 0, nullptr);
            } else {
                // Every story clip alike, whatever its source: 8-bit 4:2:0 in limited range,
                // the level the encoder picks for the size and rate, so that the clips join
                // under one set of parameters.
                enc->pix_fmt = AV_PIX_FMT_YUV420P;
                enc->color_range = AVCOL_RANGE_MPEG;
                enc->bits_per_raw_sample = 8;
            }
            if (enc->width == 0 || enc->height == 0) {
                enc->width = par->width;
                enc->height = par->height;
            }
            if (enc->width != par->width || enc->height != par->height)
                enc->bits_per_raw_sample = 0;
            if (_cutOnly || out.frameRate.num == 0)
                out.frameRate = in->rawStream->r_frame_rate.num != 0 ? in->rawStream->r_frame_rate : AVRational{25, 1};
            if (out.encoder->supported_framerates) {
                const int nearest = av_find_nearest_q_idx(out.frameRate, out.encoder->supported_framerates);
                out.frameRate = out.encoder->supported_framerates[nearest];
            }
            enc->time_base = av_inv_q(out.frameRate);
            enc->framerate = out.frameRate;
            out.stream->time_base = enc->time_base; // the muxer picks a timescale that holds every picture time exactly
            out.stream->avg_frame_rate = out.frameRate;
            if (InitVideoFilters(in, &out) != 0) {
                LOG_ERROR("ConfigureTranscoding: InitVideoFilters failed");
                return false;
            }
        } else if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            out.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, KSoundChannels, 1024);
            if (!out.fifo) {
                LOG_ERROR("ConfigureTranscoding: av_audio_fifo_alloc failed");
                return false;
            }
            if (in) {
                out.stream->disposition = in->rawStream->disposition;
                enc->bits_per_raw_sample = in->rawStream->codecpar->bits_per_raw_sample;
            }
            enc->sample_rate = KSoundRate;
            av_channel_layout_uninit(&enc->ch_layout);
            av_channel_layout_default(&enc->ch_layout, KSoundChannels);
            enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
            enc->time_base = AVRational{1, KSoundRate};
            if (in) {
                const AVCodecParameters* par = in->rawStream->codecpar;
                out.resampleAudio = enc->sample_rate != par->sample_rate || enc->sample_fmt != par->format
                                    || av_channel_layout_compare(&enc->ch_layout, &par->ch_layout) != 0;
                out.resampleSampleFmt = par->format;
                out.resampleChannels = par->ch_layout.nb_channels;
                out.resampleSampleRate = par->sample_rate;
            }
        } else {
            LOG_ERROR("ConfigureTranscoding: unsupported stream");
            return false;
        }
    }
    for (OutStream& out : _outStreams) {
        if (!out.encoder) {
            LOG_ERROR("ConfigureTranscoding: no encoder");
            return false;
        }
        av_dict_set(&out.encoderOpts, "threads", "auto", 0);
        int result = avcodec_open2(out.encoderContext, out.encoder, &out.encoderOpts);
        if (result < 0) {
            LOG_ERROR(QString("ConfigureTranscoding: avcodec_open2 failed, %1").arg(ErrorText(result)));
            return false;
        }
        result = avcodec_parameters_from_context(out.stream->codecpar, out.encoderContext);
        if (result < 0) {
            LOG_ERROR(QString("ConfigureTranscoding: avcodec_parameters_from_context failed, %1").arg(ErrorText(result)));
            return false;
        }
        if (out.encoderContext->codec_type == AVMEDIA_TYPE_AUDIO)
            out.stream->time_base = out.encoderContext->time_base;
    }
    for (InStream& in : _inStreams) {
        if (!OpenInputStream(&in)) {
            LOG_ERROR("ConfigureTranscoding: OpenInputStream failed");
            return false;
        }
    }
    const int result = avformat_write_header(_outFile.ctx, &_outFile.options);
    if (result < 0) {
        LOG_ERROR(QString("ConfigureTranscoding: avformat_write_header failed, %1").arg(ErrorText(result)));
        return false;
    }
    return true;
}

int Transcoder::InitVideoFilters(InStream* input, OutStream* output)
{
    const AVCodecParameters* par = input->rawStream->codecpar;
    AVCodecContext* enc = output->encoderContext;
    AVRational ratio = input->rawStream->sample_aspect_ratio.num != 0 ? input->rawStream->sample_aspect_ratio
                                                                       : par->sample_aspect_ratio;
    if (ratio.num == 0 || ratio.den == 0)
        ratio = AVRational{0, 1};
    char arguments[256];
    snprintf(arguments, sizeof(arguments), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
             par->width, par->height, par->format, 1, AV_TIME_BASE, ratio.num, ratio.den);

    output->filterGraph = avfilter_graph_alloc();
    if (!output->filterGraph)
        return AVERROR(ENOMEM);
    int result = avfilter_graph_create_filter(&output->sourceFilter, avfilter_get_by_name("buffer"), "src",
                                              arguments, nullptr, output->filterGraph);
    if (result < 0) {
        LOG_ERROR(QString("buffer filter could not be created, %1").arg(ErrorText(result)));
        return result;
    }
    result = avfilter_graph_create_filter(&output->sinkFilter, avfilter_get_by_name("buffersink"), "out", nullptr,
                                          nullptr, output->filterGraph);
    if (result >= 0) {
        const AVPixelFormat formats[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
        result = av_opt_set_int_list(output->sinkFilter, "pix_fmts", formats, AV_PIX_FMT_NONE,
                                     AV_OPT_SEARCH_CHILDREN);
    }
    if (result < 0) {
        LOG_ERROR(QString("buffersink filter could not be created, %1").arg(ErrorText(result)));
        return result;
    }
    AVFilterContext* last = output->sourceFilter;
    if (!_cutOnly && (enc->width != par->width || enc->height != par->height)) {
        AVFilterContext* scale = nullptr;
        const QByteArray size = QString("%1:%2").arg(enc->width).arg(enc->height).toLatin1();
        result = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), "scale", size.constData(),
                                              nullptr, output->filterGraph);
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
    result = avfilter_graph_config(output->filterGraph, nullptr);
    if (result < 0) {
        LOG_ERROR("avfilter_graph_config failed.");
        return result;
    }
    enc->width = av_buffersink_get_w(output->sinkFilter);
    enc->height = av_buffersink_get_h(output->sinkFilter);
    enc->sample_aspect_ratio = output->stream->sample_aspect_ratio =
        av_buffersink_get_sample_aspect_ratio(output->sinkFilter);
    return 0;
}

bool Transcoder::OpenInputStream(InStream* input)
{
    if (!input->decodec) {
        LOG_ERROR("OpenInputStream: decoder not found");
        return false;
    }
    input->decoder = avcodec_alloc_context3(input->decodec);
    int result = input->decoder ? avcodec_parameters_to_context(input->decoder, input->rawStream->codecpar)
                                : AVERROR(ENOMEM);
    if (result >= 0) {
        // Packets reach the decoder with their times in microseconds.
        input->decoder->pkt_timebase = KMicroseconds;
        av_dict_set(&input->decoderOpts, "threads", "auto", 0);
        result = avcodec_open2(input->decoder, input->decodec, &input->decoderOpts);
    }
    if (result < 0) {
        LOG_ERROR(QString("OpenInputStream: avcodec_open2 failed, %1").arg(ErrorText(result)));
        return false;
    }
    const AVRational rate = input->rawStream->avg_frame_rate;
    input->dts = rate.num != 0 ? int64_t(-input->decoder->has_b_frames * AV_TIME_BASE / av_q2d(rate)) : 0;
    input->nextDts = input->nextPts = AV_NOPTS_VALUE;
    return true;
}

int Transcoder::ExecuteTranscoding()
{
    int result = 1;
    AVPacket* packet = nullptr;
    if (!ConfigureTranscoding())
        goto cleanup;
    packet = av_packet_alloc();
    if (!packet)
        goto cleanup;

    if (!StopRequested()) {
        bool tryAgain = false;
        for (;;) {
            const bool open = std::any_of(_outStreams.begin(), _outStreams.end(),
                                          [](const OutStream& out) { return out.source && !out.pastRecordingTime; });
            if (!open || _inFile.eofReached || tryAgain) {
                if (tryAgain && open && !_inFile.eofReached) {
                    if (StopRequested())
                        break;
                    QThread::msleep(10);
                    tryAgain = false;
                    continue;
                }
                break;
            }
            const int read = av_read_frame(_inFile.ctx, packet);
            if (read == AVERROR(EAGAIN)) {
                tryAgain = true;
            } else if (read < 0) {
                _inFile.eofReached = 1;
            } else {
                LOG_ASSERT(packet->stream_index < _inFile.streamsNo);
                InStream* stream = nullptr;
                for (InStream& in : _inStreams) {
                    if (in.rawStream->index == packet->stream_index
                        && (packet->stream_index == _videoStreamIndex || packet->stream_index == _audioStreamIndex))
                        stream = &in;
                }
                if (stream) {
                    const AVRational timeBase = stream->rawStream->time_base;
                    const int64_t offset = av_rescale_q(_inFile.tsOffset, KMicroseconds, timeBase);
                    if (packet->dts != AV_NOPTS_VALUE)
                        packet->dts += offset;
                    if (packet->pts != AV_NOPTS_VALUE)
                        packet->pts += offset;
                    const int64_t threshold = int64_t(_dtsErrorThreshold * AV_TIME_BASE);
                    if (packet->dts != AV_NOPTS_VALUE && stream->nextDts != AV_NOPTS_VALUE) {
                        const int64_t pktDts = ToMicroseconds(packet->dts, timeBase);
                        const int64_t delta = pktDts - stream->nextDts;
                        if (delta < -threshold || delta > threshold || (pktDts >= 0 && pktDts + 1 < stream->pts)) {
                            LOG_WARNING(QString("Invalid dts dropped: dts %1, currPts %2").arg(pktDts).arg(stream->pts));
                            packet->dts = AV_NOPTS_VALUE;
                        }
                        if (packet->pts != AV_NOPTS_VALUE) {
                            const int64_t ptsDelta = ToMicroseconds(packet->pts, timeBase) - stream->nextDts;
                            if (ptsDelta < -threshold || ptsDelta > threshold) {
                                LOG_WARNING(QString("Invalid pts dropped - delta: %1").arg(ptsDelta));
                                packet->pts = AV_NOPTS_VALUE;
                            }
                        }
                    }
                    const int processed = ProcessPacket(stream, packet);
                    av_packet_unref(packet);
                    if (processed < 0) {
                        LOG_ERROR("ExecuteTranscoding: ProcessPacket failed");
                        goto cleanup;
                    }
                    if (_writeFailed)
                        goto cleanup;
                } else {
                    av_packet_unref(packet);
                }
                tryAgain = false;
            }
            if (StopRequested())
                break;
        }
    }

    for (InStream& in : _inStreams) {
        if (ProcessPacket(&in, nullptr) < 0 && _writeFailed)
            goto cleanup;
    }
    if (!FlushEncoders())
        goto cleanup;
    {
        int written = av_write_trailer(_outFile.ctx);
        if (written < 0) {
            LOG_ERROR(QString("ExecuteTranscoding: av_write_trailer failed, %1").arg(ErrorText(written)));
            goto cleanup;
        }
        if (_outFile.ctx->pb && !(_outFile.ctx->oformat->flags & AVFMT_NOFILE)) {
            written = avio_closep(&_outFile.ctx->pb);
            if (written < 0) {
                LOG_ERROR(QString("ExecuteTranscoding: avio_closep failed, %1").arg(ErrorText(written)));
                goto cleanup;
            }
        }
    }
    if (StopRequested()) {
        LOG_TRACE("ExecuteTranscoding: transcoding canceled");
        goto cleanup;
    }
    result = 0;

cleanup:
    av_packet_free(&packet);
    ReleaseAll();
    return result;
}

int Transcoder::ProcessPacket(InStream* stream, const AVPacket* packet)
{
    if (stream->nextDts == AV_NOPTS_VALUE)
        stream->nextDts = stream->dts;
    if (stream->nextPts == AV_NOPTS_VALUE)
        stream->nextPts = stream->pts;
    const bool video = stream->decoder->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video && stream->decoder->codec_type != AVMEDIA_TYPE_AUDIO)
        return -1;

    AVPacket* copy = nullptr;
    if (packet) {
        copy = av_packet_clone(packet);
        if (!copy)
            return AVERROR(ENOMEM);
        const AVRational timeBase = stream->rawStream->time_base;
        if (copy->dts != AV_NOPTS_VALUE) {
            stream->nextDts = stream->dts = ToMicroseconds(copy->dts, timeBase);
            stream->sawDts = true;
            if (!video)
                stream->nextPts = stream->pts = stream->dts;
        }
        copy->pts = ToMicroseconds(copy->pts, timeBase);
        copy->dts = ToMicroseconds(copy->dts, timeBase);
        copy->duration = copy->duration > 0 ? av_rescale_q(copy->duration, timeBase, KMicroseconds) : 0;
        copy->time_base = KMicroseconds;
    }
    stream->pts = stream->nextPts;
    stream->dts = stream->nextDts;
    int result = 0;
    if (video) {
        int64_t duration = copy ? copy->duration : 0;
        if (duration == 0 && stream->rawStream->avg_frame_rate.num != 0)
            duration = int64_t(AV_TIME_BASE / av_q2d(stream->rawStream->avg_frame_rate));
        result = TranscodeVideo(stream, copy);
        stream->nextDts = stream->dts != AV_NOPTS_VALUE && duration != 0 ? stream->nextDts + duration
                                                                          : AV_NOPTS_VALUE;
    } else {
        result = TranscodeAudio(stream, copy);
    }
    av_packet_free(&copy);
    return result < 0 ? result : 0;
}

int Transcoder::TranscodeVideo(InStream* stream, AVPacket* packet)
{
    if (!stream->decodedFrame && !(stream->decodedFrame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    if (packet)
        packet->dts = stream->dts;
    int result = avcodec_send_packet(stream->decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        LOG_ERROR(QString("TranscodeVideo avcodec_send_packet failed, %1").arg(ErrorText(result)));
        return result;
    }
    OutStream& out = _outStreams[0];
    for (;;) {
        AVFrame* frame = stream->decodedFrame;
        result = avcodec_receive_frame(stream->decoder, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            LOG_ERROR(QString("TranscodeVideo avcodec_receive_frame failed, %1").arg(ErrorText(result)));
            return result;
        }
        const int64_t t = frame->best_effort_timestamp;
        if (t == AV_NOPTS_VALUE || t < 0) {
            // No time, or before the clip's start: decoded only to reach the first picture.
            if (t != AV_NOPTS_VALUE)
                stream->pts = stream->nextPts = t;
            av_frame_unref(frame);
            continue;
        }
        frame->pts = stream->pts = stream->nextPts = t;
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
            frame->sample_aspect_ratio = stream->rawStream->sample_aspect_ratio;
        result = av_buffersrc_add_frame_flags(out.sourceFilter, frame, 0);
        av_frame_unref(frame);
        if (result < 0) {
            LOG_ERROR(QString("TranscodeVideo: av_buffersrc_add_frame failed, %1").arg(ErrorText(result)));
            return -1;
        }
        if (DrainVideoFilter(stream, false) < 0)
            return -1;
    }
    if (!packet) {
        // End of the input: the graph hands out what it still holds.
        result = av_buffersrc_add_frame_flags(out.sourceFilter, nullptr, 0);
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("TranscodeVideo: av_buffersrc_add_frame failed, %1").arg(ErrorText(result)));
            return -1;
        }
        if (DrainVideoFilter(stream, true) < 0)
            return -1;
    }
    return 0;
}

int Transcoder::DrainVideoFilter(InStream* stream, bool /*flush*/)
{
    OutStream& out = _outStreams[0];
    if (!stream->filteredFrame && !(stream->filteredFrame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    for (;;) {
        const int result = av_buffersink_get_frame(out.sinkFilter, stream->filteredFrame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0) {
            LOG_WARNING(QString("av_buffersink_get_frame failed, %1").arg(ErrorText(result)));
            return 0;
        }
        AVFrame* picture = stream->filteredFrame;
        if (picture->pts != AV_NOPTS_VALUE)
            picture->pts = av_rescale_q(picture->pts, av_buffersink_get_time_base(out.sinkFilter), KMicroseconds);
        const bool ok = ProcessVideo(_outFile.ctx, &out, stream, picture);
        av_frame_unref(picture);
        if (!ok)
            return -1;
    }
}

bool Transcoder::CheckMovieLength(OutStream* out)
{
    if (_outFile.recordingTime != std::numeric_limits<int64_t>::max()
        && av_compare_ts(out->syncOpts, out->encoderContext->time_base, _outFile.recordingTime + _outFile.startTime,
                         KMicroseconds)
               >= 0) {
        out->pastRecordingTime = 1;
        return false;
    }
    return true;
}

bool Transcoder::ProcessVideo(AVFormatContext* muxer, OutStream* out, InStream* in, AVFrame* picture)
{
    if (!_skins.isEmpty()) {
        SizeSkins();
        SkinFrame(in, picture, out->encoderContext);
    }

    AVCodecContext* enc = out->encoderContext;
    double duration = 0;
    const AVStream* source = in->rawStream;
    if (source->start_time != AV_NOPTS_VALUE && in->sawDts) {
        double seconds = av_q2d(source->time_base);
        if (source->avg_frame_rate.num != 0)
            seconds = std::max(seconds, 1.0 / av_q2d(source->avg_frame_rate));
        duration = seconds / av_q2d(enc->time_base);
    }
    const double vdelta =
        (double(picture->pts - _outFile.startTime) / AV_TIME_BASE) / av_q2d(enc->time_base) - out->syncOpts + duration;
    int count = 1;
    if (vdelta < -1.1)
        count = 0;
    else if (vdelta > 1.1)
        count = int(vdelta + 0.5);
    for (int i = 0; i < count; ++i) {
        if (!CheckMovieLength(out))
            return true;
        picture->pts = out->syncOpts;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        const int result = avcodec_send_frame(enc, picture);
        if (result < 0) {
            LOG_ERROR(QString("ProcessVideo: avcodec_send_frame failed, %1").arg(ErrorText(result)));
            return false;
        }
        if (!ReceivePackets(muxer, out))
            return false;
        ++out->syncOpts;
        // A silent sound track keeps pace with the pictures.
        for (OutStream& sound : _outStreams) {
            if (sound.encoderContext->codec_type == AVMEDIA_TYPE_AUDIO && !sound.source
                && !WriteSilence(muxer, &sound, av_rescale_q(out->syncOpts, enc->time_base, AVRational{1, KSoundRate})))
                return false;
        }
    }
    return true;
}

bool Transcoder::ReceivePackets(AVFormatContext* muxer, OutStream* out)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return false;
    bool ok = true;
    for (;;) {
        const int result = avcodec_receive_packet(out->encoderContext, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            LOG_ERROR(QString("ReceivePackets: avcodec_receive_packet failed, %1").arg(ErrorText(result)));
            ok = out->encoderContext->codec_type != AVMEDIA_TYPE_VIDEO;
            break;
        }
        av_packet_rescale_ts(packet, out->encoderContext->time_base, out->stream->time_base);
        ok = WriteFrame(muxer, packet, out);
        av_packet_unref(packet);
        if (!ok)
            break;
    }
    av_packet_free(&packet);
    return ok;
}

bool Transcoder::WriteFrame(AVFormatContext* muxer, AVPacket* packet, OutStream* out)
{
    packet->stream_index = out->index;
    const int result = av_interleaved_write_frame(muxer, packet);
    if (result < 0) {
        LOG_ERROR(QString("WriteFrame: av_interleaved_write_frame failed, %1").arg(ErrorText(result)));
        _writeFailed = true;
        return false;
    }
    return true;
}

int Transcoder::TranscodeAudio(InStream* stream, AVPacket* packet)
{
    if (!stream->decodedFrame && !(stream->decodedFrame = av_frame_alloc())) {
        LOG_ERROR("TranscodeAudio: av_frame_alloc failed");
        return -1;
    }
    int result = avcodec_send_packet(stream->decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        LOG_ERROR(QString("TranscodeAudio: avcodec_send_packet failed, %1").arg(ErrorText(result)));
        return result;
    }
    OutStream* out = nullptr;
    for (OutStream& candidate : _outStreams) {
        if (candidate.source == stream)
            out = &candidate;
    }
    for (;;) {
        AVFrame* frame = stream->decodedFrame;
        result = avcodec_receive_frame(stream->decoder, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            LOG_ERROR(QString("TranscodeAudio: avcodec_receive_frame failed, %1").arg(ErrorText(result)));
            return result;
        }
        // Sound positions follow the packets: the frame's own time is not used.
        stream->pts = stream->nextPts;
        const int64_t d = frame->sample_rate > 0 ? int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate : 0;
        stream->nextPts += d;
        stream->nextDts += d;
        if (stream->pts >= 0 && out && !out->pastRecordingTime && !ProcessAudio(_outFile.ctx, out, stream, frame)) {
            av_frame_unref(frame);
            return -1;
        }
        av_frame_unref(frame);
    }
    return 0;
}

bool Transcoder::ProcessAudio(AVFormatContext* muxer, OutStream* out, InStream* in, AVFrame* samples)
{
    AVCodecContext* enc = out->encoderContext;
    const int channels = samples->ch_layout.nb_channels;
    const bool changed = samples->format != out->resampleSampleFmt || channels != out->resampleChannels
                         || samples->sample_rate != out->resampleSampleRate;
    if (!out->resampleCtxt || changed) {
        if (changed) {
            out->resampleSampleFmt = samples->format;
            out->resampleChannels = channels;
            out->resampleSampleRate = samples->sample_rate;
            swr_free(&out->resampleCtxt);
        }
        out->resampleAudio = 1;
        int result = swr_alloc_set_opts2(&out->resampleCtxt, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                         &samples->ch_layout, AVSampleFormat(samples->format), samples->sample_rate,
                                         0, nullptr);
        if (result >= 0 && out->resampleCtxt)
            result = av_opt_set_double(out->resampleCtxt, "rmvol", out->rematrixVolume, 0);
        if (result >= 0 && out->resampleCtxt)
            result = swr_init(out->resampleCtxt);
        if (result < 0) {
            LOG_ERROR(QString("ProcessAudio: swr_init() failed, %1").arg(ErrorText(result)));
            swr_free(&out->resampleCtxt);
            return true;
        }
        if (!out->resampleCtxt) {
            LOG_ERROR("ProcessAudio: resampleCtxt null");
            return true;
        }
    }
    out->syncOpts = int64_t(double(enc->sample_rate) * double(in->pts - _outFile.startTime) / AV_TIME_BASE + 0.5)
                    - av_audio_fifo_size(out->fifo);

    AVFrame* converted = av_frame_alloc();
    if (!converted)
        return true;
    converted->format = enc->sample_fmt;
    av_channel_layout_copy(&converted->ch_layout, &enc->ch_layout);
    converted->sample_rate = enc->sample_rate;
    converted->nb_samples = swr_get_out_samples(out->resampleCtxt, samples->nb_samples);
    if (converted->nb_samples > 0 && av_frame_get_buffer(converted, 0) >= 0) {
        const int count = swr_convert(out->resampleCtxt, converted->data, converted->nb_samples,
                                      const_cast<const uint8_t**>(samples->extended_data), samples->nb_samples);
        if (count < 0)
            LOG_ERROR(QString("ProcessAudio: swr_convert failed, %1").arg(ErrorText(count)));
        else if (count > 0 && av_audio_fifo_write(out->fifo, reinterpret_cast<void**>(converted->data), count) < count)
            LOG_ERROR("ProcessAudio: av_audio_fifo_write failed");
    }
    av_frame_free(&converted);

    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    while (av_audio_fifo_size(out->fifo) >= frameSize) {
        if (!EncodeAudioFrame(muxer, out, nullptr))
            return false;
        if (out->pastRecordingTime)
            break;
    }
    return true;
}

// Hands the encoder the next block of samples from the FIFO (a whole encoder frame, or the
// rest at the end), or silence for a track made here. False only when writing failed.
bool Transcoder::EncodeAudioFrame(AVFormatContext* muxer, OutStream* out, AVFrame* silence)
{
    if (!CheckMovieLength(out))
        return true;
    AVCodecContext* enc = out->encoderContext;
    AVFrame* frame = silence;
    if (!frame) {
        const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
        const int count = std::min(frameSize, av_audio_fifo_size(out->fifo));
        if (count <= 0)
            return true;
        if (!out->audioFrame && !(out->audioFrame = av_frame_alloc())) {
            LOG_ERROR("EncodeAudioFrame: av_frame_alloc failed");
            return true;
        }
        frame = out->audioFrame;
        av_frame_unref(frame);
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = count;
        int result = av_frame_get_buffer(frame, 0);
        if (result >= 0 && av_audio_fifo_read(out->fifo, reinterpret_cast<void**>(frame->data), count) < count)
            result = AVERROR(EIO);
        if (result < 0) {
            LOG_ERROR(QString("EncodeAudioFrame: av_frame_get_buffer failed, %1").arg(ErrorText(result)));
            return true;
        }
    }
    frame->pts = out->samplesSent;
    out->samplesSent += frame->nb_samples;
    out->syncOpts += frame->nb_samples;
    const int result = avcodec_send_frame(enc, frame);
    if (result < 0) {
        LOG_ERROR(QString("EncodeAudioFrame: avcodec_send_frame failed, %1").arg(ErrorText(result)));
        return true;
    }
    return ReceivePackets(muxer, out);
}

bool Transcoder::WriteSilence(AVFormatContext* muxer, OutStream* out, int64_t untilSamples)
{
    const int frameSize = out->encoderContext->frame_size > 0 ? out->encoderContext->frame_size : 1024;
    // Whole encoder frames on the way; only the last one may be shorter.
    while (!out->pastRecordingTime && out->samplesSent < untilSamples) {
        const int64_t left = untilSamples - out->samplesSent;
        if (left < frameSize && !_inFile.eofReached)
            return true;
        AVFrame* frame = av_frame_alloc();
        if (!frame)
            return true;
        frame->format = out->encoderContext->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &out->encoderContext->ch_layout);
        frame->sample_rate = out->encoderContext->sample_rate;
        frame->nb_samples = int(std::min<int64_t>(frameSize, left));
        bool ok = true;
        if (av_frame_get_buffer(frame, 0) >= 0) {
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                                   AVSampleFormat(frame->format));
            ok = EncodeAudioFrame(muxer, out, frame);
        }
        av_frame_free(&frame);
        if (!ok)
            return false;
    }
    return true;
}

bool Transcoder::FlushEncoders()
{
    const OutStream& video = _outStreams[0];
    for (OutStream& out : _outStreams) {
        AVCodecContext* enc = out.encoderContext;
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (out.source) {
                // The rest of the sound, as one last shorter frame.
                if (!out.pastRecordingTime && av_audio_fifo_size(out.fifo) > 0
                    && !EncodeAudioFrame(_outFile.ctx, &out, nullptr))
                    return false;
            } else {
                _inFile.eofReached = 1;
                const int64_t until = av_rescale_q(video.syncOpts, video.encoderContext->time_base,
                                                   AVRational{1, KSoundRate});
                if (!WriteSilence(_outFile.ctx, &out, until))
                    return false;
            }
        } else if (enc->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        const int result = avcodec_send_frame(enc, nullptr);
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("FlushEncoders: avcodec_send_frame failed, %1").arg(ErrorText(result)));
            return !_writeFailed;
        }
        if (!ReceivePackets(_outFile.ctx, &out))
            return false;
    }
    return true;
}

void Transcoder::ReleaseAll()
{
    for (OutStream& out : _outStreams) {
        avcodec_free_context(&out.encoderContext);
        av_frame_free(&out.audioFrame);
        if (out.fifo)
            av_audio_fifo_free(out.fifo);
        out.fifo = nullptr;
        swr_free(&out.resampleCtxt);
        avfilter_graph_free(&out.filterGraph);
        out.sinkFilter = out.sourceFilter = nullptr;
        av_dict_free(&out.encoderOpts);
    }
    for (InStream& in : _inStreams) {
        avcodec_free_context(&in.decoder);
        av_frame_free(&in.decodedFrame);
        av_frame_free(&in.filteredFrame);
        av_dict_free(&in.decoderOpts);
    }
    if (_inFile.ctx)
        avformat_close_input(&_inFile.ctx);
    if (_outFile.ctx) {
        if (_outFile.ctx->pb && !(_outFile.ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&_outFile.ctx->pb);
        avformat_free_context(_outFile.ctx);
        _outFile.ctx = nullptr;
    }
    av_dict_free(&_outFile.options);
}

} // namespace Varnesk
