#include "AudioFilter.h"

#include "FFmpegUtils.h"
#include "Logger.h"
#include "VideoUtils.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <limits>

namespace {

const AVRational KMicroseconds{1, AV_TIME_BASE};

// The music is repeated without end and cut where the movie's sound ends; both are turned
// into planar float stereo at 48000 Hz, the music at full level and the movie's sound at 0.3,
// and each output channel is half the music plus half the movie's sound. Every loop of the
// music source starts its time stamps again: they are renumbered from its samples. The
// movie's sound is laid out by its time stamps (a joined movie's sound overlaps or leaves
// gaps where its clips meet), so that it stays with the picture the music is mixed under.
const char KGraphText[] =
    "amovie=%1:loop=0,asetpts=N/SR/TB,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
    "volume=%2[a1];[0:a]aresample=async=1:min_hard_comp=0.001:first_pts=0,"
    "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,volume=%3[a2];"
    "[a1][a2]amerge,pan=stereo|c0<c0+c2|c1<c1+c3[out]";
// What the encoder takes.
const char KOutputFormat[] = "sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
const double KMusicVolume = 1.0;
const double KMovieVolume = 0.3;

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

// Puts a backslash before every character of the set and before every backslash.
QString Escape(const QString& text, const QString& special)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == '\\' || special.contains(c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QString ErrorText(int code)
{
    return QString("%1 (%2)").arg(Varnesk::FFMPEGErrorToString(code)).arg(code);
}

} // namespace

AudioFilter::AudioFilter(const QString& video, const QString& music, const QString& out)
    : videoPath(video), musicPath(music), outputPath(out)
{
}

AudioFilter::~AudioFilter()
{
    for (FilterGraph* fg : filterGraphs) {
        avfilter_graph_free(&fg->graph);
        for (InFilter* in : fg->inputs)
            delete in;
        for (OutFilter* out : fg->outputs) {
            avfilter_inout_free(&out->outTmp);
            delete out;
        }
        delete fg;
    }
    for (OutFile* of : outFiles) {
        if (of->ctx) {
            if (!(of->ctx->oformat->flags & AVFMT_NOFILE))
                avio_closep(&of->ctx->pb);
            avformat_free_context(of->ctx);
        }
        delete of;
    }
    for (OutStream* ost : outStreams) {
        av_frame_free(&ost->filteredFrame);
        avcodec_free_context(&ost->encCtxt);
        av_dict_free(&ost->encoderOpts);
        delete ost;
    }
    for (InFile* file : inFiles) {
        avformat_close_input(&file->ctx);
        delete file;
    }
    for (InStream* ist : inStreams) {
        av_frame_free(&ist->decodedFrame);
        av_frame_free(&ist->filterFrame);
        av_dict_free(&ist->decoderOpts);
        delete ist->filters;
        avcodec_free_context(&ist->decCtxt);
        av_channel_layout_uninit(&ist->resampleChannelLayout);
        delete ist;
    }
}

QString AudioFilter::GraphText(const QString& musicPath)
{
    // The path is an option value inside a filter's arguments inside the graph: escaped for
    // the option parser first (":" ends a value, "=" would make the path an option name), then
    // for the graph parser. One pass over the placeholders: nothing in the path is replaced.
    const QString path = "file:" + QFileInfo(musicPath).absoluteFilePath();
    const QString value = Escape(path, "':=");
    return QString(KGraphText).arg(Escape(value, "'[],;"), Number(KMusicVolume), Number(KMovieVolume));
}

// ---------------------------------------------------------------------------------------
// Input

int AudioFilter::InitInput(const char* path)
{
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        LOG_ERROR("InitInput: avformat_alloc_context failed");
        return -1;
    }
    ctx->video_codec_id = AV_CODEC_ID_NONE;
    ctx->audio_codec_id = AV_CODEC_ID_NONE;
    ctx->flags |= AVFMT_FLAG_NONBLOCK;
    int result = Varnesk::OpenMp4Input(&ctx, path);
    if (result < 0) {
        LOG_ERROR(QString("InitInput: avformat_open_input failed, err: %1").arg(ErrorText(result)));
        return -1;
    }
    result = avformat_find_stream_info(ctx, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("InitInput: avformat_find_stream_info failed, err: %1").arg(ErrorText(result)));
        avformat_close_input(&ctx);
        return -1;
    }
    const int64_t startTime = ctx->start_time;
    if (!AddInputStreams(ctx)) {
        avformat_close_input(&ctx);
        return -1;
    }
    auto* file = new InFile;
    file->ctx = ctx;
    file->firstStreamIndex = inStreams.size() - int(ctx->nb_streams);
    // A movie starting late is moved to 0; the sound's encoder delay before the picture
    // (a start below 0) is kept where it is, so that picture and sound stay together.
    file->tsOffset = startTime == AV_NOPTS_VALUE || startTime < 0 ? 0 : -startTime;
    file->startTime = 0;
    file->recordingTime = INT64_MAX;
    file->streamCount = int(ctx->nb_streams);
    inFiles.append(file);
    return 0;
}

