// The export step that gives a clip without sound (time-lapse, muted) a silent sound track,
// so that every clip of a story joins alike.
#include "ExportSteps.h"

#include "FFmpegSetup.h"
#include "Logger.h"
#include "private/ExportStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varnesk {

namespace {

// The encoder's time base is 1/KSilenceRate, so one tick of the silent track is one sample, and
// sample counts serve directly as times.
constexpr int KSilenceRate = 48000;
constexpr int KSilenceBitRate = 64000;
// Used where the encoder reports a frame_size of 0, which means it takes frames of any length. At
// 48000 Hz, 1024 samples last about 21.3 ms.
constexpr int KDefaultFrameSize = 1024;

// Drains the encoder into the muxer. EAGAIN (the encoder wants more input) and EOF (it is fully
// flushed) both count as success, so true can also mean that no packet was ready.
bool WriteEncodedAudio(AVFormatContext* out, AudioStream* st)
{
    PacketPtr packet = MakePacket();
    if (!packet)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(st->encoder, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            LOG_ERROR(QString("WriteAudioFrame: avcodec_receive_packet failed, %1").arg(ErrorText(result)));
            return false;
        }
        // avformat_write_header may replace the stream's time base, so the times are converted
        // here even though MakeSilentTrack set the two equal.
        av_packet_rescale_ts(packet.get(), st->encoder->time_base, st->stream->time_base);
        packet->stream_index = st->stream->index;
        const int written = av_interleaved_write_frame(out, packet.get());
        av_packet_unref(packet.get());
        if (written < 0) {
            LOG_ERROR(QString("WriteAudioFrame: av_interleaved_write_frame failed, %1").arg(ErrorText(written)));
            return false;
        }
    }
}

} // namespace

// The frame and the encoder belong to this object; the stream belongs to the output's format
// context and is left alone. Both calls accept a null pointer.
AudioStream::~AudioStream()
{
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
}

// Opens the encoder first, because avcodec_open2 is what fills in frame_size, and then builds the
// one frame that is reused for the whole track. On failure, whatever was made stays in st and is
// freed with it.
bool VideoUtils::InitAudio(const AVCodec* encoder, AudioStream* st)
{
    int result = avcodec_open2(st->encoder, encoder, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("InitAudio: avcodec_open2 failed, %1").arg(ErrorText(result)));
        return false;
    }
    st->frame = av_frame_alloc();
    if (!st->frame) {
        LOG_ERROR("InitAudio: av_frame_alloc failed");
        return false;
    }
    st->frame->sample_rate = st->encoder->sample_rate;
    st->frame->format = st->encoder->sample_fmt;
    st->frame->nb_samples = st->encoder->frame_size > 0 ? st->encoder->frame_size : KDefaultFrameSize;
    result = av_channel_layout_copy(&st->frame->ch_layout, &st->encoder->ch_layout);
    // The buffer is sized from the format, sample count and channel layout, so these must be set
    // before this call.
    if (result >= 0)
        result = av_frame_get_buffer(st->frame, 0);
    if (result < 0) {
        LOG_ERROR(QString("InitAudio: the silent frame cannot be made, %1").arg(ErrorText(result)));
        return false;
    }
    return true;
}

