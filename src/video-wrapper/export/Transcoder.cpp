/*
 * Re-encodes a time range of one source file into a new file with H.264 picture and AAC sound.
 * Init stores the request, and Work then runs three stages in a fixed order: opening and seeking
 * the source, setting up the output, and transcoding packet by packet until the clip's end. Input
 * and output records are linked by pointer: an output without a source is a silent track. Packet
 * times are turned into microseconds counted from the clip's start, and the clip's length is kept
 * in the same unit, so the two compare directly. A stop request is checked along the way and makes
 * the work return false.
 */
#include "Transcoder.h"

#include "FFmpegSetup.h"
#include "Logger.h"
#include "Skin.h"
#include "private/GaugePainter.h"
#include "private/ExportShared.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varnesk {

namespace {

using ExportShared::KDtsErrorThresholdUs;
using ExportShared::KMicroseconds;

// An unknown time stays unknown; put through av_rescale_q it would become an ordinary but
// meaningless number. 90000 in a time base of 1/90000 gives 1000000.
int64_t ToMicroseconds(int64_t value, AVRational timeBase)
{
    return value == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(value, timeBase, KMicroseconds);
}

} // namespace

Transcoder::Transcoder() = default;

Transcoder::~Transcoder() = default;

bool Transcoder::StopRequested() const
{
    // The qualified name is needed: inside the class, the member of the same name hides the
    // namespace's function.
    return Varnesk::StopRequested(_clip.control.get());
}

// Opens nothing and always returns true; the range is checked in Work. For a plain cut the size
// and rate given here are later replaced by the source's own.
bool Transcoder::Init(QString in, QString out, int width, int height, double fps, HlTranscodeAnalysisData clip,
                      bool cutOnly)
{
    InitializeFFmpeg();
    _inPath = in;
    _outPath = out;
    _width = width;
    _height = height;
    _fps = fps;
    _cutOnly = cutOnly;
    _start = clip.start;
    _end = clip.end;
    _clip = clip;
    if (!cutOnly)
        MakeSkins();
    _videoStreamIndex = _audioStreamIndex = -1;
    _lastProgressPercent = 0.0;
    _progressSent = 0;
    // The clip's share of the progress in whole steps: a weight of 0.25 gives 25.
    _progressTotal = int(_clip.progressWeight * 100);
    return true;
}

// Ignores steps below 1 and counts what was sent, so that Work can send the remainder at the end.
void Transcoder::ReportProgress(int step)
{
    if (step < 1 || !_clip.control)
        return;
    _clip.control->ReportProgress(step);
    _progressSent += step;
}

// Runs the stages in order and gives up at the first that fails, since each builds on the state
// the one before it left in the members.
bool Transcoder::Work()
{
    // A range that is not a plain forward one would shift or repeat pictures and divide by
    // zero in the progress: refused before anything is opened or created.
    if (!std::isfinite(_start) || !std::isfinite(_end) || _start < 0 || _start >= _end) {
        LOG_ERROR(QString("Work: invalid clip range, start: %1, end: %2")
                      .arg(QString::number(_start, 'g', 6), QString::number(_end, 'g', 6)));
        return false;
    }
    if (_overlaysUnreadable) {
        LOG_ERROR("Work: the clip's overlays cannot be drawn");
        return false;
    }
    if (!ProcessInput()) {
        LOG_ERROR("ProcessInput failed");
        return false;
    }
    if (!ProcessOutput()) {
        LOG_ERROR("ProcessOutput failed");
        return false;
    }
    if (!ExecuteTranscoding()) {
        LOG_ERROR("ExecuteTranscoding failed");
        return false;
    }
    // Tops the progress up to the clip's full share: with 22 of 25 steps sent, 3 go now. A
    // remainder of 0 is dropped by ReportProgress.
    ReportProgress(_progressTotal - _progressSent);
    return true;
}

