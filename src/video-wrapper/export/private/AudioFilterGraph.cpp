// The music mixer's filter graph: parsed from its text, its inputs fed by the movie's
// streams, its output drained into the sound encoder; built again when the movie's sound
// changes its format.
#include "AudioFilter.h"

#include "Logger.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdlib>

namespace Varnesk {

namespace {

// What the encoder takes.
const char KOutputFormat[] = "sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

} // namespace

// Runs in two modes, told apart by whether a graph already exists. The first pass binds each open
// input to a movie stream and parks the open outputs until output streams claim them. A later pass
// parses the same text again, reuses those bindings and links and configures the whole graph. A
// negative return leaves a partly built graph behind, so callers must stop on it.
int AudioFilter::ConfigureFiltergraph()
{
    const bool firstPass = _graph == nullptr;
    // Frees the previous graph and all its filters, so the filter pointers kept in _graphInputs
    // and _graphOutputs are stale until the steps below replace them.
    _graph.reset(avfilter_graph_alloc());
    if (!_graph)
        return AVERROR(ENOMEM);
    AVFilterInOut* parsedInputs = nullptr;
    AVFilterInOut* parsedOutputs = nullptr;
    int result = avfilter_graph_parse2(_graph.get(), QFile::encodeName(_graphText).constData(), &parsedInputs,
                                       &parsedOutputs);
    FilterInOutPtr inputs(parsedInputs);
    FilterInOutPtr outputs(parsedOutputs);
    if (result < 0) {
        LOG_ERROR(QString("ConfigureFiltergraph: the graph cannot be parsed, %1").arg(ErrorText(result)));
        return result;
    }
    // Inputs are paired by order alone: the same text gives the same list on each parse, so the
    // second open input belongs to _graphInputs[1] again.
    size_t position = 0;
    for (AVFilterInOut* in = inputs.get(); in; in = in->next) {
        if (firstPass) {
            result = InitInputFilter(in);
            if (result < 0)
                return result;
        }
        // A graph input that no stream feeds cannot be configured.
        if (position >= _graphInputs.size())
            return AVERROR(EINVAL);
        result = ConfigureInputFilter(_graphInputs.at(position++).get(), in);
        if (result < 0)
            return result;
    }
    if (firstPass) {
        // The open outputs wait for the output streams that take them.
        for (AVFilterInOut* cur = outputs.release(); cur;) {
            AVFilterInOut* next = cur->next;
            // Cut from the list, since each OutFilter owns exactly one entry; a chain left intact
            // would have several owners.
            cur->next = nullptr;
            auto ofilter = std::make_unique<OutFilter>();
            ofilter->outTmp.reset(cur);
            ofilter->name = QString::fromUtf8(cur->name ? cur->name : "");
            _graphOutputs.push_back(std::move(ofilter));
            cur = next;
        }
        // Leaves without avfilter_graph_config, because the open outputs have no sinks linked yet.
        return 0;
    }
    position = 0;
    for (AVFilterInOut* out = outputs.get(); out; out = out->next) {
        if (position < _graphOutputs.size()) {
            result = ConfigureOutputFilter(_graphOutputs.at(position++).get(), out);
            if (result < 0)
                return result;
        }
    }
    result = avfilter_graph_config(_graph.get(), nullptr);
    if (result < 0)
        return result;
    // The rebuilt sinks hand out frames of the encoder's size again.
    for (const std::unique_ptr<OutFilter>& ofilter : _graphOutputs) {
        if (ofilter->filter && ofilter->outStream && ofilter->outStream->encoderContext
            && ofilter->outStream->encoderContext->frame_size > 0)
            av_buffersink_set_frame_size(ofilter->filter, unsigned(ofilter->outStream->encoderContext->frame_size));
    }
    return 0;
}

// Finds the movie stream behind a graph label. For "0:a", strtol yields 0 and leaves ":a", so the
// specifier is "a". A bare "0" leaves an empty specifier, which matches whichever stream of the
// pad's media type comes first.
int AudioFilter::InitInputFilter(AVFilterInOut* in)
{
    const AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    if (!in->name) {
        LOG_ERROR("InitInputFilter: unlabelled graph input");
        return AVERROR(EINVAL);
    }
    // "<file>:<stream specifier>"; the movie is the only file.
    char* rest = nullptr;
    const long fileIndex = std::strtol(in->name, &rest, 0);
    if (fileIndex != 0) {
        LOG_ERROR("InitInputFilter: invalid file index");
        return AVERROR(EINVAL);
    }
    const char* specifier = *rest == ':' ? rest + 1 : rest;
    AVFormatContext* ctx = _inFile.ctx.get();
    AVStream* found = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams && !found; ++i) {
        AVStream* stream = ctx->streams[i];
        // The comparison with 1 also turns away the negative result an invalid specifier gives.
        if (stream->codecpar->codec_type == type && avformat_match_stream_specifier(ctx, stream, specifier) == 1)
            found = stream;
    }
    if (!found) {
        LOG_ERROR("InitInputFilter: no such stream");
        return AVERROR_STREAM_NOT_FOUND;
    }
    MixInStream* ist = _inStreams.at(size_t(found->index)).get();
    // A count, not a flag: two graph inputs may draw on one stream. Any value above 0 makes
    // ProcessPacket decode the stream.
    ist->decodingNeeded++;
    found->discard = AVDISCARD_NONE;
    // Held by pointer, so the address stored in ist->filters stays valid while the vector grows.
    _graphInputs.push_back(std::make_unique<InFilter>());
    InFilter* ifilter = _graphInputs.back().get();
    ifilter->inStream = ist;
    ist->filters.push_back(ifilter);
    return 0;
}

