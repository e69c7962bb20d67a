#include "AudioFilter.h"

#include "FFmpegSetup.h"
#include "Logger.h"
#include "SoundtrackMix.h"
#include "VideoUtils.h"
#include "private/ExportShared.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <limits>

namespace Varnesk {

namespace {

// The music is repeated without end and cut where the movie's sound ends; both are turned
// into planar float stereo at 48000 Hz, each scaled by its gain of the story mix
// (SoundtrackMix::StoryGains), and each output channel is their sum. Every loop of the
// music source starts its time stamps again: they are renumbered from its samples. The
// movie's sound is laid out by its time stamps (a joined movie's sound overlaps or leaves
// gaps where its clips meet), so that it stays with the picture the music is mixed under.
const char KGraphText[] =
    "amovie=%1:loop=0:format_opts=%4,asetpts=N/SR/TB,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
    "volume=%2[a1];[0:a]aresample=async=1:min_hard_comp=0.001:first_pts=0,"
    "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,volume=%3[a2];"
    "[a1][a2]amerge,pan=stereo|c0=c0+c2|c1=c1+c3[out]";
// The music source opens its file with these format options: the file protocol only, so that
// nothing in the path can make it read from anything but a local file. (It takes no interrupt
// callback; the export hands it a private copy on the local disk, made when the export starts.)
const char KMusicFormatOptions[] = "protocol_whitelist=file";
// The graph output the mixed sound comes from.
const char KGraphOutput[] = "out";

using ExportShared::Number;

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

} // namespace

void AudioFilter::FilterInOutFreer::operator()(AVFilterInOut* inOut) const
{
    avfilter_inout_free(&inOut);
}

AudioFilter::MixInStream::~MixInStream()
{
    av_channel_layout_uninit(&resampleChannelLayout);
}

AudioFilter::AudioFilter(const QString& video, const QString& music, const QString& out,
                         const ExportControl* control)
    : _control(control), _videoPath(video), _musicPath(music), _outputPath(out)
{
    // The mixed movie starts where the movie starts: no trim on the output side.
    _outFile.startTime = AV_NOPTS_VALUE;
}

AudioFilter::~AudioFilter() = default;

QString AudioFilter::GraphText(const QString& musicPath)
{
    // The path is an option value inside a filter's arguments inside the graph: escaped for
    // the option parser first (":" ends a value, "=" would make the path an option name), then
    // for the graph parser. One pass over the placeholders: nothing in the path is replaced.
    const QString path = "file:" + QFileInfo(musicPath).absoluteFilePath();
    const QString value = Escape(path, "':=");
    // A dictionary value inside the option: "=" and ":" are the dictionary's own separators.
    const QString formatOptions = Escape(Escape(KMusicFormatOptions, "':"), "'[],;");
    const SoundtrackMix::Gains gains = SoundtrackMix::StoryGains(true, false);
    return QString(KGraphText)
        .arg(Escape(value, "'[],;"), Number(gains.soundtrack), Number(gains.clip), formatOptions);
}

bool AudioFilter::Init()
{
    InitializeFFmpeg();
    _graphText = GraphText(_musicPath);
    const char* failed = !InitInput() ? "InitInput" : !InitOutput() ? "InitOutput" : nullptr;
    if (failed)
        LOG_ERROR(QString("%1 failed").arg(failed));
    return !failed;
}

// ---------------------------------------------------------------------------------------
// Input

bool AudioFilter::InitInput()
{
    if (!_inFile.Open(_videoPath, "InitInput", _control))
        return false;
    AVFormatContext* ctx = _inFile.ctx.get();
    const int64_t startTime = ctx->start_time;
    if (!AddInputStreams(ctx))
        return false;
    // A movie starting late is moved to 0; the sound's encoder delay before the picture
    // (a start below 0) is kept where it is, so that picture and sound stay together.
    _inFile.tsOffset = startTime == AV_NOPTS_VALUE || startTime < 0 ? 0 : -startTime;
    return true;
}

bool AudioFilter::AddInputStreams(AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        _inStreams.push_back(std::make_unique<MixInStream>());
        MixInStream* ist = _inStreams.back().get();
        ist->stream = stream;
        stream->discard = AVDISCARD_ALL;
        ist->codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!ist->codec) {
            LOG_ERROR(QString("AddInputStreams: avcodec_find_decoder failed, codec_id: %1")
                          .arg(int(stream->codecpar->codec_id)));
            return false;
        }
        ist->decoder.reset(avcodec_alloc_context3(ist->codec));
        if (!ist->decoder) {
            LOG_ERROR("AddInputStreams: avcodec_alloc_context3 failed");
            return false;
        }
        int result = avcodec_parameters_to_context(ist->decoder.get(), stream->codecpar);
        if (result < 0) {
            LOG_ERROR(QString("AddInputStreams: avcodec_parameters_to_context failed, %1").arg(ErrorText(result)));
            return false;
        }
        AVCodecContext* dec = ist->decoder.get();
        dec->pkt_timebase = stream->time_base;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ist->resampleSampleFmt = dec->sample_fmt;
            ist->resampleSampleRate = dec->sample_rate;
            ist->resampleChannels = dec->ch_layout.nb_channels;
            result = av_channel_layout_copy(&ist->resampleChannelLayout, &dec->ch_layout);
            if (result < 0) {
                LOG_ERROR(QString("AddInputStreams: av_channel_layout_copy failed, %1").arg(ErrorText(result)));
                return false;
            }
            const uint64_t mask = dec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? dec->ch_layout.u.mask : 0;
            LOG_TRACE(QString("Input audio params - fmt: %1, rate: %2, channels no: %3, layout: %4")
                          .arg(ist->resampleSampleFmt)
                          .arg(ist->resampleSampleRate)
                          .arg(ist->resampleChannels)
                          .arg(mask));
        } else if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            LOG_WARNING(QString("Unknown stream type %1").arg(int(stream->codecpar->codec_type)));
        }
    }
    return true;
}