bool AudioFilter::AddInputStreams(AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        auto* ist = new InStream;
        ist->filters = new QVector<InFilter*>;
        inStreams.append(ist);
        ist->stream = stream;
        ist->fileIndex = inFiles.size();
        stream->discard = AVDISCARD_ALL;
        ist->decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!ist->decoder) {
            LOG_ERROR(QString("AddInputStreams: avcodec_find_decoder failed, codec_id: %1")
                          .arg(int(stream->codecpar->codec_id)));
            return false;
        }
        ist->filterInRescaleDeltaLast = AV_NOPTS_VALUE;
        ist->decCtxt = avcodec_alloc_context3(ist->decoder);
        if (!ist->decCtxt) {
            LOG_ERROR("AddInputStreams: avcodec_alloc_context3 failed");
            return false;
        }
        const int result = avcodec_parameters_to_context(ist->decCtxt, stream->codecpar);
        if (result < 0) {
            LOG_ERROR(QString("AddInputStreams: avcodec_parameters_to_context failed with error %1").arg(result));
            return false;
        }
        ist->decCtxt->pkt_timebase = stream->time_base;
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            ist->resampleSampleFmt = ist->decCtxt->sample_fmt;
            ist->resampleSampleRate = ist->decCtxt->sample_rate;
            ist->resampleChannels = ist->decCtxt->ch_layout.nb_channels;
            av_channel_layout_copy(&ist->resampleChannelLayout, &ist->decCtxt->ch_layout);
            const uint64_t mask =
                ist->decCtxt->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? ist->decCtxt->ch_layout.u.mask : 0;
            LOG_TRACE(QString("Input audio params - fmt: %1, rate: %2, channels no: %3, layout: %4")
                          .arg(ist->resampleSampleFmt)
                          .arg(ist->resampleSampleRate)
                          .arg(ist->resampleChannels)
                          .arg(mask));
            break;
        }
        case AVMEDIA_TYPE_VIDEO:
            break;
        default:
            LOG_WARNING(QString("Unknown stream type %1").arg(int(stream->codecpar->codec_type)));
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Filter graph

int AudioFilter::CreateFilterComplex(const QString& text)
{
    auto* fg = new FilterGraph;
    fg->index = filterGraphs.size();
    fg->graphDesc = text;
    filterGraphs.append(fg);
    return 0;
}

int AudioFilter::ConfigureFiltergraph(FilterGraph* fg)
{
    const bool firstPass = fg->graph == nullptr;
    avfilter_graph_free(&fg->graph);
    fg->graph = avfilter_graph_alloc();
    if (!fg->graph)
        return AVERROR(ENOMEM);
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    int result = avfilter_graph_parse2(fg->graph, QFile::encodeName(fg->graphDesc).constData(), &inputs, &outputs);
    if (result < 0) {
        LOG_ERROR(QString("ConfigureFiltergraph: the graph cannot be parsed, err: %1").arg(ErrorText(result)));
        return result;
    }
    int position = 0;
    for (AVFilterInOut* in = inputs; in; in = in->next) {
        if (firstPass) {
            result = InitInputFilter(fg, in);
            if (result < 0)
                break;
        }
        // A graph input that no stream feeds cannot be configured.
        if (position >= fg->inputs.size()) {
            result = AVERROR(EINVAL);
            break;
        }
        result = ConfigureInputFilter(fg, fg->inputs.at(position++), in);
        if (result < 0)
            break;
    }
    avfilter_inout_free(&inputs);
    if (result < 0) {
        avfilter_inout_free(&outputs);
        return result;
    }
    if (firstPass) {
        for (AVFilterInOut* cur = outputs; cur;) {
            AVFilterInOut* next = cur->next;
            cur->next = nullptr;
            auto* ofilter = new OutFilter;
            ofilter->graph = fg;
            ofilter->outTmp = cur;
            ofilter->name = QString::fromUtf8(cur->name ? cur->name : "");
            fg->outputs.append(ofilter);
            cur = next;
        }
        return 0;
    }
    position = 0;
    for (AVFilterInOut* out = outputs; out; out = out->next) {
        if (position < fg->outputs.size())
            ConfigureOutputFilter(fg, fg->outputs.at(position++), out);
    }
    avfilter_inout_free(&outputs);
    result = avfilter_graph_config(fg->graph, nullptr);
    if (result < 0)
        return result;
    // The rebuilt sinks hand out frames of the encoder's size again.
    for (OutFilter* ofilter : fg->outputs) {
        if (ofilter->filter && ofilter->outStream && ofilter->outStream->encCtxt
            && ofilter->outStream->encCtxt->frame_size > 0)
            av_buffersink_set_frame_size(ofilter->filter, unsigned(ofilter->outStream->encCtxt->frame_size));
    }
    return 0;
}

int AudioFilter::InitInputFilter(FilterGraph* fg, AVFilterInOut* in)
{
    const AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    if (!in->name) {
        LOG_ERROR("InitInputFilter: unlabelled graph input");
        return AVERROR(EINVAL);
    }
    char* rest = nullptr;
    const long fileIndex = strtol(in->name, &rest, 0);
    if (fileIndex < 0 || fileIndex >= inFiles.size()) {
        LOG_ERROR("InitInputFilter: invalid file index");
        return AVERROR(EINVAL);
    }
    const char* specifier = *rest == ':' ? rest + 1 : rest;
    InFile* file = inFiles.at(int(fileIndex));
    AVStream* found = nullptr;
    for (unsigned i = 0; i < file->ctx->nb_streams && !found; ++i) {
        AVStream* stream = file->ctx->streams[i];
        if (stream->codecpar->codec_type == type && avformat_match_stream_specifier(file->ctx, stream, specifier) == 1)
            found = stream;
    }
    if (!found) {
        LOG_ERROR("InitInputFilter: no such stream");
        return AVERROR_STREAM_NOT_FOUND;
    }
    InStream* ist = inStreams.at(file->firstStreamIndex + found->index);
    ist->decodingNeeded++;
    found->discard = AVDISCARD_NONE;
    auto* ifilter = new InFilter;
    ifilter->inStream = ist;
    ifilter->graph = fg;
    fg->inputs.append(ifilter);
    ist->filters->append(ifilter);
    return 0;
}

int AudioFilter::ConfigureInputFilter(FilterGraph* fg, InFilter* ifilter, AVFilterInOut* in)
{
    LOG_ASSERT(avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx) == AVMEDIA_TYPE_AUDIO);
    return ConfigureInputAudioFilter(fg, ifilter, in);
}

