// The transcoder's sound path (resampling to 48000 Hz stereo, whole encoder frames, silence
// for a clip without sound) and the writing of every encoded packet.
#include "Transcoder.h"

#include "Logger.h"
#include "private/ExportShared.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace Varnesk {

namespace {

using ExportShared::KSoundRate;
// The FIFO and the encoder both use this count, and samples pass between them unconverted, so the
// two have to agree.
constexpr int KSoundChannels = 2;
// The AAC encoder's frame, used when an encoder names none.
constexpr int KDefaultFrameSize = 1024;

// An encoder that accepts blocks of any length reports a frame size of 0.
int FrameSize(const AVCodecContext* encoder)
{
    return encoder->frame_size > 0 ? encoder->frame_size : KDefaultFrameSize;
}

// Gives `frame` the encoder's sample format, layout and rate and a buffer of `samples`.
int PrepareSoundFrame(AVFrame* frame, const AVCodecContext* encoder, int samples)
{
    // av_frame_get_buffer expects a frame without buffers, and the encoder may still hold the last
    // one, so each block gets a new buffer. Its samples are undefined until the caller fills them.
    av_frame_unref(frame);
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = samples;
    const int result = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    return result < 0 ? result : av_frame_get_buffer(frame, 0);
}

// Appends `count` samples of silence in the encoder's format to the FIFO.
bool AppendSilence(AVAudioFifo* fifo, const AVCodecContext* encoder, int64_t count)
{
    // A negative count is normal: FinishSound passes one when the samples already waiting reach
    // past the end.
    if (count <= 0)
        return true;
    FramePtr silence = MakeFrame();
    if (!silence || PrepareSoundFrame(silence.get(), encoder, int(std::min<int64_t>(count, KSoundRate))) < 0) {
        LOG_ERROR("Transcoder: no silent samples");
        return false;
    }
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                           AVSampleFormat(silence->format));
    // One block of at most a second is written again and again: 100000 samples go in as 48000,
    // 48000 and 4000.
    for (int64_t left = count; left > 0;) {
        const int part = int(std::min<int64_t>(left, silence->nb_samples));
        // The FIFO grows as needed, so a short write means a failure, not a lack of room.
        if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence->data), part) < part) {
            LOG_ERROR("Transcoder: av_audio_fifo_write failed");
            return false;
        }
        left -= part;
    }
    return true;
}

} // namespace

// Sets the encoder to 48000 Hz planar float stereo, whatever the source has, and makes the FIFO in
// the same format. The time base of one sample lets EncodeAudioFrame use its sample count directly
// as pts.
bool Transcoder::ConfigureAudioEncoder(Output& out)
{
    AVCodecContext* enc = out.encoderContext.get();
    // The size is only the initial one; av_audio_fifo_write enlarges the FIFO when more comes in.
    out.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, KSoundChannels, KDefaultFrameSize));
    if (!out.fifo) {
        LOG_ERROR("ConfigureTranscoding: av_audio_fifo_alloc failed");
        return false;
    }
    if (out.source) {
        out.stream->disposition = out.source->stream->disposition;
        enc->bits_per_raw_sample = out.source->stream->codecpar->bits_per_raw_sample;
    }
    enc->sample_rate = KSoundRate;
    av_channel_layout_uninit(&enc->ch_layout);
    av_channel_layout_default(&enc->ch_layout, KSoundChannels);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->time_base = AVRational{1, KSoundRate};
    if (out.source) {
        const AVCodecParameters* par = out.source->stream->codecpar;
        // These are only the expected values. ProcessAudio compares each decoded frame with them
        // and builds the resampler anew when the real format differs.
        out.resampleSampleFmt = par->format;
        out.resampleChannels = par->ch_layout.nb_channels;
        out.resampleSampleRate = par->sample_rate;
    }
    return true;
}

// Decodes one packet of the stream and passes its frames to the output fed by it. Without such an
// output, or once that output is complete, frames are still decoded and the stream's clock moves
// on, but their samples are dropped.
int Transcoder::TranscodeAudio(InStream* stream, AVPacket* packet)
{
    Output* out = nullptr;
    for (Output& candidate : _outStreams) {
        if (candidate.source == stream)
            out = &candidate;
    }
    return DecodePacket(stream, packet, "TranscodeAudio", [this, stream, out](AVFrame* frame) {
        // Sound positions follow the packets: the frame's own time is not used.
        stream->pts = stream->nextPts;
        // The frame's length in microseconds, rounded down: 1024 samples at 48000 Hz give 21333.
        // Without a sample rate it is 0 and the clock stands still for this frame.
        const int64_t d = frame->sample_rate > 0 ? int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate : 0;
        stream->nextPts += d;
        stream->nextDts += d;
        // Sound that ends before the clip's start is left out; the frame that crosses it is
        // cut there (ProcessAudio).
        return stream->pts + d <= 0 || !out || out->pastRecordingTime || ProcessAudio(out, stream, frame);
    });
}