int AudioFilter::InitInputStream(MixInStream* ist)
{
    if (ist->decodingNeeded > 0) {
        Dictionary options;
        av_dict_set(&options.options, "threads", "auto", 0);
        const int result = avcodec_open2(ist->decoder.get(), ist->codec, &options.options);
        if (result < 0) {
            LOG_ERROR(QString("InitInputStream: avcodec_open2 failed, %1").arg(ErrorText(result)));
            return result;
        }
    }
    ist->nextDts = AV_NOPTS_VALUE;
    ist->nextPts = AV_NOPTS_VALUE;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Output and set-up

bool AudioFilter::InitOutput()
{
    if (!_graph && ConfigureFiltergraph() < 0) {
        LOG_ERROR("InitOutput: conf error");
        return false;
    }
    if (!_outFile.Create(_outputPath, "InitOutput", _control))
        return false;
    // The movie's first stream, copied, then the graph's output, mixed.
    if (_inStreams.empty() || _inStreams.front()->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        // Any other first stream would leave an encoded stream that nothing feeds.
        LOG_ERROR(QString("InitOutput: stream 0 of %1 is not a picture").arg(_videoPath));
        return false;
    }
    if (!CreateOutputStream(AVMEDIA_TYPE_VIDEO, 0))
        return false;
    OutFilter* found = nullptr;
    for (const std::unique_ptr<OutFilter>& ofilter : _graphOutputs) {
        if (!found && ofilter->outTmp && ofilter->name == KGraphOutput)
            found = ofilter.get();
    }
    if (!found || InitOutputFilter(found) < 0) {
        LOG_ERROR("InitOutput: filter conf err");
        return false;
    }
    return _outFile.OpenFile("InitOutput");
}

AudioFilter::MixOutStream* AudioFilter::CreateOutputStream(AVMediaType type, int sourceIndex)
{
    AVFormatContext* ctx = _outFile.ctx.get();
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    if (!stream) {
        LOG_ERROR("CreateOutputStream: avformat_new_stream failed");
        return nullptr;
    }
    _outStreams.push_back(std::make_unique<MixOutStream>());
    MixOutStream* ost = _outStreams.back().get();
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
        ost->streamCopy = true;
    }
    ost->encoderContext.reset(avcodec_alloc_context3(ost->encoder));
    if (!ost->encoderContext) {
        LOG_ERROR("CreateOutputStream: avcodec_alloc_context3 failed");
        return nullptr;
    }
    ost->encoderContext->codec_type = type;
    ost->encoderContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ost->sourceIndex = sourceIndex;
    if (sourceIndex >= 0)
        _inStreams.at(size_t(sourceIndex))->stream->discard = AVDISCARD_NONE;
    return ost;
}