int AudioFilter::ConfigureInputAudioFilter(FilterGraph* fg, InFilter* ifilter, AVFilterInOut* in)
{
    AVCodecContext* dec = ifilter->inStream->decCtxt;
    InFile* file = inFiles.at(ifilter->inStream->fileIndex);
    QString args = QString("time_base=1/%1:sample_rate=%1:sample_fmt=%2")
                       .arg(dec->sample_rate)
                       .arg(QString::fromLatin1(av_get_sample_fmt_name(dec->sample_fmt)));
    char layout[128] = {0};
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC
        && av_channel_layout_describe(&dec->ch_layout, layout, sizeof(layout)) > 0)
        args += QString(":channel_layout=%1").arg(QString::fromLatin1(layout));
    else
        args += QString(":channels=%1").arg(dec->ch_layout.nb_channels);
    int result = avfilter_graph_create_filter(&ifilter->filter, avfilter_get_by_name("abuffer"), nullptr,
                                              args.toLatin1().constData(), nullptr, fg->graph);
    if (result < 0)
        return result;
    AVFilterContext* last = ifilter->filter;
    int padIndex = 0;
    result = AddTrimFilter(file->startTime == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : 0, file->recordingTime, &last,
                           &padIndex, nullptr);
    if (result < 0)
        return result;
    return avfilter_link(last, unsigned(padIndex), in->filter_ctx, unsigned(in->pad_idx));
}

int AudioFilter::ConfigureOutputFilter(FilterGraph* fg, OutFilter* ofilter, AVFilterInOut* out)
{
    LOG_ASSERT(avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx) == AVMEDIA_TYPE_AUDIO);
    return ConfigureOutputAudioFilter(fg, ofilter, out);
}

int AudioFilter::ConfigureOutputAudioFilter(FilterGraph* fg, OutFilter* ofilter, AVFilterInOut* out)
{
    OutStream* ost = ofilter->outStream;
    OutFile* of = outFiles.at(ost->fileIndex);
    AVFilterContext* last = out->filter_ctx;
    int padIndex = out->pad_idx;
    int result = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("abuffersink"), nullptr,
                                              nullptr, nullptr, fg->graph);
    if (result < 0)
        return result;
    result = av_opt_set_int(ofilter->filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
    if (result < 0)
        return result;
    AVFilterContext* format = nullptr;
    result = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), nullptr, KOutputFormat, nullptr,
                                          fg->graph);
    if (result < 0)
        return result;
    result = avfilter_link(last, unsigned(padIndex), format, 0);
    if (result < 0)
        return result;
    last = format;
    padIndex = 0;
    result = AddTrimFilter(of->startTime, of->recordingTime, &last, &padIndex, nullptr);
    if (result < 0)
        return result;
    return avfilter_link(last, unsigned(padIndex), ofilter->filter, 0);
}

int AudioFilter::AddTrimFilter(int64_t start, int64_t duration, AVFilterContext** last, int* padIndex,
                               const char* name)
{
    const AVMediaType type = avfilter_pad_get_type((*last)->output_pads, *padIndex);
    if (duration == INT64_MAX && start == AV_NOPTS_VALUE)
        return 0;
    LOG_ASSERT(type == AVMEDIA_TYPE_AUDIO);
    const AVFilter* trim = avfilter_get_by_name("atrim");
    if (!trim)
        return -1;
    AVFilterContext* ctx = avfilter_graph_alloc_filter((*last)->graph, trim, name);
    if (!ctx)
        return AVERROR(ENOMEM);
    int result = 0;
    if (duration != INT64_MAX)
        result = av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
    if (result >= 0 && start != AV_NOPTS_VALUE)
        result = av_opt_set_int(ctx, "starti", start, AV_OPT_SEARCH_CHILDREN);
    if (result < 0)
        return result;
    result = avfilter_init_str(ctx, nullptr);
    if (result < 0)
        return result;
    result = avfilter_link(*last, unsigned(*padIndex), ctx, 0);
    if (result < 0)
        return result;
    *last = ctx;
    *padIndex = 0;
    return 0;
}