// Returns st's own frame, which the caller must not free. Null means either that the limit is
// reached or, with *failed set, that an error occurred.
AVFrame* VideoUtils::GenerateSilentAudioFrame(AudioStream* st, bool* failed)
{
    if (double(st->nextPts) >= st->ptsLimit)
        return nullptr;
    // The encoder may still hold a reference to the buffer sent last time. This call gives the
    // frame a buffer of its own in that case, so that the encoder's data is not written over.
    const int result = av_frame_make_writable(st->frame);
    if (result < 0) {
        LOG_ERROR(QString("GenerateSilentAudioFrame: av_frame_make_writable failed, %1").arg(ErrorText(result)));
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

// Sends one frame of silence and writes the packets that come out. False means the end of the
// silence as well as an error, so callers must look at *failed to tell them apart.
bool VideoUtils::WriteAudioFrame(AVFormatContext* out, AudioStream* st, bool* failed)
{
    AVFrame* frame = GenerateSilentAudioFrame(st, failed);
    if (!frame)
        return false;
    // The last frame stops at the limit.
    frame->nb_samples = int(std::min<double>(frame->nb_samples, st->ptsLimit - double(frame->pts)));
    frame->pts = av_rescale_q(st->samplesCount, AVRational{1, st->encoder->sample_rate}, st->encoder->time_base);
    // samplesCount grows by what is really sent, nextPts by whole frames. With a limit of 48000,
    // 46 frames cover 47104 samples, the 47th is cut to 896, and nextPts becomes 48128, so the
    // next call ends the track.
    st->samplesCount += frame->nb_samples;
    const int result = avcodec_send_frame(st->encoder, frame);
    // The frame is reused, so it goes back to the full size its buffer was allocated for.
    frame->nb_samples = st->encoder->frame_size > 0 ? st->encoder->frame_size : KDefaultFrameSize;
    if (result < 0) {
        LOG_ERROR(QString("WriteAudioFrame: avcodec_send_frame failed, %1").arg(ErrorText(result)));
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

namespace {

// The silent track's encoder, opened, and its stream in output.
bool MakeSilentTrack(AVFormatContext* output, AudioStream& st)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (!encoder) {
        LOG_ERROR("AddSilentAudio: Could not find aac encoder");
        return false;
    }
    st.stream = avformat_new_stream(output, nullptr);
    st.encoder = st.stream ? avcodec_alloc_context3(encoder) : nullptr;
    if (!st.encoder) {
        LOG_ERROR("AddSilentAudio: Could not allocate stream");
        return false;
    }
    st.stream->id = 1;
    st.encoder->sample_rate = KSilenceRate;
    av_channel_layout_uninit(&st.encoder->ch_layout);
    st.encoder->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    st.encoder->bit_rate = KSilenceBitRate;
    // Takes the first sample format the encoder lists, or planar float if it has no list.
    st.encoder->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    st.encoder->time_base = AVRational{1, KSilenceRate};
    // Puts the AAC configuration in the encoder's extradata, from where it is copied to the
    // stream's parameters. The flag has no effect once the encoder is open.
    st.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!VideoUtils::InitAudio(encoder, &st) || avcodec_parameters_from_context(st.stream->codecpar, st.encoder) < 0) {
        LOG_ERROR("AddSilentAudio: InitAudio failed");
        return false;
    }
    st.stream->time_base = st.encoder->time_base;
    return true;
}

} // namespace

// Copies the H.264 packets of stream 0 without re-encoding them and encodes silence beside them,
// keeping both tracks at about the same time. A stop request gives false, like a failure.
bool VideoUtils::AddSilentAudio(const QString& in, const QString& out, const ExportControl* control)
{
    InitializeFFmpeg();
    LOG_TRACE(QString("AddSilentAudio: in %1,  out %2").arg(in, out));
    InFile input;
    OutFile output;
    AudioStream st;
    if (!input.Open(in, "AddSilentAudio", control))
        return false;
    AVFormatContext* inCtx = input.ctx.get();
    if (inCtx->nb_streams < 1) {
        LOG_ERROR(QString("AddSilentAudio: %1 has no stream").arg(in));
        return false;
    }
    AVStream* inVideo = inCtx->streams[0];
    if (inVideo->codecpar->codec_id != AV_CODEC_ID_H264) {
        LOG_WARNING(QString("Unsupported video format, codec id : %1").arg(int(inVideo->codecpar->codec_id)));
        return false;
    }
    if (!output.Create(out, "AddSilentAudio", control))
        return false;
    AVFormatContext* outCtx = output.ctx.get();
    AVStream* outVideo = avformat_new_stream(outCtx, nullptr);
    if (!outVideo || !CloneStreamProperties(inVideo, outVideo)) {
        LOG_ERROR("AddSilentAudio: failed allocating output stream");
        return false;
    }
    if (!MakeSilentTrack(outCtx, st))
        return false;
    // The picture's length: the stream's own duration, else the container's, else (headers
    // of a repaired file may hold 0) the end of the last picture, known once all are read.
    const double seconds = inVideo->duration != AV_NOPTS_VALUE && inVideo->duration > 0
                               ? inVideo->duration * av_q2d(inVideo->time_base)
                               : inCtx->duration != AV_NOPTS_VALUE && inCtx->duration > 0
                               ? double(inCtx->duration) / AV_TIME_BASE
                               : 0.0;
    // The limit is in encoder ticks, so 2.5 s gives 120000. With no known length it is infinite,
    // and the silence is held back by the pictures read so far.
    st.ptsLimit = seconds > 0 ? seconds * st.encoder->time_base.den / st.encoder->time_base.num
                              : std::numeric_limits<double>::infinity();
    if (!output.OpenFile("AddSilentAudio"))
        return false;
    int result = avformat_write_header(outCtx, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: error occurred when opening output file, %1").arg(ErrorText(result)));
        return false;
    }
    PacketPtr packet = MakePacket();
    if (!packet)
        return false;
    // The furthest picture end read so far, in the input stream's time base.
    int64_t videoEnd = 0;
    bool running = true;
    bool failed = false;
    for (;;) {
        // Without a known length only whole frames that end before the last picture read go now.
        const int64_t ahead = std::isinf(st.ptsLimit) ? st.frame->nb_samples : 0;
        // Lets the silence catch up with the picture before the next packet is read. With an
        // unknown length and pictures up to 1600 samples, the frame 0 to 1024 goes, but the next
        // would end at 2048 and waits.
        while (running && av_compare_ts(videoEnd, inVideo->time_base, st.nextPts + ahead, st.encoder->time_base) > 0) {
            running = WriteAudioFrame(outCtx, &st, &failed);
            if (failed)
                return false;
        }
        const ReadResult read = input.Read(packet.get(), "AddSilentAudio", control);
        if (read == ReadResult::Failed)
            return false;
        if (read == ReadResult::Again) {
            LOG_TRACE("AddSilentAudio: stopped");
            return false;
        }
        if (read != ReadResult::Packet)
            break;
        // Only the picture of stream 0 is copied.
        if (packet->stream_index != 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // Kept before the packet is rescaled and handed to the muxer, which leaves it blank;
        // videoEnd needs them in the input's time base.
        const int64_t pts = packet->pts;
        const int64_t duration = packet->duration;
        av_packet_rescale_ts(packet.get(), inVideo->time_base, outVideo->time_base);
        packet->pos = -1;
        packet->stream_index = 0;
        result = av_interleaved_write_frame(outCtx, packet.get());
        av_packet_unref(packet.get());
        if (result < 0) {
            LOG_ERROR(QString("AddSilentAudio: error muxing packet, %1").arg(ErrorText(result)));
            return false;
        }
        // Packets come in decoding order, so with B-frames a later packet can end earlier; hence
        // the maximum.
        if (pts != AV_NOPTS_VALUE)
            videoEnd = std::max(videoEnd, pts + duration);
    }
    // The rest of the silence up to the picture's length, then what the encoder holds back.
    if (std::isinf(st.ptsLimit))
        st.ptsLimit = videoEnd * av_q2d(inVideo->time_base) * st.encoder->time_base.den / st.encoder->time_base.num;
    // If the loop above already reached a known limit, running is false and nothing is added here.
    while (running) {
        running = WriteAudioFrame(outCtx, &st, &failed);
        if (failed)
            return false;
    }
    // A null frame tells the encoder that no more input comes. It then gives up its remaining
    // packets until EOF, which must be written before the file is finished.
    result = avcodec_send_frame(st.encoder, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("AddSilentAudio: flushing the encoder failed, %1").arg(ErrorText(result)));
        return false;
    }
    if (!WriteEncodedAudio(outCtx, &st) || !output.Finish("AddSilentAudio"))
        return false;
    LOG_TRACE("AddSilentAudio succeeded");
    return true;
}

} // namespace Varnesk