int AudioFilter::InitOutputFilter(OutFilter* filter)
{
    AVFilterInOut* open = filter->outTmp.get();
    if (avfilter_pad_get_type(open->filter_ctx->output_pads, open->pad_idx) != AVMEDIA_TYPE_AUDIO) {
        LOG_ERROR("InitOutputFilter: the graph's output is not sound");
        return -1;
    }
    MixOutStream* ost = CreateOutputStream(AVMEDIA_TYPE_AUDIO, -1);
    if (!ost)
        return -1;
    ost->filter = filter;
    filter->outStream = ost;
    if (ConfigureOutputFilter(filter, open) < 0) {
        LOG_ERROR("InitOutputFilter: config error");
        return -1;
    }
    filter->outTmp.reset();
    return 0;
}

bool AudioFilter::ConfigureAudioEncoder(MixOutStream* ost)
{
    AVCodecContext* enc = ost->encoderContext.get();
    AVFilterContext* sink = ost->filter->filter;
    enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
    enc->sample_rate = av_buffersink_get_sample_rate(sink);
    av_channel_layout_uninit(&enc->ch_layout);
    int result = av_buffersink_get_ch_layout(sink, &enc->ch_layout);
    if (result < 0) {
        LOG_ERROR(QString("InitTranscoding: av_buffersink_get_ch_layout failed, %1").arg(ErrorText(result)));
        return false;
    }
    enc->time_base = AVRational{1, enc->sample_rate};
    av_dict_set(&ost->encoderOptions.options, "threads", "auto", 0);
    result = avcodec_open2(enc, ost->encoder, &ost->encoderOptions.options);
    if (result < 0) {
        LOG_ERROR(QString("InitTranscoding: avcodec_open2 failed, %1").arg(ErrorText(result)));
        return false;
    }
    if (enc->frame_size > 0)
        av_buffersink_set_frame_size(sink, unsigned(enc->frame_size));
    result = avcodec_parameters_from_context(ost->stream->codecpar, enc);
    if (result < 0) {
        LOG_ERROR(QString("InitTranscoding: avcodec_parameters_from_context failed, %1").arg(ErrorText(result)));
        return false;
    }
    ost->stream->time_base = enc->time_base;
    return true;
}

int AudioFilter::InitTranscoding()
{
    // The mixed sound counts as made from the graph's one input stream.
    for (const std::unique_ptr<OutFilter>& ofilter : _graphOutputs) {
        if (!ofilter->outStream || ofilter->outStream->sourceIndex >= 0 || _graphInputs.size() != 1)
            continue;
        for (size_t i = 0; i < _inStreams.size(); ++i) {
            if (_inStreams[i].get() == _graphInputs.front()->inStream)
                ofilter->outStream->sourceIndex = int(i);
        }
    }
    int result = avfilter_graph_config(_graph.get(), nullptr);
    if (result < 0) {
        LOG_ERROR(QString("InitTranscoding: avfilter_graph_config failed, %1").arg(ErrorText(result)));
        return result;
    }
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
        if (ost->sourceIndex < 0 || size_t(ost->sourceIndex) >= _inStreams.size())
            return -1;
        MixInStream* source = _inStreams[size_t(ost->sourceIndex)].get();
        if (ost->streamCopy) {
            if (!VideoUtils::CloneStreamProperties(source->stream, ost->stream)) {
                LOG_ERROR("InitTranscoding: the picture's stream cannot be copied");
                return -1;
            }
            AVRational timeBase = source->stream->time_base;
            av_reduce(&timeBase.num, &timeBase.den, timeBase.num, timeBase.den, std::numeric_limits<int>::max());
            ost->encoderContext->time_base = timeBase;
            ost->stream->time_base = timeBase;
            continue;
        }
        source->decodingNeeded++;
        ost->encodingNeeded = 1;
        if (!ConfigureAudioEncoder(ost.get()))
            return -1;
        ost->encoderThread = std::make_unique<MixEncoder>(ost->encoderContext.get());
    }
    for (const std::unique_ptr<MixInStream>& ist : _inStreams) {
        if (InitInputStream(ist.get()) < 0)
            return -1;
    }
    result = avformat_write_header(_outFile.ctx.get(), nullptr);
    if (result < 0) {
        LOG_ERROR(QString("avformat_write_header failed, %1").arg(ErrorText(result)));
        return -1;
    }
    return 0;
}

} // namespace Varnesk