bool Transcoder::ProcessInput()
{
    if (!_inFile.Open(_inPath, "ProcessInput", _clip.control.get()))
        return false;
    AVFormatContext* ctx = _inFile.ctx.get();
    if (!CreateInputStreams(ctx)) {
        LOG_ERROR("ProcessInput: CreateInputStreams failed");
        return false;
    }
    // The clip's start on the source's own clock, in microseconds. A source that begins at 1.4 s
    // and a start of 2 s give 3400000, because _start counts from the source's beginning and not
    // from time 0.
    const int64_t ts = (ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0) + int64_t(_start * AV_TIME_BASE);
    _inFile.eofReached = false;
    // The negative offset moves the clip's start to 0, which is what recordingTime and _sourceEnd
    // are measured from.
    _inFile.tsOffset = -ts;
    if (_start > 0) {
        // The target is also the upper bound, so the seek lands at or before the clip's start.
        // Decoding has to begin at an earlier key picture for the first wanted picture to come out
        // whole.
        const int result = avformat_seek_file(ctx, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0);
        if (result < 0) {
            LOG_ERROR(QString("ProcessInput, avformat_seek_file failed in %1, ts: %2, %3")
                          .arg(_inPath)
                          .arg(ts)
                          .arg(ErrorText(result)));
            return false;
        }
    }
    return true;
}

// Picks the streams to use. If several have the same codec, the last one wins, and its index and
// its record are replaced together.
bool Transcoder::CreateInputStreams(AVFormatContext* ctx)
{
    _inStreams.reserve(2);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        const AVCodecID id = stream->codecpar->codec_id;
        if (id != AV_CODEC_ID_AAC && id != AV_CODEC_ID_H264)
            continue; // the camera's data and preview tracks, other codecs
        if (!avcodec_find_decoder(id)) {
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
            return other.stream->codecpar->codec_id == id;
        });
        if (same == _inStreams.end())
            same = _inStreams.emplace(_inStreams.end());
        same->stream = stream;
    }
    return true;
}

// Makes and opens the decoder for one input record, which then owns it, and sets the record's
// clocks to their starting values.
bool Transcoder::OpenInputStream(InStream* input)
{
    const AVCodec* codec = avcodec_find_decoder(input->stream->codecpar->codec_id);
    if (!codec) {
        LOG_ERROR("OpenInputStream: decoder not found");
        return false;
    }
    input->decoder.reset(avcodec_alloc_context3(codec));
    int result = input->decoder ? avcodec_parameters_to_context(input->decoder.get(), input->stream->codecpar)
                                : AVERROR(ENOMEM);
    if (result >= 0) {
        // Packets reach the decoder with their times in microseconds.
        input->decoder->pkt_timebase = KMicroseconds;
        Dictionary options;
        av_dict_set(&options.options, "threads", "auto", 0);
        result = avcodec_open2(input->decoder.get(), codec, &options.options);
    }
    if (result < 0) {
        LOG_ERROR(QString("OpenInputStream: avcodec_open2 failed, %1").arg(ErrorText(result)));
        return false;
    }
    const AVRational rate = input->stream->avg_frame_rate;
    // With B-frames, decoding runs ahead of display, so the decoding clock starts below 0. Two
    // such pictures at 25 per second give -80000 microseconds. A stream without an average rate
    // starts at 0.
    input->dts = rate.num != 0 ? int64_t(-input->decoder->has_b_frames * AV_TIME_BASE / av_q2d(rate)) : 0;
    // Marks the running clocks as not yet set; the first ProcessPacket call fills them from dts
    // and pts.
    input->nextDts = input->nextPts = AV_NOPTS_VALUE;
    return true;
}

// Null means that the stream is not one of the two in use, and the caller drops the packet.
InStream* Transcoder::StreamOf(int streamIndex)
{
    if (streamIndex != _videoStreamIndex && streamIndex != _audioStreamIndex)
        return nullptr;
    for (InStream& in : _inStreams) {
        if (in.stream->index == streamIndex)
            return &in;
    }
    return nullptr;
}