// Converts a decoded frame to the encoder's format, adds it to the FIFO and encodes as many whole
// frames as the FIFO then holds. What is left over waits for the next call or for FinishSound.
// False means a failure, while reaching the end of the clip returns true.
bool Transcoder::ProcessAudio(Output* out, InStream* in, AVFrame* samples)
{
    AVCodecContext* enc = out->encoderContext.get();
    const int channels = samples->ch_layout.nb_channels;
    const bool changed = samples->format != out->resampleSampleFmt || channels != out->resampleChannels
                         || samples->sample_rate != out->resampleSampleRate;
    // The first frame creates the resampler; a later one replaces it if the format, channel count
    // or rate changes in mid-stream.
    if (!out->resampler || changed) {
        out->resampleSampleFmt = samples->format;
        out->resampleChannels = channels;
        out->resampleSampleRate = samples->sample_rate;
        SwrContext* resampler = nullptr;
        int result = swr_alloc_set_opts2(&resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                         &samples->ch_layout, AVSampleFormat(samples->format), samples->sample_rate,
                                         0, nullptr);
        // The holder takes ownership before the checks, so the error path below frees a resampler
        // that was only partly set up.
        out->resampler.reset(resampler);
        if (result >= 0 && !resampler)
            result = AVERROR(ENOMEM);
        // The volume has to be set before swr_init, which builds the mixing matrix from it.
        if (result >= 0)
            result = av_opt_set_double(resampler, "rmvol", out->rematrixVolume, 0);
        if (result >= 0)
            result = swr_init(resampler);
        if (result < 0) {
            LOG_ERROR(QString("ProcessAudio: swr_init() failed, %1").arg(ErrorText(result)));
            out->resampler.reset();
            return false;
        }
    }
    // The position, in samples, of the oldest sample in the FIFO. With a start time of 0, a frame
    // at 1000000 microseconds begins at 48000; if 500 older samples still wait, the result is
    // 47500. This must come before the new samples are written, or they would be subtracted too.
    out->syncOpts = int64_t(double(enc->sample_rate) * double(in->pts - _outFile.startTime) / AV_TIME_BASE + 0.5)
                    - av_audio_fifo_size(out->fifo.get());

    FramePtr converted = MakeFrame();
    if (!converted) {
        LOG_ERROR("ProcessAudio: av_frame_alloc failed");
        return false;
    }
    // An upper bound that includes samples the resampler has kept back: 1024 samples from 44100 Hz
    // alone become about 1115. swr_convert then returns the real number, and only that many go
    // into the FIFO.
    const int room = swr_get_out_samples(out->resampler.get(), samples->nb_samples);
    if (room < 0) {
        LOG_ERROR(QString("ProcessAudio: swr_get_out_samples failed, %1").arg(ErrorText(room)));
        return false;
    }
    if (room > 0) {
        int result = PrepareSoundFrame(converted.get(), enc, room);
        if (result >= 0)
            result = swr_convert(out->resampler.get(), converted->data, room,
                                 const_cast<const uint8_t**>(samples->extended_data), samples->nb_samples);
        if (result < 0) {
            LOG_ERROR(QString("ProcessAudio: the conversion failed, %1").arg(ErrorText(result)));
            return false;
        }
        if (result > 0
            && av_audio_fifo_write(out->fifo.get(), reinterpret_cast<void**>(converted->data), result) < result) {
            LOG_ERROR("ProcessAudio: av_audio_fifo_write failed");
            return false;
        }
    }
    if (!out->soundStarted) {
        // The first samples are placed where they belong against the pictures.
        out->soundStarted = true;
        // Negative for a frame that crosses the clip's start: 10000 microseconds before it gives
        // -480. PlaceFirstSamples expects the converted samples to be in the FIFO already, so it
        // runs after the write and before anything is encoded.
        const int64_t position = av_rescale_rnd(in->pts - _outFile.startTime, enc->sample_rate, AV_TIME_BASE,
                                                AV_ROUND_NEAR_INF);
        if (!PlaceFirstSamples(out, position))
            return false;
    }

    const int frameSize = FrameSize(enc);
    while (av_audio_fifo_size(out->fifo.get()) >= frameSize) {
        if (!EncodeAudioFrame(out, nullptr))
            return false;
        // At the limit EncodeAudioFrame returns true without reading from the FIFO, so without
        // this break the loop would not end.
        if (out->pastRecordingTime)
            break;
    }
    return true;
}