int AudioFilter::IsInStreamInFilterGraph(FilterGraph* fg, InStream* ist)
{
    for (InFilter* in : fg->inputs) {
        if (in->inStream == ist)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Output and set-up

bool AudioFilter::Init()
{
    Varnesk::VideoUtils::Initialize();
    CreateFilterComplex(GraphText(musicPath));
    if (InitInput(Varnesk::FfmpegFileName(videoPath).constData()) != 0) {
        LOG_ERROR("InitInput  failed");
        return false;
    }
    if (InitOutput(Varnesk::FfmpegFileName(outputPath).constData()) != 0) {
        LOG_ERROR("InitOutput  failed");
        return false;
    }
    return true;
}

int AudioFilter::InitOutput(const char* path)
{
    for (FilterGraph* fg : filterGraphs) {
        if (fg->graph)
            continue;
        if (ConfigureFiltergraph(fg) < 0) {
            LOG_ERROR("InitOutput: conf error");
            return -1;
        }
    }
    auto* of = new OutFile;
    of->firstStreamIndex = outStreams.size();
    outFiles.append(of);
    AVFormatContext* ctx = nullptr;
    avformat_alloc_output_context2(&ctx, nullptr, nullptr, path);
    if (!ctx) {
        LOG_ERROR("InitOutput: avformat_alloc_output_context2 failed");
        return -1;
    }
    of->ctx = ctx;
    const StreamInfo map[] = {{0, 0, QString()}, {0, 0, QStringLiteral("out")}};
    for (const StreamInfo& entry : map) {
        if (!entry.label.isEmpty()) {
            OutFilter* found = nullptr;
            for (FilterGraph* fg : filterGraphs) {
                for (OutFilter* ofilter : fg->outputs) {
                    if (!found && ofilter->outTmp && ofilter->name == entry.label)
                        found = ofilter;
                }
            }
            if (!found || InitOutputFilter(found, ctx) < 0) {
                LOG_ERROR("InitOutput: filter conf err");
                return -1;
            }
            continue;
        }
        InFile* file = inFiles.value(entry.fileIndex);
        if (!file || entry.streamIndex >= file->streamCount)
            return -1;
        const int sourceIndex = file->firstStreamIndex + entry.streamIndex;
        // The picture is copied; any other first stream would leave an encoded stream
        // that nothing feeds.
        if (inStreams.at(sourceIndex)->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            LOG_ERROR(QString("InitOutput: stream %1 of %2 is not a picture").arg(entry.streamIndex).arg(videoPath));
            return -1;
        }
        if (!CreateOutputStream(ctx, AVMEDIA_TYPE_VIDEO, sourceIndex))
            return -1;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = avio_open2(&ctx->pb, path, AVIO_FLAG_WRITE, &ctx->interrupt_callback, &options);
    av_dict_free(&options);
    if (result < 0) {
        LOG_ERROR(QString("InitOutput: avio_open2 failed, err: %1").arg(ErrorText(result)));
        return -1;
    }
    return 0;
}

OutStream* AudioFilter::CreateOutputStream(AVFormatContext* ctx, AVMediaType type, int sourceIndex)
{
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    if (!stream) {
        LOG_ERROR("CreateOutputStream: avformat_new_stream failed");
        return nullptr;
    }
    auto* ost = new OutStream;
    outStreams.append(ost);
    ost->fileIndex = outFiles.size() - 1;
    ost->index = int(ctx->nb_streams) - 1;
    ost->stream = stream;
    stream->codecpar->codec_type = type;
    if (type == AVMEDIA_TYPE_AUDIO) {
        ost->encoder = avcodec_find_encoder_by_name("aac");
        if (!ost->encoder) {
            LOG_ERROR("CreateOutputStream: the aac encoder is missing");
            return nullptr;
        }
        stream->codecpar->codec_id = ost->encoder->id;
    } else {
        ost->streamCopy = 1;
    }
    ost->encCtxt = avcodec_alloc_context3(ost->encoder);
    if (!ost->encCtxt) {
        LOG_ERROR("CreateOutputStream: avcodec_alloc_context3 failed");
        return nullptr;
    }
    ost->encCtxt->codec_type = type;
    ost->encCtxt->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ost->sourceIndex = sourceIndex;
    if (sourceIndex >= 0)
        inStreams.at(sourceIndex)->stream->discard = AVDISCARD_NONE;
    ost->lastMuxDts = AV_NOPTS_VALUE;
    return ost;
}

OutStream* AudioFilter::CreateVideoStream(AVFormatContext* ctx, int sourceIndex)
{
    return CreateOutputStream(ctx, AVMEDIA_TYPE_VIDEO, sourceIndex);
}

OutStream* AudioFilter::CreateAudioStream(AVFormatContext* ctx, int sourceIndex)
{
    OutStream* ost = CreateOutputStream(ctx, AVMEDIA_TYPE_AUDIO, sourceIndex);
    if (ost)
        ost->encCtxt->codec_type = AVMEDIA_TYPE_AUDIO;
    return ost;
}

int AudioFilter::InitOutputFilter(OutFilter* filter, AVFormatContext* ctx)
{
    const AVMediaType type = avfilter_pad_get_type(filter->outTmp->filter_ctx->output_pads, filter->outTmp->pad_idx);
    if (type != AVMEDIA_TYPE_AUDIO) {
        LOG_ERROR("InitOutputFilter: the graph's output is not sound");
        return -1;
    }
    OutStream* ost = CreateAudioStream(ctx, -1);
    if (!ost)
        return -1;
    ost->sourceIndex = -1;
    ost->filter = filter;
    filter->outStream = ost;
    if (ConfigureOutputFilter(filter->graph, filter, filter->outTmp) < 0) {
        LOG_ERROR("InitOutputFilter: config error");
        return -1;
    }
    avfilter_inout_free(&filter->outTmp);
    return 0;
}

int AudioFilter::InitTranscoding()
{
    for (FilterGraph* fg : filterGraphs) {
        for (OutFilter* ofilter : fg->outputs) {
            if (!ofilter->outStream || ofilter->outStream->sourceIndex >= 0 || fg->inputs.size() != 1)
                continue;
            ofilter->outStream->sourceIndex = inStreams.lastIndexOf(fg->inputs.first()->inStream);
        }
    }
    for (FilterGraph* fg : filterGraphs) {
        const int result = avfilter_graph_config(fg->graph, nullptr);
        if (result < 0) {
            LOG_ERROR(QString("InitTranscoding: avfilter_graph_config failed, err: %1").arg(ErrorText(result)));
            return result;
        }
    }
    for (OutStream* ost : outStreams) {
        InStream* source = inStreams.value(ost->sourceIndex);
        if (!source)
            return -1;
        if (ost->streamCopy) {
            if (!Varnesk::VideoUtils::CloneStreamProperties(source->stream, ost->stream)) {
                LOG_ERROR("InitTranscoding: the picture's stream cannot be copied");
                return -1;
            }
            AVRational timeBase = source->stream->time_base;
            av_reduce(&timeBase.num, &timeBase.den, timeBase.num, timeBase.den, std::numeric_limits<int>::max());
            ost->encCtxt->time_base = timeBase;
            ost->stream->time_base = timeBase;
            LOG_ASSERT(ost->stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
            continue;
        }
        source->decodingNeeded++;
        ost->encodingNeeded = 1;
        AVCodecContext* enc = ost->encCtxt;
        LOG_ASSERT(enc->codec_type == AVMEDIA_TYPE_AUDIO);
        AVFilterContext* sink = ost->filter->filter;
        enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
        enc->sample_rate = av_buffersink_get_sample_rate(sink);
        av_channel_layout_uninit(&enc->ch_layout);
        int result = av_buffersink_get_ch_layout(sink, &enc->ch_layout);
        if (result < 0)
            return -1;
        enc->time_base = AVRational{1, enc->sample_rate};
        av_dict_set(&ost->encoderOpts, "threads", "auto", 0);
        result = avcodec_open2(enc, ost->encoder, &ost->encoderOpts);
        if (result < 0) {
            LOG_ERROR(QString("InitTranscoding: avcodec_open2 failed, err: %1").arg(ErrorText(result)));
            return -1;
        }
        if (enc->frame_size > 0)
            av_buffersink_set_frame_size(sink, unsigned(enc->frame_size));
        result = avcodec_parameters_from_context(ost->stream->codecpar, enc);
        if (result < 0) {
            LOG_ERROR("InitTranscoding: avcodec_parameters_from_context failed");
            return -1;
        }
        ost->stream->time_base = enc->time_base;
    }
    for (int i = 0; i < inStreams.size(); ++i) {
        const int result = InitInputStream(i);
        if (result < 0)
            return -1;
    }
    for (OutFile* of : outFiles) {
        const int result = avformat_write_header(of->ctx, nullptr);
        if (result < 0) {
            LOG_ERROR(QString("avformat_write_header failed, err: %1").arg(ErrorText(result)));
            return -1;
        }
    }
    return 0;
}

int AudioFilter::InitInputStream(int index)
{
    InStream* ist = inStreams.at(index);
    if (ist->decodingNeeded > 0) {
        ist->decCtxt->opaque = ist;
        av_dict_set(&ist->decoderOpts, "threads", "auto", 0);
        const int result = avcodec_open2(ist->decCtxt, ist->decoder, &ist->decoderOpts);
        if (result < 0) {
            LOG_ERROR(QString("InitInputStream: avcodec_open2 failed, err: %1").arg(ErrorText(result)));
            return result;
        }
    }
    ist->nextDts = AV_NOPTS_VALUE;
    ist->nextPts = AV_NOPTS_VALUE;
    return 0;
}

// ---------------------------------------------------------------------------------------
// The mixing loop

int AudioFilter::ApplyFilter()
{
    int result = InitTranscoding();
    if (result >= 0) {
        bool failed = false;
        while (ShouldContinueTranscoding()) {
            const int step = DoTranscode();
            if (step == AVERROR_EOF && ShouldContinueTranscoding()) {
                // Every unfinished stream waits for input that cannot come.
                LOG_ERROR("DoTranscode failed: no stream can go on");
                failed = true;
                break;
            }
            if (step < 0 && step != AVERROR_EOF && step != AVERROR(EAGAIN)) {
                LOG_ERROR(QString("DoTranscode failed, err: %1").arg(ErrorText(step)));
                failed = true;
                break;
            }
            if (writeFailed)
                break;
        }
        for (InStream* ist : inStreams) {
            if (!inFiles.at(ist->fileIndex)->eofReached && ist->decodingNeeded > 0)
                ProcessPacket(ist, nullptr);
        }
        if (FlushEncoders() < 0)
            failed = true;
        for (OutFile* of : outFiles) {
            const int written = av_write_trailer(of->ctx);
            if (written < 0) {
                LOG_ERROR(QString("ApplyFilter: av_write_trailer failed, err: %1").arg(ErrorText(written)));
                failed = true;
            }
            if (of->ctx->pb) {
                if (of->ctx->pb->error < 0) {
                    LOG_ERROR(QString("ApplyFilter: writing failed, err: %1").arg(ErrorText(of->ctx->pb->error)));
                    failed = true;
                }
                if (avio_closep(&of->ctx->pb) < 0)
                    failed = true;
            }
        }
        for (InStream* ist : inStreams) {
            if (ist->decodingNeeded > 0)
                avcodec_free_context(&ist->decCtxt);
        }
        result = failed || writeFailed ? -1 : 0;
    }
    for (OutStream* ost : outStreams)
        av_dict_free(&ost->encoderOpts);
    return result;
}

int AudioFilter::DoTranscode()
{
    OutStream* ost = GetNextOutputStream();
    if (!ost)
        return AVERROR_EOF;
    InStream* ist = nullptr;
    if (ost->filter) {
        const int result = TranscodeFromFilter(ost->filter->graph, &ist);
        if (result < 0)
            return result;
        if (!ist)
            return 0;
    } else {
        ist = inStreams.value(ost->sourceIndex);
        if (!ist)
            return -1;
    }
    const int result = ProcessInput(ist->fileIndex);
    if (result == AVERROR(EAGAIN)) {
        if (inFiles.at(ist->fileIndex)->eagain)
            ost->unavailable = 1;
        return 0;
    }
    if (result == AVERROR_EOF)
        return 0;
    if (result < 0)
        return result;
    return ProcessFilteredFrames();
}

OutStream* AudioFilter::GetNextOutputStream()
{
    OutStream* next = nullptr;
    int64_t smallest = INT64_MAX;
    for (OutStream* ost : outStreams) {
        const int64_t position = ost->lastMuxDts == AV_NOPTS_VALUE
                                     ? INT64_MIN
                                     : av_rescale_q(ost->lastMuxDts, ost->stream->time_base, KMicroseconds);
        if (!ost->unavailable && !ost->finished && position < smallest) {
            smallest = position;
            next = ost;
        }
    }
    return next;
}

int AudioFilter::ShouldContinueTranscoding()
{
    for (OutStream* ost : outStreams) {
        if (!ost->finished)
            return 1;
    }
    return 0;
}

void AudioFilter::ResetEagain()
{
    for (InFile* file : inFiles)
        file->eagain = 0;
    for (OutStream* ost : outStreams)
        ost->unavailable = 0;
}

int AudioFilter::TranscodeFromFilter(FilterGraph* fg, InStream** best)
{
    *best = nullptr;
    const int result = avfilter_graph_request_oldest(fg->graph);
    if (result >= 0)
        return ProcessFilteredFrames();
    if (result == AVERROR_EOF) {
        const int processed = ProcessFilteredFrames();
        for (OutFilter* ofilter : fg->outputs) {
            if (ofilter->outStream)
                CloseOutputStream(ofilter->outStream);
        }
        return processed;
    }
    if (result != AVERROR(EAGAIN))
        return result;
    unsigned mostFailed = 0;
    for (InFilter* ifilter : fg->inputs) {
        InStream* ist = ifilter->inStream;
        InFile* file = inFiles.at(ist->fileIndex);
        if (file->eagain || file->eofReached)
            continue;
        const unsigned failed = av_buffersrc_get_nb_failed_requests(ifilter->filter);
        if (failed > mostFailed) {
            mostFailed = failed;
            *best = ist;
        }
    }
    if (!*best) {
        for (OutFilter* ofilter : fg->outputs) {
            if (ofilter->outStream)
                ofilter->outStream->unavailable = 1;
        }
    }
    return 0;
}

int AudioFilter::ProcessInput(int fileIndex)
{
    InFile* file = inFiles.at(fileIndex);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    int result = av_read_frame(file->ctx, pkt);
    if (result == AVERROR(EAGAIN)) {
        av_packet_free(&pkt);
        file->eagain = 1;
        return AVERROR(EAGAIN);
    }
    if (result < 0) {
        av_packet_free(&pkt);
        // The end of the movie (a read error counts as its end): the decoders give out what
        // they still hold, one frame per step; then the copied picture is finished. The
        // mixed sound goes on until the graph has given out the rest of the movie's sound.
        for (int i = 0; i < file->streamCount; ++i) {
            InStream* ist = inStreams.at(file->firstStreamIndex + i);
            if (ist->decodingNeeded > 0) {
                const int drained = ProcessPacket(ist, nullptr);
                if (drained < 0) {
                    LOG_ERROR("ProcessPacket failed");
                    return drained;
                }
                if (drained > 0)
                    return 0;
            }
            for (OutStream* ost : outStreams) {
                if (ost->sourceIndex == file->firstStreamIndex + i && ost->streamCopy)
                    ost->finished = 3;
            }
        }
        file->eofReached = 1;
        return AVERROR(EAGAIN);
    }
    ResetEagain();
    InStream* ist = inStreams.value(file->firstStreamIndex + pkt->stream_index);
    if (!ist || pkt->stream_index >= file->streamCount) {
        av_packet_free(&pkt);
        return 0;
    }
    const AVRational tb = ist->stream->time_base;
    const int64_t offset = av_rescale_q(file->tsOffset, KMicroseconds, tb);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;
    if (pkt->dts != AV_NOPTS_VALUE && ist->nextDts != AV_NOPTS_VALUE) {
        const int64_t delta = av_rescale_q(pkt->dts, tb, KMicroseconds) - ist->nextDts;
        if (float(delta) < -1.08e11f || float(delta) > 1.08e11f) {
            LOG_WARNING("Dropped invalid dts");
            pkt->dts = AV_NOPTS_VALUE;
        }
        if (pkt->pts != AV_NOPTS_VALUE) {
            const int64_t ptsDelta = av_rescale_q(pkt->pts, tb, KMicroseconds) - ist->nextDts;
            if (float(ptsDelta) < -1.08e11f || float(ptsDelta) > 1.08e11f) {
                LOG_WARNING("Dropped invalid pts");
                pkt->pts = AV_NOPTS_VALUE;
            }
        }
    }
    result = ProcessPacket(ist, pkt);
    av_packet_free(&pkt);
    if (result < 0) {
        LOG_ERROR("ProcessPacket failed");
        return result;
    }
    return 0;
}

int AudioFilter::ProcessPacket(InStream* ist, const AVPacket* pkt)
{
    const AVRational tb = ist->stream->time_base;
    if (!ist->sawFirstTs) {
        const AVRational rate = ist->stream->avg_frame_rate;
        ist->dts = rate.num ? int64_t(-ist->decCtxt->has_b_frames * double(AV_TIME_BASE) / av_q2d(rate)) : 0;
        ist->pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist->decodingNeeded) {
            ist->dts += av_rescale_q(pkt->pts, tb, KMicroseconds);
            ist->pts = ist->dts;
        }
        ist->sawFirstTs = 1;
    }
    if (ist->nextDts == AV_NOPTS_VALUE)
        ist->nextDts = ist->dts;
    if (ist->nextPts == AV_NOPTS_VALUE)
        ist->nextPts = ist->pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist->dts = ist->nextDts = av_rescale_q(pkt->dts, tb, KMicroseconds);
        if (ist->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !ist->decodingNeeded)
            ist->pts = ist->nextPts = ist->dts;
    }
    int gotOutput = 0;
    if (ist->decodingNeeded) {
        ist->pts = ist->nextPts;
        ist->dts = ist->nextDts;
        LOG_ASSERT(ist->decCtxt->codec_type == AVMEDIA_TYPE_AUDIO);
        const int result = DecodeAudioPacket(ist, pkt, &gotOutput);
        if (result < 0)
            return result;
    } else {
        ist->dts = ist->nextDts;
        LOG_ASSERT(ist->stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
        if (pkt && pkt->duration)
            ist->nextDts += av_rescale_q(pkt->duration, tb, KMicroseconds);
        else if (ist->stream->avg_frame_rate.num)
            ist->nextDts += av_rescale_q(1, av_inv_q(ist->stream->avg_frame_rate), KMicroseconds);
        ist->pts = ist->dts;
        ist->nextPts = ist->nextDts;
    }
    if (pkt) {
        for (OutStream* ost : outStreams) {
            if (ShouldProcessPacket(ist, ost) && !ost->encodingNeeded) {
                const int result = CopyPacket(ist, ost, pkt);
                if (result < 0)
                    return result;
            }
        }
    }
    return gotOutput ? 1 : 0;
}

int AudioFilter::ShouldProcessPacket(InStream* ist, OutStream* ost)
{
    const InFile* file = inFiles.at(ist->fileIndex);
    const OutFile* of = outFiles.at(ost->fileIndex);
    return ost->sourceIndex == file->firstStreamIndex + ist->stream->index && !ost->finished
           && (of->startTime == AV_NOPTS_VALUE || ist->pts >= of->startTime);
}

int AudioFilter::CopyPacket(InStream* ist, OutStream* ost, const AVPacket* pkt)
{
    LOG_ASSERT(ost->encCtxt->codec_type == AVMEDIA_TYPE_VIDEO);
    OutFile* of = outFiles.at(ost->fileIndex);
    InFile* file = inFiles.at(ist->fileIndex);
    const int64_t start = of->startTime == AV_NOPTS_VALUE ? 0 : of->startTime;
    const AVRational inTb = ist->stream->time_base;
    const AVRational outTb = ost->stream->time_base;
    const int64_t offset = av_rescale_q(start, KMicroseconds, outTb);
    if (of->recordingTime != INT64_MAX && ist->pts >= of->recordingTime + start) {
        CloseOutputStream(ost);
        return 0;
    }
    if (file->recordingTime != INT64_MAX
        && ist->pts >= file->recordingTime + file->ctx->start_time + file->startTime) {
        CloseOutputStream(ost);
        return 0;
    }
    ost->syncOpts++;
    AVPacket* copy = av_packet_alloc();
    if (!copy || av_packet_ref(copy, pkt) < 0) {
        av_packet_free(&copy);
        return AVERROR(ENOMEM);
    }
    copy->pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pkt->pts, inTb, outTb) - offset;
    copy->dts = (pkt->dts == AV_NOPTS_VALUE ? av_rescale_q(ist->dts, KMicroseconds, outTb)
                                            : av_rescale_q(pkt->dts, inTb, outTb))
                - offset;
    copy->duration = av_rescale_q(pkt->duration, inTb, outTb);
    copy->pos = -1;
    return WriteFrame(outFiles.at(ost->fileIndex)->ctx, copy, ost);
}

int AudioFilter::DecodeAudioPacket(InStream* ist, const AVPacket* pkt, int* gotOutput)
{
    *gotOutput = 0;
    if (!ist->decodedFrame)
        ist->decodedFrame = av_frame_alloc();
    if (!ist->filterFrame)
        ist->filterFrame = av_frame_alloc();
    if (!ist->decodedFrame || !ist->filterFrame)
        return AVERROR(ENOMEM);
    if (ist->decoderDrained)
        return 0;
    AVCodecContext* dec = ist->decCtxt;
    if (pkt) {
        const int sent = avcodec_send_packet(dec, pkt);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            LOG_ERROR(QString("DecodeAudioPacket: avcodec_send_packet failed, err: %1").arg(ErrorText(sent)));
            return sent;
        }
    } else {
        // The end of the input: the decoder gives out what it holds, one frame per call (a
        // second end after the first is refused, and nothing is lost by that).
        avcodec_send_packet(dec, nullptr);
    }
    for (;;) {
        const int received = avcodec_receive_frame(dec, ist->decodedFrame);
        if (received == AVERROR(EAGAIN))
            return 0;
        if (received == AVERROR_EOF) {
            ist->decoderDrained = true;
            // The end of the movie's sound, for every graph input it feeds.
            int ended = 0;
            for (InFilter* ifilter : *ist->filters) {
                const int result = av_buffersrc_add_frame_flags(ifilter->filter, nullptr, 0);
                if (result < 0 && ended >= 0)
                    ended = result;
            }
            return ended;
        }
        if (received < 0) {
            LOG_ERROR(QString("DecodeAudioPacket: avcodec_receive_frame failed, err: %1").arg(ErrorText(received)));
            return received;
        }
        AVFrame* frame = ist->decodedFrame;
        if (dec->sample_rate <= 0 || frame->sample_rate <= 0) {
            av_frame_unref(frame);
            return -1;
        }
        *gotOutput = 1;
        const int64_t d = int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
        if (ist->nextPts != AV_NOPTS_VALUE)
            ist->nextPts += d;
        if (ist->nextDts != AV_NOPTS_VALUE)
            ist->nextDts += d;
        const bool changed = frame->format != ist->resampleSampleFmt
                             || frame->ch_layout.nb_channels != ist->resampleChannels
                             || av_channel_layout_compare(&frame->ch_layout, &ist->resampleChannelLayout) != 0
                             || frame->sample_rate != ist->resampleSampleRate;
        if (changed) {
            ist->resampleSampleFmt = frame->format;
            ist->resampleSampleRate = frame->sample_rate;
            ist->resampleChannels = frame->ch_layout.nb_channels;
            av_channel_layout_uninit(&ist->resampleChannelLayout);
            av_channel_layout_copy(&ist->resampleChannelLayout, &frame->ch_layout);
            // The decoder's context describes the new format now: the graph is built again
            // for it.
            for (FilterGraph* fg : filterGraphs) {
                if (IsInStreamInFilterGraph(fg, ist) && ConfigureFiltergraph(fg) < 0) {
                    LOG_ERROR("ConfigureFiltergraph failed");
                    av_frame_unref(frame);
                    return -1;
                }
            }
        }
        AVRational sourceTb = ist->stream->time_base;
        int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            ist->nextPts = ist->pts = ist->nextDts = ist->dts = av_rescale_q(pts, sourceTb, KMicroseconds);
        } else {
            pts = ist->dts;
            sourceTb = KMicroseconds;
        }
        const AVRational sampleTb{1, frame->sample_rate};
        frame->pts = av_rescale_delta(sourceTb, pts, sampleTb, frame->nb_samples, &ist->filterInRescaleDeltaLast,
                                      sampleTb);
        const int pushed = PushFrame(ist, frame);
        av_frame_unref(frame);
        if (pushed < 0)
            return pushed;
        if (!pkt)
            return 0; // one frame per call while draining
    }
}