// Feeds packets to the decoders until every output that has a source is past the clip's end, then
// drains and finishes the file. The set-up must come first, because it opens the codecs and writes
// the header.
bool Transcoder::ExecuteTranscoding()
{
    if (!ConfigureTranscoding())
        return false;
    PacketPtr packet = MakePacket();
    if (!packet)
        return false;
    // A silent track has no source and so does not keep the reading going.
    const auto open = [this] {
        return std::any_of(_outStreams.begin(), _outStreams.end(),
                           [](const Output& out) { return out.source && !out.pastRecordingTime; });
    };
    while (!StopRequested() && open() && !_inFile.eofReached) {
        const ReadResult read = _inFile.Read(packet.get(), "ExecuteTranscoding", _clip.control.get());
        if (read == ReadResult::Failed)
            return false;
        if (read != ReadResult::Packet)
            break; // the end, or stopped while waiting
        InStream* stream = StreamOf(packet->stream_index);
        if (!stream) {
            av_packet_unref(packet.get());
            continue;
        }
        _inFile.PrepareTimes(packet.get(), *stream, KDtsErrorThresholdUs, true);
        const int processed = ProcessPacket(stream, packet.get());
        av_packet_unref(packet.get());
        // _writeFailed is looked at besides the result, so a failed write ends the work even when
        // the call itself returned no error.
        if (processed < 0 || _writeFailed) {
            LOG_ERROR("ExecuteTranscoding: ProcessPacket failed");
            return false;
        }
    }
    // Stopped: what the decoders and encoders still hold is of no use, and draining them
    // would keep the stop waiting for several pictures' work.
    if (StopRequested()) {
        LOG_TRACE("ExecuteTranscoding: transcoding canceled");
        return false;
    }

    // A source that ends before the clip does gives no clip: checked before anything more
    // is written.
    if (!StopRequested() && open() && !ReachedClipEnd())
        return false;

    // What the decoders and the picture's graph still hold, then what the encoders hold.
    for (InStream& in : _inStreams) {
        // A null packet asks the stream's decoder for what it still holds.
        if (ProcessPacket(&in, nullptr) < 0) {
            LOG_ERROR(QString("ExecuteTranscoding: draining the decoders of %1 failed").arg(_inPath));
            return false;
        }
    }
    // The encoders are flushed after the decoders, because pictures and sound released by the
    // drain above still have to be encoded. The file is finished once both are empty.
    if (!FlushEncoders() || !_outFile.Finish("ExecuteTranscoding"))
        return false;
    // A stop that arrives during the drain still gives false, even though the file has been
    // finished by then.
    if (StopRequested()) {
        LOG_TRACE("ExecuteTranscoding: transcoding canceled");
        return false;
    }
    return true;
}

// Tells whether the source had enough material for the clip, and logs and notes the failure if
// not. It relies on the picture being the first output, as ProcessOutput adds it.
bool Transcoder::ReachedClipEnd() const
{
    // Frame-exact: the source may end up to one picture of the clip before the clip's end
    // (its last picture lasts that long).
    const Output& video = _outStreams.front();
    const int64_t picture = av_rescale_q(1, video.encoderContext->time_base, KMicroseconds);
    // At 25 pictures per second one picture is 40000 microseconds, so a 5 s clip accepts a source
    // that ends at 4960000 or later. INT64_MIN means that no packet with a time was seen.
    if (_sourceEnd != INT64_MIN && _sourceEnd + picture >= _outFile.recordingTime)
        return true;
    const auto seconds = [](double value) { return QString::number(value, 'f', 3); };
    // _sourceEnd counts from the clip's start, so _start is added to give the message a time in
    // the source.
    const double sourceEnd = _sourceEnd == INT64_MIN ? _start : _start + double(_sourceEnd) / AV_TIME_BASE;
    LOG_ERROR(QString("ExecuteTranscoding: %1 ends at %2 s, before the end of the clip at %3 s")
                  .arg(_inPath, seconds(sourceEnd), seconds(_end)));
    if (_clip.control)
        _clip.control->NoteSystemFailure(ExportFailure::Kind::SourceEndsEarly, _inPath, 0);
    return false;
}

// Takes one packet through decoding and onwards, or drains the stream if packet is null. Keeps the
// stream's running clocks and returns 0 on success or a negative value on failure.
int Transcoder::ProcessPacket(InStream* stream, const AVPacket* packet)
{
    if (stream->nextDts == AV_NOPTS_VALUE)
        stream->nextDts = stream->dts;
    if (stream->nextPts == AV_NOPTS_VALUE)
        stream->nextPts = stream->pts;
    const bool video = stream->decoder->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video && stream->decoder->codec_type != AVMEDIA_TYPE_AUDIO)
        return -1;

    PacketPtr copy;
    if (packet) {
        // The times are changed below, so this is done on a clone; the caller keeps and releases
        // its own packet.
        copy.reset(av_packet_clone(packet));
        if (!copy)
            return AVERROR(ENOMEM);
        const AVRational timeBase = stream->stream->time_base;
        // A packet's own decoding time replaces the predicted one. Sound is not reordered, so
        // there it serves as the presentation time too.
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
        // Packets of both picture and sound count here. The maximum is needed because pictures
        // arrive in decoding order.
        if (copy->pts != AV_NOPTS_VALUE)
            _sourceEnd = std::max(_sourceEnd, copy->pts + copy->duration);
    }
    stream->pts = stream->nextPts;
    stream->dts = stream->nextDts;
    int result = 0;
    if (video) {
        int64_t duration = copy ? copy->duration : 0;
        // A packet without a duration is taken to last one picture at the average rate: 30000/1001
        // gives 33366 microseconds.
        if (duration == 0 && stream->stream->avg_frame_rate.num != 0)
            duration = int64_t(AV_TIME_BASE / av_q2d(stream->stream->avg_frame_rate));
        result = TranscodeVideo(stream, copy.get());
        // Predicts the decoding time of the next packet in case it carries none. Without a known
        // time or duration there is nothing to predict from, and the clock is marked as unset.
        stream->nextDts = stream->dts != AV_NOPTS_VALUE && duration != 0 ? stream->nextDts + duration
                                                                          : AV_NOPTS_VALUE;
    } else {
        result = TranscodeAudio(stream, copy.get());
    }
    return result < 0 ? result : 0;
}

