/*
 * Builds one AAC packet of silence with a throwaway encoder set to the given stream's sample rate
 * and channel layout. Silent frames and then the end marker go in, the packets that come out are
 * collected, and the second one is handed to the caller. Once the encoder is allocated, each step
 * runs only while `result` is not negative, so a failure falls through to the check at the end,
 * which logs it and returns null.
 */
#include "private/SilentAacPacket.h"

#include "Logger.h"
#include "private/ExportStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <vector>

namespace Varnesk {

PacketPtr MakeSilentAacPacket(const AVCodecParameters* parameters)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    CodecContextPtr encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder || !parameters || parameters->sample_rate <= 0) {
        LOG_ERROR("MakeSilentAacPacket: no AAC encoder for the sound's parameters");
        return nullptr;
    }
    encoder->sample_rate = parameters->sample_rate;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->time_base = AVRational{1, parameters->sample_rate};
    encoder->profile = FF_PROFILE_AAC_LOW;
    // Parameters without channels fall back to stereo; the comma expression makes that branch
    // yield 0, as av_channel_layout_default returns nothing.
    int result = parameters->ch_layout.nb_channels > 0
                     ? av_channel_layout_copy(&encoder->ch_layout, &parameters->ch_layout)
                     : (av_channel_layout_default(&encoder->ch_layout, 2), 0);
    if (result >= 0)
        result = avcodec_open2(encoder.get(), codec, nullptr);
    FramePtr frame = MakeFrame();
    PacketPtr packet = MakePacket();
    if (result >= 0 && (!frame || !packet))
        result = AVERROR(ENOMEM);
    // A few frames of silence and the end: the packets after the first are the encoder's
    // settled silence, free of what it writes at a stream's start.
    std::vector<PacketPtr> packets;
    // With a frame size of 1024, rounds 0 to 2 send silence at pts 0, 1024 and 2048; round 3 sends
    // the null frame that drains the encoder.
    for (int i = 0; result >= 0 && i <= 3; ++i) {
        if (i < 3) {
            av_frame_unref(frame.get());
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            frame->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
            frame->pts = int64_t(i) * frame->nb_samples;
            result = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            if (result >= 0)
                result = av_frame_get_buffer(frame.get(), 0);
            if (result >= 0)
                result = av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                                                frame->ch_layout.nb_channels, AVSampleFormat(frame->format));
            if (result >= 0)
                result = avcodec_send_frame(encoder.get(), frame.get());
        } else {
            result = avcodec_send_frame(encoder.get(), nullptr);
        }
        while (result >= 0) {
            const int received = avcodec_receive_packet(encoder.get(), packet.get());
            // Neither code is a failure: `result` stays as it was, so the outer loop goes on to
            // the next frame.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                break;
            result = received;
            if (received >= 0) {
                // A failed clone is stored as null, so the final check tests the entry as well as
                // the count.
                packets.emplace_back(av_packet_clone(packet.get()));
                av_packet_unref(packet.get());
            }
        }
    }
    if (result < 0 || packets.size() < 2 || !packets[1]) {
        LOG_ERROR(
            QString("MakeSilentAacPacket: no silent frame, %1").arg(ErrorText(result < 0 ? result : AVERROR_BUG)));
        return nullptr;
    }
    return std::move(packets[1]);
}

} // namespace Varnesk