int AudioFilter::PushFrame(InStream* ist, AVFrame* frame)
{
    const int count = ist->filters->size();
    for (int i = 0; i < count; ++i) {
        AVFrame* toPush = frame;
        if (i < count - 1) {
            const int referenced = av_frame_ref(ist->filterFrame, frame);
            if (referenced < 0)
                return referenced;
            toPush = ist->filterFrame;
        }
        const int result = av_buffersrc_add_frame_flags(ist->filters->at(i)->filter, toPush, AV_BUFFERSRC_FLAG_PUSH);
        av_frame_unref(ist->filterFrame);
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("DecodeAudioPacket: the graph did not take the sound, err: %1").arg(ErrorText(result)));
            return result;
        }
    }
    return 0;
}

int AudioFilter::ProcessFilteredFrames()
{
    for (OutStream* ost : outStreams) {
        if (!ost->filter || !ost->filter->filter)
            continue;
        if (!ost->filteredFrame)
            ost->filteredFrame = av_frame_alloc();
        if (!ost->filteredFrame)
            return -1;
        AVFilterContext* sink = ost->filter->filter;
        OutFile* of = outFiles.at(ost->fileIndex);
        for (;;) {
            const int result = av_buffersink_get_frame_flags(sink, ost->filteredFrame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (result < 0) {
                if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
                    LOG_WARNING("av_buffersink_get_frame_flags failed");
                break;
            }
            AVFrame* frame = ost->filteredFrame;
            if (ost->finished) {
                av_frame_unref(frame);
                continue;
            }
            if (frame->pts != AV_NOPTS_VALUE) {
                const int64_t start = of->startTime == AV_NOPTS_VALUE ? 0 : of->startTime;
                frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink), ost->encCtxt->time_base)
                             - av_rescale_q(start, KMicroseconds, ost->encCtxt->time_base);
            }
            LOG_ASSERT(av_buffersink_get_type(sink) == AVMEDIA_TYPE_AUDIO);
            const int encoded = EncodeAudioFrame(of->ctx, ost, frame);
            av_frame_unref(frame);
            if (encoded < 0)
                return encoded;
        }
    }
    return 0;
}