// Hands the encoder the next block of samples from the FIFO (a whole encoder frame, or the
// rest at the end), or silence for a track made here.
bool Transcoder::EncodeAudioFrame(Output* out, AVFrame* silence)
{
    // A block that would start at or past the limit is not sent. The output is only marked as
    // complete, which is what the callers' loops look at.
    if (out->samplesSent >= out->sampleLimit) {
        out->pastRecordingTime = true;
        return true;
    }
    AVCodecContext* enc = out->encoderContext.get();
    AVFrame* frame = silence;
    if (!frame) {
        // The smallest of three limits counts: with a frame size of 1024, 1500 samples waiting and
        // 300 left up to the limit, 300 are taken. Nothing to take is a success with `samplesSent`
        // unchanged, which FinishSound uses to end its loop.
        const int count = int(std::min<int64_t>(std::min(FrameSize(enc), av_audio_fifo_size(out->fifo.get())),
                                                out->sampleLimit - out->samplesSent));
        if (count <= 0)
            return true;
        if (!out->frame && !(out->frame = MakeFrame())) {
            LOG_ERROR("EncodeAudioFrame: av_frame_alloc failed");
            return false;
        }
        frame = out->frame.get();
        int result = PrepareSoundFrame(frame, enc, count);
        if (result >= 0 && av_audio_fifo_read(out->fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
            result = AVERROR(EIO);
        if (result < 0) {
            LOG_ERROR(QString("EncodeAudioFrame: the sound frame cannot be filled, %1").arg(ErrorText(result)));
            return false;
        }
    }
    // The pts is the number of samples sent before, so the track has no gaps or overlaps, whatever
    // the times of the source's packets.
    frame->pts = out->samplesSent;
    out->samplesSent += frame->nb_samples;
    out->syncOpts += frame->nb_samples;
    const int result = avcodec_send_frame(enc, frame);
    if (result < 0) {
        LOG_ERROR(QString("EncodeAudioFrame: avcodec_send_frame failed, %1").arg(ErrorText(result)));
        return false;
    }
    if (out->samplesSent >= out->sampleLimit)
        out->pastRecordingTime = true;
    return ReceivePackets(out);
}

// Puts the first samples, just written into the empty FIFO, at `position` of the clip: the
// samples before the clip's start are dropped, a late start is preceded by silence.
bool Transcoder::PlaceFirstSamples(Output* out, int64_t position)
{
    AVAudioFifo* fifo = out->fifo.get();
    // At position -480 with 1115 samples waiting, 480 are dropped and 635 stay. The cap keeps the
    // drain from asking for more than the FIFO holds.
    if (position < 0)
        return av_audio_fifo_drain(fifo, int(std::min<int64_t>(-position, av_audio_fifo_size(fifo)))) >= 0;
    if (position == 0)
        return true;
    // Silence first, then the samples already there.
    const AVCodecContext* enc = out->encoderContext.get();
    // This can be 0 when the resampler has kept back the whole first frame; then only the silence
    // is written.
    const int written = av_audio_fifo_size(fifo);
    FramePtr first = MakeFrame();
    // The FIFO can only append, so the samples are read out, the silence is written, and the
    // samples go back in behind it.
    if (!first || (written > 0 && PrepareSoundFrame(first.get(), enc, written) < 0)
        || (written > 0 && av_audio_fifo_read(fifo, reinterpret_cast<void**>(first->data), written) < written)) {
        LOG_ERROR("ProcessAudio: the first samples cannot be placed");
        return false;
    }
    if (!AppendSilence(fifo, enc, position))
        return false;
    if (written > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(first->data), written) < written) {
        LOG_ERROR("ProcessAudio: av_audio_fifo_write failed");
        return false;
    }
    return true;
}

// The end of the source's sound: what is left is encoded up to `untilSamples` (the clip's last
// picture), with silence where the sound ended before it.
bool Transcoder::FinishSound(Output* out, int64_t untilSamples)
{
    // The limit can only shrink here. If more samples than that have already been sent, no silence
    // is added and EncodeAudioFrame marks the track as complete at its next call.
    out->sampleLimit = std::min(out->sampleLimit, untilSamples);
    AVAudioFifo* fifo = out->fifo.get();
    // With a limit of 96000, 94208 samples sent and 1000 waiting, 792 samples of silence are
    // added. The 1792 then waiting leave as one frame of 1024 and a last one of 768.
    if (!out->pastRecordingTime
        && !AppendSilence(fifo, out->encoderContext.get(),
                          out->sampleLimit - out->samplesSent - av_audio_fifo_size(fifo)))
        return false;
    while (!out->pastRecordingTime && av_audio_fifo_size(fifo) > 0) {
        // A round that sends nothing would repeat forever, so an unchanged count ends the loop.
        const int64_t before = out->samplesSent;
        if (!EncodeAudioFrame(out, nullptr))
            return false;
        if (out->samplesSent == before)
            break;
    }
    return true;
}

// Extends a track without a source up to `untilSamples`. The silence goes straight to the encoder
// and does not pass through the FIFO. The function can be called again with a growing target,
// because it continues from `samplesSent`.
bool Transcoder::WriteSilence(Output* out, int64_t untilSamples)
{
    untilSamples = std::min(untilSamples, out->sampleLimit);
    AVCodecContext* enc = out->encoderContext.get();
    const int frameSize = FrameSize(enc);
    // Whole encoder frames on the way; only the last one may be shorter.
    while (!out->pastRecordingTime && out->samplesSent < untilSamples) {
        const int64_t left = untilSamples - out->samplesSent;
        // Less than a whole frame waits for a later call, since a short frame may only be the last
        // one. FlushEncoders sets `eofReached` to let the remainder out.
        if (left < frameSize && !_inFile.eofReached)
            return true;
        if (!out->frame && !(out->frame = MakeFrame())) {
            LOG_ERROR("WriteSilence: av_frame_alloc failed");
            return false;
        }
        AVFrame* frame = out->frame.get();
        const int result = PrepareSoundFrame(frame, enc, int(std::min<int64_t>(frameSize, left)));
        if (result < 0) {
            LOG_ERROR(QString("WriteSilence: the silent frame cannot be made, %1").arg(ErrorText(result)));
            return false;
        }
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                               AVSampleFormat(frame->format));
        if (!EncodeAudioFrame(out, frame))
            return false;
    }
    return true;
}