// ---------------------------------------------------------------------------------------
// Output set-up

bool Transcoder::ProcessOutput()
{
    if (!_outFile.Create(_outPath, "ProcessOutput", _clip.control.get()))
        return false;
    AVFormatContext* ctx = _outFile.ctx.get();
    // At most two outputs are added below, so the records do not move and pointers to them stay
    // good.
    _outStreams.reserve(2);

    // The picture has to be added first: ReachedClipEnd and ConfigureTranscoding take the front
    // output as the picture.
    if (!AddOutputStream(ctx, AVMEDIA_TYPE_VIDEO, 0))
        return false;
    // One record is kept per codec, so two records mean that there is both H.264 and AAC. A plain
    // cut of a source without sound gets no audio stream.
    if (_inStreams.size() >= 2) {
        if (!AddOutputStream(ctx, AVMEDIA_TYPE_AUDIO, 1))
            return false;
    } else if (!_cutOnly) {
        // A story clip always carries sound, so that every clip of a story joins alike:
        // silence as long as the picture.
        if (!AddOutputStream(ctx, AVMEDIA_TYPE_AUDIO, -1))
            return false;
    }
    // The clip's length in microseconds: 2.5 s to 7.5 s gives 5000000.
    _outFile.recordingTime = int64_t((_end - _start) * AV_TIME_BASE);
    _outFile.startTime = 0;
    if (!_outFile.OpenFile("ProcessOutput"))
        return false;

    ctx->max_delay = 700000;
    int result = av_dict_copy(&ctx->metadata, _inFile.ctx->metadata, AV_DICT_DONT_OVERWRITE);
    // A duration tag copied from the source would describe the whole source and not the clip.
    // Setting a null value deletes the entry.
    if (result >= 0)
        result = av_dict_set(&ctx->metadata, "duration", nullptr, 0);
    for (const Output& out : _outStreams) {
        if (result >= 0 && out.source)
            result = av_dict_copy(&out.stream->metadata, out.source->stream->metadata, AV_DICT_DONT_OVERWRITE);
    }
    if (result < 0) {
        LOG_ERROR(QString("ProcessOutput: the metadata cannot be copied, %1").arg(ErrorText(result)));
        return false;
    }
    // Sound that starts before its first picture (the encoder's priming) is left to the
    // container's edit list, so that the pictures start at 0.
    ctx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_AUTO;
    return true;
}

// Adds one output and links it to the input record at sourceIndex; -1 means that it has no source.
bool Transcoder::AddOutputStream(AVFormatContext* ctx, int type, int sourceIndex)
{
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    if (sourceIndex >= 0) {
        const AVCodecID codec = video ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC;
        // The picture must be record 0 and the sound record 1, in the order CreateInputStreams met
        // the codecs. A source without H.264, or with AAC ahead of it, is refused here.
        const bool valid = sourceIndex < int(_inStreams.size())
                           && _inStreams[size_t(sourceIndex)].stream->codecpar->codec_type == type
                           && _inStreams[size_t(sourceIndex)].stream->codecpar->codec_id == codec;
        if (!valid) {
            LOG_ERROR(QString("Transcoder::ProcessOutput: invalid input %1 stream").arg(video ? "video" : "audio"));
            return false;
        }
    }
    Output* out = CreateOutputStream(ctx, type);
    if (!out)
        return false;
    if (video) {
        // The exact rate (30000/1001 stays 30000/1001); a rate that is no rate means "the source's".
        out->frameRate = std::isfinite(_fps) && _fps > 0 ? av_d2q(_fps, 100000) : AVRational{0, 1};
        // A size of 0 stands for the source's size, which ConfigureVideoEncoder fills in.
        out->encoderContext->width = _width > 0 ? _width : 0;
        out->encoderContext->height = _height > 0 ? _height : 0;
    }
    out->sourceIndex = sourceIndex;
    out->source = sourceIndex >= 0 ? &_inStreams[size_t(sourceIndex)] : nullptr;
    return true;
}

