/*
 * Wraps the FFmpeg calls an export step makes between its input movie and its output file. Packets
 * come from InFile::Read, have their times shifted and checked by PrepareTimes, and go through
 * DecodePacket, which passes frames to a callback; ReceivePackets does the same for an encoder's
 * packets, and OutFile::Write gives packets to the muxer. An output file goes through Create,
 * OpenFile, Write and Finish in that order. The ExportControl given to Open or Create is kept as a
 * plain pointer: it can interrupt FFmpeg's blocking calls, and it is told of file errors, so it
 * has to outlive the file objects.
 */
#include "ExportStreams.h"

#include "ExportControl.h"
#include "FFmpegUtils.h"
#include "Logger.h"
#include "private/ExportShared.h"

#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace Varnesk {

namespace {

using ExportShared::KMicroseconds;
// How long a read that has nothing yet waits before it tries again.
constexpr unsigned long KReadRetryMs = 10;

} // namespace

void FilterGraphFreer::operator()(AVFilterGraph* graph) const
{
    // FFmpeg wants the pointer's address so that it can null it; here that only clears the local
    // copy, which is enough because the unique_ptr is already letting go.
    avfilter_graph_free(&graph);
}

void AudioFifoFreer::operator()(AVAudioFifo* fifo) const
{
    av_audio_fifo_free(fifo);
}

void ResamplerFreer::operator()(SwrContext* context) const
{
    swr_free(&context);
}

void OutputContextCloser::operator()(AVFormatContext* context) const
{
    // Freeing a format context does not close its file, so this has to come first. Formats with
    // AVFMT_NOFILE do their own I/O and have no pb to close. After OutFile::Finish has closed the
    // file, pb is null and this step is skipped.
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

Dictionary::~Dictionary()
{
    av_dict_free(&options);
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept
{
    // Without this check a self-assignment would free the options it is meant to keep.
    if (this != &other) {
        av_dict_free(&options);
        options = other.options;
        other.options = nullptr;
    }
    return *this;
}

QString ErrorText(int code)
{
    return QString("err: %1 (code: %2)").arg(FFMPEGErrorToString(code)).arg(code);
}

int DecodePacket(InStream* stream, const AVPacket* packet, const char* who,
                 const std::function<bool(AVFrame* frame)>& take, DecodedFrames frames)
{
    // The frame is made on the stream's first packet and reused for every later one.
    if (!stream->decodedFrame && !(stream->decodedFrame = MakeFrame())) {
        LOG_ERROR(QString("%1: av_frame_alloc failed").arg(who));
        return AVERROR(ENOMEM);
    }
    int result = avcodec_send_packet(stream->decoder.get(), packet);
    // AVERROR_EOF means the decoder has already been told of the end. A drain with
    // DecodedFrames::First sends the null packet on each call, so from the second call on this is
    // the normal answer, and the frames still held must be received all the same.
    if (result < 0 && result != AVERROR_EOF) {
        LOG_ERROR(QString("%1: avcodec_send_packet failed, %2").arg(who, ErrorText(result)));
        return result;
    }
    AVFrame* frame = stream->decodedFrame.get();
    for (;;) {
        result = avcodec_receive_frame(stream->decoder.get(), frame);
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result == AVERROR_EOF)
            return KDecoderDrained;
        if (result < 0) {
            LOG_ERROR(QString("%1: avcodec_receive_frame failed, %2").arg(who, ErrorText(result)));
            return result;
        }
        // The frame is unreferenced before the result is looked at, so a failing `take` leaves no
        // buffer behind in the reused frame. A `take` that wants the picture or sound for longer
        // must move it out or add its own reference.
        const bool ok = take(frame);
        av_frame_unref(frame);
        if (!ok)
            return -1;
        if (frames == DecodedFrames::First)
            return 0;
    }
}

int ReceivePackets(AVCodecContext* encoder, const char* who, const std::function<bool(AVPacket* packet)>& give)
{
    PacketPtr packet = MakePacket();
    if (!packet)
        return AVERROR(ENOMEM);
    for (;;) {
        const int result = avcodec_receive_packet(encoder, packet.get());
        // An encoder that wants more input and one that has been flushed to its end both give 0;
        // the caller knows which it is from whether it has sent the flush.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0) {
            LOG_ERROR(QString("%1: avcodec_receive_packet failed, %2").arg(who, ErrorText(result)));
            return result;
        }
        const bool ok = give(packet.get());
        av_packet_unref(packet.get());
        if (!ok)
            return -1;
    }
}

