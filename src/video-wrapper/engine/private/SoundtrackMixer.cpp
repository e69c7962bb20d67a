/*
 * Decodes the whole sound of a file into memory as 16-bit stereo at KRate, and adds it to a
 * movie's sound chunk by chunk. The decoded samples pass to SetPcm as shared constant data, Place
 * says where on the movie's time they lie and how loud they are, and MixInto writes the sum over
 * the chunk it is given. One mutex guards the samples' pointer, shift and gain; mixing copies the
 * three under it and then works unlocked, so a setter never waits for a mix to finish. Without
 * samples MixInto leaves the chunk as it is.
 */
#include "SoundtrackMixer.h"

#include "FFmpegSetup.h"
#include "SoundtrackMix.h"
#include "private/FFmpegHolders.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varnesk {

namespace {

struct ResamplerFreer
{
    // swr_free nulls the pointer it is given; here that is only this call's own copy.
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

QString ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Converts what the decoder gave (null: the resampler's rest) and appends it.
bool Append(SwrContext* resampler, const AVFrame* frame, std::vector<int16_t>& samples)
{
    // A null frame passes no input, which makes swr_convert hand out the samples it still holds
    // back.
    const int in = frame ? frame->nb_samples : 0;
    // This is an upper bound that includes samples buffered in the resampler, so the vector is
    // grown to it first and cut to the converted count afterwards.
    const int room = swr_get_out_samples(resampler, in);
    if (room <= 0)
        return room == 0;
    const size_t before = samples.size();
    samples.resize(before + size_t(room) * SoundtrackMixer::KChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(samples.data() + before);
    const int made = swr_convert(resampler, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
    if (made < 0) {
        samples.resize(before);
        return false;
    }
    samples.resize(before + size_t(made) * SoundtrackMixer::KChannels);
    return true;
}

// For integer types only: min() of a floating type is its smallest positive value, not its lowest.
// The fraction left after clamping is cut off, not rounded.
template <typename T> T Saturate(double value)
{
    return T(std::clamp(value, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

} // namespace

// Returns null on failure and puts the reason in error, which may be null. The holders free
// whatever was opened on each of the early returns.
std::shared_ptr<const SoundtrackPcm> SoundtrackMixer::Decode(const QString& path, QString* error)
{
    InitializeFFmpeg();
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // The file protocol only: nothing in the file or its name makes FFmpeg read elsewhere.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_open_input(&opened, name.constData(), nullptr, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open succeeded.
    av_dict_free(&options);
    if (result < 0)
        return fail(QString("cannot open %1: %2").arg(path, ErrorText(result)));
    FormatContextPtr format(opened);
    if ((result = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return fail(QString("cannot read %1: %2").arg(path, ErrorText(result)));
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return fail(QString("%1 has no sound").arg(path));
    AVStream* stream = format->streams[index];
    CodecContextPtr decoder = MakeCodecContext(codec, stream->codecpar, stream->time_base);
    if (!decoder || !OpenPlaybackDecoder(decoder.get(), codec, 1))
        return fail(QString("cannot decode the sound of %1").arg(path));
    // The demuxer may drop the packets of the other streams, such as the pictures, instead of
    // returning them.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // A decoder may know only the number of channels and not their order; the usual layout for
    // that number is taken then, and a count of 0 is treated as mono.
    AVChannelLayout source = {};
    if (decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && decoder->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&source, &decoder->ch_layout);
    else
        av_channel_layout_default(&source, std::max(1, decoder->ch_layout.nb_channels));
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* made = nullptr;
    result = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_S16, KRate, &source, decoder->sample_fmt,
                                 decoder->sample_rate, 0, nullptr);
    // The resampler keeps its own copy of the layout.
    av_channel_layout_uninit(&source);
    ResamplerPtr resampler(made);
    if (result < 0 || !resampler || swr_init(resampler.get()) < 0)
        return fail(QString("cannot convert the sound of %1").arg(path));

    auto pcm = std::make_shared<SoundtrackPcm>();
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    if (!packet || !frame)
        return fail("out of memory");
    bool draining = false;
    for (;;) {
        if (!draining) {
            result = av_read_frame(format.get(), packet.get());
            // Any read error counts as the end, so what was decoded before it is kept. The null
            // packet makes the decoder give out the frames it still holds.
            if (result < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(decoder.get(), packet.get()); // a broken packet is skipped
                av_packet_unref(packet.get());
            }
        }
        // Frames are taken until the decoder has no more, so that it accepts the next packet.
        for (;;) {
            result = avcodec_receive_frame(decoder.get(), frame.get());
            if (result < 0)
                break;
            const bool appended = Append(resampler.get(), frame.get(), pcm->samples);
            av_frame_unref(frame.get());
            if (!appended)
                return fail(QString("cannot convert the sound of %1").arg(path));
        }
        // Before draining, a decoding error only moves on to the next packet; EOF ends the loop,
        // and while draining so does any error but EAGAIN.
        if (result == AVERROR_EOF || (draining && result != AVERROR(EAGAIN)))
            break;
    }
    if (!Append(resampler.get(), nullptr, pcm->samples))
        return fail(QString("cannot convert the sound of %1").arg(path));
    if (pcm->Frames() == 0)
        return fail(QString("%1 has no sound").arg(path));
    return pcm;
}

void SoundtrackMixer::SetPcm(std::shared_ptr<const SoundtrackPcm> pcm)
{
    std::lock_guard<std::mutex> locker(_mutex);
    _pcm = std::move(pcm);
}

bool SoundtrackMixer::HasPcm() const
{
    std::lock_guard<std::mutex> locker(_mutex);
    return _pcm != nullptr;
}

// Both values change under one lock, so a chunk is never mixed with the new shift and the old
// gain.
void SoundtrackMixer::Place(double shiftSeconds, double gain)
{
    std::lock_guard<std::mutex> locker(_mutex);
    _shift = shiftSeconds;
    _gain = gain;
}

double SoundtrackMixer::Shift() const
{
    std::lock_guard<std::mutex> locker(_mutex);
    return _shift;
}

double SoundtrackMixer::Gain() const
{
    std::lock_guard<std::mutex> locker(_mutex);
    return _gain;
}

int64_t SoundtrackMixer::Frames() const
{
    std::lock_guard<std::mutex> locker(_mutex);
    return _pcm ? _pcm->Frames() : 0;
}

// The samples are changed in place, and data must hold frames * channels of them, interleaved.
// _scratch is used outside the lock, so calls on one mixer must not overlap.
void SoundtrackMixer::MixInto(uint8_t* data, int frames, AVSampleFormat format, int channels, int rate,
                              double moviePts)
{
    std::shared_ptr<const SoundtrackPcm> pcm;
    double shift = 0.0, gain = 0.0;
    {
        std::lock_guard<std::mutex> locker(_mutex);
        pcm = _pcm;
        shift = _shift;
        gain = _gain;
    }
    if (!pcm || frames <= 0 || channels <= 0 || rate <= 0)
        return;
    // With moviePts 10.0, shift 2.5 and rate 48000, the story starts at 12.5 s and the first story
    // frame is 600000.
    const double storyStart = moviePts + shift;
    // The story frame of the chunk's first frame at the output's rate: the soundtrack frame of
    // every output frame follows from it by counting.
    const int64_t firstStoryFrame = std::llround(storyStart * rate);
    const int64_t length = pcm->Frames();
    const int16_t* source = pcm->samples.data();
    // The soundtrack's left and right of each output frame, scaled to full scale 1.0.
    _scratch.resize(size_t(frames) * 2);
    const double scale = gain / 32768.0;
    // Stays -1 when no output frame meets the soundtrack; the published position is then left as
    // it was.
    int64_t lastFrame = -1;
    for (int k = 0; k < frames; ++k) {
        float left = 0.0f, right = 0.0f;
        if (rate == KRate) {
            const int64_t at = SoundtrackMix::SoundtrackFrameAt(firstStoryFrame + k, length);
            if (at >= 0) {
                left = float(source[2 * at] * scale);
                right = float(source[2 * at + 1] * scale);
                lastFrame = at;
            }
        } else {
            // Another output rate: the soundtrack is read between its frames.
            const double position = double(firstStoryFrame + k) * KRate / rate;
            // At an output rate of twice KRate, story frame 5 gives position 2.5: whole 2, part
            // 0.5, the mean of frames 2 and 3. floor keeps part within 0 to 1 before the story's
            // start too: -0.5 gives -1 and 0.5.
            const int64_t whole = int64_t(std::floor(position));
            const double part = position - double(whole);
            const int64_t at = SoundtrackMix::SoundtrackFrameAt(whole, length);
            if (at >= 0) {
                const int64_t next = SoundtrackMix::SoundtrackFrameAt(whole + 1, length);
                left = float((source[2 * at] * (1.0 - part) + source[2 * next] * part) * scale);
                right = float((source[2 * at + 1] * (1.0 - part) + source[2 * next + 1] * part) * scale);
                lastFrame = at;
            }
        }
        _scratch[size_t(2 * k)] = left;
        _scratch[size_t(2 * k + 1)] = right;
    }
    if (lastFrame >= 0) {
        _lastFrame.store(lastFrame, std::memory_order_release);
        _lastStorySeconds.store(double(firstStoryFrame + frames - 1) / rate, std::memory_order_release);
    }
    // Checked only after the position is published, so a muted soundtrack still reports how far it
    // has come.
    if (gain <= 0.0)
        return;
    // One soundtrack value per output sample: left and right on the first two channels,
    // their mean on a single one, nothing on further ones.
    const auto value = [this, channels](int k, int c) -> double {
        const float left = _scratch[size_t(2 * k)], right = _scratch[size_t(2 * k + 1)];
        if (channels == 1)
            return 0.5 * (double(left) + double(right));
        return c == 0 ? left : c == 1 ? right : 0.0;
    };
    // Sample i belongs to frame i / channels and channel i % channels: in stereo, sample 5 is the
    // right one of frame 2.
    const int count = frames * channels;
    // A planar format takes the branch of its packed counterpart, and the bytes are read as
    // interleaved either way.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        // Unsigned samples rest at 128: adding 0.5 to silence gives 128 + 64 = 192, and adding 1.0
        // gives 256, held at 255.
        for (int i = 0; i < count; ++i)
            data[i] = Saturate<uint8_t>(double(data[i]) + value(i / channels, i % channels) * 128.0);
        break;
    case AV_SAMPLE_FMT_S16: {
        int16_t* samples = reinterpret_cast<int16_t*>(data);
        // The sum is formed in a wider type and then clamped: 30000 plus 0.25 * 32768 = 8192 gives
        // 38192, stored as 32767 instead of wrapping round.
        for (int i = 0; i < count; ++i)
            samples[i] = Saturate<int16_t>(samples[i] + std::lround(value(i / channels, i % channels) * 32768.0));
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t* samples = reinterpret_cast<int32_t*>(data);
        // A double holds every 32-bit value exactly, and the sum cannot overflow before it is
        // clamped.
        for (int i = 0; i < count; ++i)
            samples[i] = Saturate<int32_t>(double(samples[i]) + value(i / channels, i % channels) * 2147483648.0);
        break;
    }
    case AV_SAMPLE_FMT_FLT: {
        float* samples = reinterpret_cast<float*>(data);
        // Floating samples are not clamped, so a sum may go beyond 1.0.
        for (int i = 0; i < count; ++i)
            samples[i] += float(value(i / channels, i % channels));
        break;
    }
    case AV_SAMPLE_FMT_DBL: {
        double* samples = reinterpret_cast<double*>(data);
        for (int i = 0; i < count; ++i)
            samples[i] += value(i / channels, i % channels);
        break;
    }
    // Chunks in other formats keep their sound unchanged.
    default:
        break;
    }
}

} // namespace Varnesk