// Builds abuffer, then atrim, then links to the graph's own input pad. The format is read from the
// decoder's context, which must therefore already describe the sound about to be pushed.
int AudioFilter::ConfigureInputFilter(InFilter* ifilter, AVFilterInOut* in)
{
    if (avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx) != AVMEDIA_TYPE_AUDIO) {
        LOG_ERROR("ConfigureInputFilter: the graph's input is not sound");
        return AVERROR(EINVAL);
    }
    AVCodecContext* dec = ifilter->inStream->decoder.get();
    // Both %1 marks take the sample rate, giving for example
    // "time_base=1/44100:sample_rate=44100:sample_fmt=fltp". That time base is the one
    // TakeDecodedFrame stamps its frames in.
    QString args = QString("time_base=1/%1:sample_rate=%1:sample_fmt=%2")
                       .arg(dec->sample_rate)
                       .arg(QString::fromLatin1(av_get_sample_fmt_name(dec->sample_fmt)));
    // A layout of unspecified order has no name that abuffer could parse, so only its channel
    // count is passed.
    char layout[128] = {0};
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC
        && av_channel_layout_describe(&dec->ch_layout, layout, sizeof(layout)) > 0)
        args += QString(":channel_layout=%1").arg(QString::fromLatin1(layout));
    else
        args += QString(":channels=%1").arg(dec->ch_layout.nb_channels);
    int result = avfilter_graph_create_filter(&ifilter->filter, avfilter_get_by_name("abuffer"), nullptr,
                                              args.toLatin1().constData(), nullptr, _graph.get());
    if (result < 0)
        return result;
    AVFilterContext* last = ifilter->filter;
    int padIndex = 0;
    // The movie's sound from 0 on.
    result = AddTrimFilter(0, &last, &padIndex);
    if (result < 0)
        return result;
    return avfilter_link(last, unsigned(padIndex), in->filter_ctx, unsigned(in->pad_idx));
}

// Ends an open output with aformat and then abuffersink. The format filter makes the graph convert
// to KOutputFormat during configuration; without it the sink would accept whatever the mix
// produces.
int AudioFilter::ConfigureOutputFilter(OutFilter* ofilter, AVFilterInOut* out)
{
    if (avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx) != AVMEDIA_TYPE_AUDIO) {
        LOG_ERROR("ConfigureOutputFilter: the graph's output is not sound");
        return AVERROR(EINVAL);
    }
    int result = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("abuffersink"), nullptr,
                                              nullptr, nullptr, _graph.get());
    if (result < 0)
        return result;
    result = av_opt_set_int(ofilter->filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
    if (result < 0)
        return result;
    AVFilterContext* format = nullptr;
    result = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), nullptr, KOutputFormat, nullptr,
                                          _graph.get());
    if (result < 0)
        return result;
    result = avfilter_link(out->filter_ctx, unsigned(out->pad_idx), format, 0);
    if (result < 0)
        return result;
    return avfilter_link(format, 0, ofilter->filter, 0);
}

// Appends an atrim filter and moves `last` and `padIndex` on to it, so the caller links from
// there. On failure both stay as they were.
int AudioFilter::AddTrimFilter(int64_t start, AVFilterContext** last, int* padIndex)
{
    const AVFilter* trim = avfilter_get_by_name("atrim");
    if (!trim)
        return AVERROR_FILTER_NOT_FOUND;
    // Allocated without being initialised, because the option has to be set before
    // avfilter_init_str reads it.
    AVFilterContext* ctx = avfilter_graph_alloc_filter((*last)->graph, trim, nullptr);
    if (!ctx)
        return AVERROR(ENOMEM);
    // Counted in microseconds. With 0, sound before time zero is cut: a frame of 1024 samples
    // starting at sample -512 loses its first 512.
    int result = av_opt_set_int(ctx, "starti", start, AV_OPT_SEARCH_CHILDREN);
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

// Lets TakeDecodedFrame skip the rebuild when the stream whose format changed is not part of the
// graph.
bool AudioFilter::FeedsGraph(const MixInStream* ist) const
{
    for (const std::unique_ptr<InFilter>& in : _graphInputs) {
        if (in->inStream == ist)
            return true;
    }
    return false;
}

} // namespace Varnesk