void SetInterrupt(AVFormatContext* context, const ExportControl* control)
{
    if (!control)
        return;
    // FFmpeg takes a plain C function, so the lambda captures nothing and finds the control
    // through `opaque`. The const_cast below only gets the pointer through a void*; the callback
    // makes it const again.
    context->interrupt_callback.callback = [](void* opaque) {
        return static_cast<const ExportControl*>(opaque)->StopRequested() ? 1 : 0;
    };
    context->interrupt_callback.opaque = const_cast<ExportControl*>(control);
}

bool InFile::Open(const QString& filePath, const char* who, const ExportControl* control)
{
    path = filePath;
    this->control = control;
    // The context is allocated here, and not left to the open call, so that the interrupt callback
    // is already in place while the file is being opened.
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        LOG_ERROR(QString("%1: avformat_alloc_context failed").arg(who));
        return false;
    }
    // With this flag av_read_frame may answer AVERROR(EAGAIN) and return; the waiting is then done
    // in Read, which looks at the control between tries.
    context->flags |= AVFMT_FLAG_NONBLOCK;
    SetInterrupt(context, control);
    // Every input is an MP4 on a local disk; a failed open frees the context.
    int result = OpenMp4Input(&context, FfmpegFileName(path).constData());
    // An interrupted open can also surface as some other error, so a failure after a stop request
    // counts as the stop too and is not reported as a fault of the file.
    if (result == AVERROR_EXIT || (result < 0 && StopRequested(control))) {
        LOG_TRACE(QString("%1: stopped while opening %2").arg(who, path));
        return false;
    }
    if (result < 0) {
        LOG_ERROR(QString("%1: could not open file: %2, %3").arg(who, path, ErrorText(result)));
        NoteReadFailure(control, path, result);
        return false;
    }
    ctx.reset(context);
    result = avformat_find_stream_info(context, nullptr);
    if (result == AVERROR_EXIT || (result < 0 && StopRequested(control))) {
        LOG_TRACE(QString("%1: stopped while probing %2").arg(who, path));
        return false;
    }
    if (result < 0) {
        LOG_ERROR(QString("%1: avformat_find_stream_info failed for %2, %3").arg(who, path, ErrorText(result)));
        // The I/O layer's own error, when there is one, says more about the cause than the probe's
        // result.
        NoteReadFailure(control, path, context->pb && context->pb->error < 0 ? context->pb->error : result);
        return false;
    }
    return true;
}

ReadResult InFile::Read(AVPacket* packet, const char* who, const ExportControl* control)
{
    for (;;) {
        const ReadResult result = ReadOnce(packet, who);
        // Again leaves this loop only after a stop request; a packet, the end or a failure is
        // returned even then.
        if (result != ReadResult::Again || StopRequested(control))
            return result;
        QThread::msleep(KReadRetryMs);
    }
}

ReadResult InFile::ReadOnce(AVPacket* packet, const char* who)
{
    int result = av_read_frame(ctx.get(), packet);
    // FFmpeg can return a packet although the I/O beneath it has failed. The end of the file and
    // "nothing yet" are also kept in pb->error but are no failures, so they are let through.
    if (result >= 0 && ctx->pb && ctx->pb->error < 0 && ctx->pb->error != AVERROR_EOF
        && ctx->pb->error != AVERROR(EAGAIN)) {
        // The file's read failed inside this packet: what came is torn, and a decoder that
        // hides damage would let it into the export unnoticed.
        result = ctx->pb->error;
        av_packet_unref(packet);
    }
    if (result >= 0)
        return ReadResult::Packet;
    if (result == AVERROR(EAGAIN))
        return ReadResult::Again;
    if (result == AVERROR_EOF) {
        eofReached = true;
        return ReadResult::End;
    }
    if (result == AVERROR_EXIT) {
        // The export was told to stop: no fault of the file.
        LOG_TRACE(QString("%1: stopped while reading %2").arg(who, path));
        // A stop gives the same result as a read error, but without NoteReadFailure; a caller that
        // must tell them apart asks the control.
        return ReadResult::Failed;
    }
    LOG_ERROR(QString("%1: reading %2 failed, %3").arg(who, path, ErrorText(result)));
    NoteReadFailure(control, path, result);
    return ReadResult::Failed;
}