// Returns a pointer into _outStreams, not an object the caller owns. The encoder is allocated here
// but opened later, in ConfigureTranscoding, once its settings are complete.
Transcoder::Output* Transcoder::CreateOutputStream(AVFormatContext* ctx, int type)
{
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    if (!stream) {
        LOG_ERROR("CreateOutputStream: avformat_new_stream failed");
        return nullptr;
    }
    Output& out = _outStreams.emplace_back();
    out.index = int(ctx->nb_streams) - 1;
    out.stream = stream;
    stream->codecpar->codec_type = AVMediaType(type);
    out.encoder = avcodec_find_encoder_by_name(type == AVMEDIA_TYPE_VIDEO ? "libx264" : "aac");
    if (!out.encoder) {
        LOG_ERROR("CreateOutputStream: avcodec_find_encoder_by_name failed");
        return nullptr;
    }
    stream->codecpar->codec_id = out.encoder->id;
    out.encoderContext.reset(avcodec_alloc_context3(out.encoder));
    if (!out.encoderContext) {
        LOG_ERROR("CreateOutputStream: avcodec_alloc_context3 failed");
        return nullptr;
    }
    out.encoderContext->codec_type = AVMediaType(type);
    // Trades a larger file for faster encoding. The option is kept until avcodec_open2 takes it.
    if (out.encoder->id == AV_CODEC_ID_H264)
        av_dict_set(&out.encoderOptions.options, "preset", "ultrafast", AV_DICT_DONT_OVERWRITE);
    // Formats such as MP4 keep the codec's parameter sets in the file header and not in the
    // packets; the encoder must know this before it is opened.
    if (ctx->oformat->flags & AVFMT_GLOBALHEADER)
        out.encoderContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return &out;
}

// Settles the picture's format, size and rate from the request and the source. It must run before
// the encoder is opened and needs an output with a source, which the picture always has.
void Transcoder::ConfigureVideoEncoder(Output& out)
{
    AVCodecContext* enc = out.encoderContext.get();
    const AVCodecParameters* par = out.source->stream->codecpar;
    out.stream->disposition = out.source->stream->disposition;
    enc->bits_per_raw_sample = par->bits_per_raw_sample;
    enc->chroma_sample_location = par->chroma_location;
    // Without B-frames the encoder puts pictures out in display order.
    enc->max_b_frames = 0;
    if (_cutOnly) {
        // A cut keeps the source's picture format and level.
        enc->level = par->level;
        enc->pix_fmt = AVPixelFormat(par->format);
        enc->color_range = par->color_range;
        enc->color_primaries = par->color_primaries;
        enc->color_trc = par->color_trc;
        enc->colorspace = par->color_space;
        // An encoder without a list is taken to accept the format. Otherwise a format missing from
        // the list is replaced by the closest one that is on it.
        const AVPixelFormat* supported = out.encoder->pix_fmts;
        bool listed = !supported;
        for (const AVPixelFormat* f = supported; f && *f != AV_PIX_FMT_NONE; ++f)
            listed = listed || *f == enc->pix_fmt;
        if (!listed)
            enc->pix_fmt = avcodec_find_best_pix_fmt_of_list(supported, enc->pix_fmt, 0, nullptr);
    } else {
        // Every story clip alike, whatever its source: 8-bit 4:2:0 in limited range, the
        // level the encoder picks for the size and rate, so that the clips join under one
        // set of parameters. The colours keep the source's tags: the pictures keep its
        // matrix, and the gauges are painted in it (GaugePainter).
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->color_range = AVCOL_RANGE_MPEG;
        enc->color_primaries = par->color_primaries;
        enc->color_trc = par->color_trc;
        enc->colorspace = par->color_space;
        enc->bits_per_raw_sample = 8;
    }
    if (enc->width == 0 || enc->height == 0) {
        enc->width = par->width;
        enc->height = par->height;
    }
    if (enc->width != par->width || enc->height != par->height)
        enc->bits_per_raw_sample = 0;
    // A rate of 0 is how AddOutputStream marks "none given". If the source states no rate either,
    // 25 pictures per second are used.
    if (_cutOnly || out.frameRate.num == 0)
        out.frameRate = out.source->stream->r_frame_rate.num != 0 ? out.source->stream->r_frame_rate : AVRational{25, 1};
    if (out.encoder->supported_framerates) {
        const int nearest = av_find_nearest_q_idx(out.frameRate, out.encoder->supported_framerates);
        out.frameRate = out.encoder->supported_framerates[nearest];
    }
    // One tick of the encoder lasts one picture, 1001/30000 s at 30000/1001; the picture count and
    // the tolerance in ReachedClipEnd are derived from this.
    enc->time_base = av_inv_q(out.frameRate);
    enc->framerate = out.frameRate;
    out.stream->time_base = enc->time_base; // the muxer picks a timescale that holds every picture time exactly
    out.stream->avg_frame_rate = out.frameRate;
}