int AudioFilter::EncodeAudioFrame(AVFormatContext* ctx, OutStream* ost, AVFrame* frame)
{
    if (!CheckVideoLength(ost))
        return 0;
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = ost->syncOpts;
    ost->syncOpts = frame->pts + frame->nb_samples;
    const int result = avcodec_send_frame(ost->encCtxt, frame);
    if (result < 0) {
        LOG_ERROR(QString("EncodeAudioFrame: avcodec_send_frame failed, err: %1").arg(ErrorText(result)));
        return result;
    }
    return ReceivePackets(ctx, ost);
}

int AudioFilter::ReceivePackets(AVFormatContext* ctx, OutStream* ost)
{
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return AVERROR(ENOMEM);
        const int result = avcodec_receive_packet(ost->encCtxt, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            av_packet_free(&packet);
            return 0;
        }
        if (result < 0) {
            av_packet_free(&packet);
            LOG_ERROR(QString("EncodeAudioFrame: avcodec_receive_packet failed, err: %1").arg(ErrorText(result)));
            return result;
        }
        if (ost->finished & 2) {
            av_packet_free(&packet);
            continue;
        }
        av_packet_rescale_ts(packet, ost->encCtxt->time_base, ost->stream->time_base);
        const int written = WriteFrame(ctx, packet, ost);
        if (written < 0)
            return written;
    }
}