// Writes out every packet the encoder has ready. The namespace is named in the call because this
// method hides the free function of the same name.
bool Transcoder::ReceivePackets(Output* out)
{
    AVCodecContext* enc = out->encoderContext.get();
    const int result = Varnesk::ReceivePackets(enc, "ReceivePackets", [this, enc, out](AVPacket* packet) {
        // The encoder counts in its own time base, while the muxer expects timestamps in the
        // stream's.
        av_packet_rescale_ts(packet, enc->time_base, out->stream->time_base);
        return WriteFrame(packet, out);
    });
    return result >= 0;
}

bool Transcoder::WriteFrame(AVPacket* packet, Output* out)
{
    if (_outFile.Write(packet, *out, "WriteFrame") < 0) {
        // Keeps a failed write apart from a failure to encode, as the callers see only false for
        // both.
        _writeFailed = true;
        return false;
    }
    return true;
}

// Ends each track after the last picture has been handed over. The sound is brought to the length
// of the pictures first, and then each encoder is drained of the packets it still holds.
bool Transcoder::FlushEncoders()
{
    const Output& video = _outStreams[0];
    for (Output& out : _outStreams) {
        AVCodecContext* enc = out.encoderContext.get();
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (out.source) {
                // The rest of the sound, as one last shorter frame, as long as the pictures.
                if (!FinishSound(&out, av_rescale_q(video.syncOpts, video.encoderContext->time_base,
                                                    AVRational{1, KSoundRate})))
                    return false;
            } else {
                // Lifts the whole-frame rule in WriteSilence, so that the track can end with a
                // shorter frame.
                _inFile.eofReached = true;
                // 100 pictures at a time base of 1/30 last 160000 samples: 156 frames of 1024 and
                // a last one of 256.
                const int64_t until =
                    av_rescale_q(video.syncOpts, video.encoderContext->time_base, AVRational{1, KSoundRate});
                if (!WriteSilence(&out, until))
                    return false;
            }
        } else if (enc->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        // The null frame announces the end, after which the encoder takes no more input.
        // AVERROR_EOF only says that it was announced before, so the packets are still fetched.
        const int result = avcodec_send_frame(enc, nullptr);
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("FlushEncoders: avcodec_send_frame failed, %1").arg(ErrorText(result)));
            return false;
        }
        if (!ReceivePackets(&out))
            return false;
    }
    return true;
}

} // namespace Varnesk