// Settles the encoders and the picture's filters first, then opens the encoders, works out where
// the sound ends, opens the decoders and finally writes the header.
bool Transcoder::ConfigureTranscoding()
{
    for (Output& out : _outStreams) {
        if (out.encoderContext->codec_type == AVMEDIA_TYPE_VIDEO) {
            ConfigureVideoEncoder(out);
            if (InitVideoFilters(out.source, &out) != 0) {
                LOG_ERROR("ConfigureTranscoding: InitVideoFilters failed");
                return false;
            }
        } else if (!ConfigureAudioEncoder(out)) {
            return false;
        }
    }
    for (Output& out : _outStreams) {
        av_dict_set(&out.encoderOptions.options, "threads", "auto", 0);
        int result = avcodec_open2(out.encoderContext.get(), out.encoder, &out.encoderOptions.options);
        if (result < 0) {
            LOG_ERROR(QString("ConfigureTranscoding: avcodec_open2 failed, %1").arg(ErrorText(result)));
            return false;
        }
        // Copied after opening, because only then does the encoder hold the extradata the header
        // needs.
        result = avcodec_parameters_from_context(out.stream->codecpar, out.encoderContext.get());
        if (result < 0) {
            LOG_ERROR(QString("ConfigureTranscoding: avcodec_parameters_from_context failed, %1").arg(ErrorText(result)));
            return false;
        }
        // The picture's stream already got its time base in ConfigureVideoEncoder.
        if (out.encoderContext->codec_type == AVMEDIA_TYPE_AUDIO)
            out.stream->time_base = out.encoderContext->time_base;
    }
    // The clip has as many pictures as it takes to reach its end; its sound ends with the
    // last of them.
    const AVCodecContext* pictures = _outStreams.front().encoderContext.get();
    // Rounded up so that the pictures cover the whole clip: 5.01 s at 25 per second is 125.25, so
    // 126 pictures. The sound then lasts 5.04 s, which is 241920 samples in a time base of
    // 1/48000.
    const int64_t pictureCount = av_rescale_rnd(_outFile.recordingTime, pictures->time_base.den,
                                                int64_t(pictures->time_base.num) * AV_TIME_BASE, AV_ROUND_UP);
    for (Output& out : _outStreams) {
        if (out.encoderContext->codec_type == AVMEDIA_TYPE_AUDIO)
            out.sampleLimit = av_rescale_q_rnd(pictureCount, pictures->time_base, out.encoderContext->time_base,
                                               AV_ROUND_NEAR_INF);
    }
    for (InStream& in : _inStreams) {
        if (!OpenInputStream(&in)) {
            LOG_ERROR("ConfigureTranscoding: OpenInputStream failed");
            return false;
        }
    }
    // Comes last because it needs the parameters of every output stream. The muxer may change the
    // streams' time bases here, so packets have to be converted to the stream's value as it stands
    // afterwards.
    const int result = avformat_write_header(_outFile.ctx.get(), nullptr);
    if (result < 0) {
        LOG_ERROR(QString("ConfigureTranscoding: avformat_write_header failed, %1").arg(ErrorText(result)));
        return false;
    }
    return true;
}

} // namespace Varnesk