int AudioFilter::CheckVideoLength(OutStream* ost)
{
    const OutFile* of = outFiles.at(ost->fileIndex);
    if (of->recordingTime == INT64_MAX
        || av_compare_ts(ost->syncOpts, ost->encCtxt->time_base, of->recordingTime, KMicroseconds) < 0)
        return 1;
    CloseOutputStream(ost);
    return 0;
}

void AudioFilter::CloseOutputStream(OutStream* ost)
{
    // Nothing more goes into this stream; the others go on to their own ends (a movie whose
    // sound ends early keeps its whole picture).
    ost->finished |= 1;
}

void AudioFilter::CloseOutputStreams(OutStream* ost, int flagsThis, int flagsOthers)
{
    for (OutStream* each : outStreams)
        each->finished |= each == ost ? flagsThis : flagsOthers;
}

int AudioFilter::WriteFrame(AVFormatContext* ctx, AVPacket* pkt, OutStream* ost)
{
    const AVMediaType type = ost->stream->codecpar->codec_type;
    if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && pkt->dts != AV_NOPTS_VALUE
        && ost->lastMuxDts != AV_NOPTS_VALUE) {
        const int64_t minimum = ost->lastMuxDts + ((ctx->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (pkt->dts < minimum) {
            LOG_WARNING("WriteFrame: correcting non-monotonous DTS");
            pkt->pts = ost->expectedPts != AV_NOPTS_VALUE ? ost->expectedPts : ost->expectedDts;
            pkt->dts = ost->expectedDts;
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
        LOG_WARNING("WriteFrame: invalid DTS");
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    }
    if (pkt->dts != AV_NOPTS_VALUE) {
        ost->lastMuxDts = pkt->dts;
        ost->expectedDts = pkt->dts + pkt->duration;
    }
    ost->expectedPts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pkt->pts + pkt->duration;
    pkt->stream_index = ost->index;
    const int result = av_interleaved_write_frame(ctx, pkt);
    av_packet_free(&pkt);
    if (result < 0) {
        LOG_ERROR(QString("WriteFrame: av_interleaved_write_frame failed, err: %1").arg(ErrorText(result)));
        writeFailed = true;
        for (OutStream* each : outStreams)
            each->finished |= 1;
        ost->finished |= 2;
        return result;
    }
    return 0;
}

int AudioFilter::FlushEncoders()
{
    for (OutStream* ost : outStreams) {
        if (!ost->encodingNeeded)
            continue;
        AVCodecContext* enc = ost->encCtxt;
        LOG_ASSERT(enc->codec_type == AVMEDIA_TYPE_AUDIO);
        if (enc->frame_size <= 1 || (ost->finished & 2))
            continue;
        int result = avcodec_send_frame(enc, nullptr);
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("FlushEncoders: encode failed, err: %1").arg(ErrorText(result)));
            return result;
        }
        result = ReceivePackets(outFiles.at(ost->fileIndex)->ctx, ost);
        if (result < 0) {
            LOG_ERROR("FlushEncoders: encode failed");
            return result;
        }
    }
    return 0;
}