void InFile::PrepareTimes(AVPacket* packet, const InStream& in, int64_t thresholdUs, bool dropBehindPts) const
{
    const AVRational timeBase = in.stream->time_base;
    // The offset is turned into the stream's units once: 500000 microseconds in a 1/90000 time
    // base are 45000 ticks.
    const int64_t offset = av_rescale_q(tsOffset, KMicroseconds, timeBase);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += offset;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += offset;
    // Both checks below measure from nextDts, so without it, or without a decode time in the
    // packet, the shifted pts passes unchecked.
    if (packet->dts == AV_NOPTS_VALUE || in.nextDts == AV_NOPTS_VALUE)
        return;
    const int64_t dts = av_rescale_q(packet->dts, timeBase, KMicroseconds);
    const int64_t delta = dts - in.nextDts;
    // A jump of exactly thresholdUs is still accepted. The extra microsecond in the last test
    // absorbs rounding from the time base: with in.pts at 1000000, a dts of 999999 is kept and
    // 999998 is dropped. Only the time is forgotten; the packet itself stays.
    if (delta < -thresholdUs || delta > thresholdUs || (dropBehindPts && dts >= 0 && dts + 1 < in.pts)) {
        LOG_WARNING(QString("Invalid dts dropped: dts %1, currPts %2").arg(dts).arg(in.pts));
        packet->dts = AV_NOPTS_VALUE;
    }
    if (packet->pts != AV_NOPTS_VALUE) {
        const int64_t ptsDelta = av_rescale_q(packet->pts, timeBase, KMicroseconds) - in.nextDts;
        if (ptsDelta < -thresholdUs || ptsDelta > thresholdUs) {
            LOG_WARNING(QString("Invalid pts dropped - delta: %1").arg(ptsDelta));
            packet->pts = AV_NOPTS_VALUE;
        }
    }
}

// This body runs before the ctx member is destroyed, so pb can still be asked for its error; the
// holder closes the file afterwards. Once Finish has got as far as closing, pb is null and nothing
// is told twice.
OutFile::~OutFile()
{
    // A write that failed on the way (the muxer's writes keep the file's error) and was not
    // told by Finish.
    if (ctx && ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE) && ctx->pb->error < 0)
        NoteWriteFailure(control, path, ctx->pb->error);
}

bool OutFile::Create(const QString& filePath, const char* who, const ExportControl* control)
{
    path = filePath;
    this->control = control;
    AVFormatContext* context = nullptr;
    const int result = avformat_alloc_output_context2(&context, nullptr, nullptr, FfmpegFileName(path).constData());
    if (result < 0 || !context) {
        LOG_ERROR(QString("%1: could not create output context for %2, %3").arg(who, path, ErrorText(result)));
        return false;
    }
    // OpenFile passes this same callback on to avio_open2, so it has to be set before the file is
    // opened.
    SetInterrupt(context, control);
    ctx.reset(context);
    return true;
}

bool OutFile::OpenFile(const char* who)
{
    if (ctx->oformat->flags & AVFMT_NOFILE)
        return true;
    // avio_open2 hands back the options it did not use, and the holder frees them on either way
    // out.
    Dictionary options;
    av_dict_set(&options.options, "protocol_whitelist", "file", 0);
    const int result =
        avio_open2(&ctx->pb, FfmpegFileName(path).constData(), AVIO_FLAG_WRITE, &ctx->interrupt_callback, &options.options);
    if (result < 0) {
        LOG_ERROR(QString("%1: cannot open file %2, %3").arg(who, path, ErrorText(result)));
        NoteWriteFailure(control, path, result);
        return false;
    }
    return true;
}

int OutFile::Write(AVPacket* packet, const OutStream& out, const char* who)
{
    // Only the stream index is filled in here; the packet's times must already be in the output
    // stream's time base.
    packet->stream_index = out.index;
    const int result = av_interleaved_write_frame(ctx.get(), packet);
    if (result < 0)
        LOG_ERROR(QString("%1: av_interleaved_write_frame failed for %2, %3").arg(who, path, ErrorText(result)));
    return result < 0 ? result : 0;
}

bool OutFile::Finish(const char* who)
{
    // The file's own error tells why a write failed better than the muxer's result (a full
    // disk, not a refused packet); the destructor tells the control.
    int result = av_interleaved_write_frame(ctx.get(), nullptr);
    if (result < 0) {
        LOG_ERROR(QString("%1: flushing %2 failed, %3").arg(who, path, ErrorText(result)));
        return false;
    }
    result = av_write_trailer(ctx.get());
    if (result < 0) {
        LOG_ERROR(QString("%1: av_write_trailer failed for %2, %3").arg(who, path, ErrorText(result)));
        return false;
    }
    if (!ctx->pb || (ctx->oformat->flags & AVFMT_NOFILE))
        return true;
    // Writes are buffered, so a failure may show only in pb->error while the muxer's calls report
    // success.
    if (ctx->pb->error < 0) {
        LOG_ERROR(QString("%1: writing %2 failed, %3").arg(who, path, ErrorText(ctx->pb->error)));
        return false;
    }
    // Closing writes out the last buffered bytes and can therefore still fail. It also nulls pb,
    // which leaves the destructor nothing to look at, so this failure is told to the control here.
    result = avio_closep(&ctx->pb);
    if (result < 0) {
        LOG_ERROR(QString("%1: could not close output file %2, %3").arg(who, path, ErrorText(result)));
        NoteWriteFailure(control, path, result);
        return false;
    }
    return true;
}

} // namespace Varnesk
