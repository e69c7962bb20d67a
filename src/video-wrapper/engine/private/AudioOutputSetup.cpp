// Opening a movie's sound decoder and choosing the output's format: 16-bit stereo at the movie's
// own rate where the sound server takes it, a lower rate where it does not, with a converter
// when the decoded samples differ. The server converts the stream for its device.
#include "AudioDecoder.h"

#include "FFmpegUtils.h"
#include "Logger.h"

#include <pulse/sample.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace Varnesk {

namespace {

// Sample rates tried for the device below the movie's own, highest first.
const int KFallbackRates[] = {192000, 96000, 48000, 44100};

// A negative result, FFmpeg's error code, counts as different too, so a failed comparison leads to
// a converter being set up.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b)
{
    return av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

AudioDecoderSetup::~AudioDecoderSetup()
{
    // swr_free accepts a null converter, which is what a setup holds when the samples need no
    // conversion.
    swr_free(&resampler);
}

void AudioDecoderSetupDeleter::operator()(AudioDecoderSetup* setup) const
{
    delete setup;
}

// Never returns null: success shows in the context, which is set only once an output format has
// been found. It works from the parameters and time base alone, so changing the stream itself is
// left to Open.
AudioDecoderSetupPtr AudioDecoder::Prepare(const AVCodecParameters* parameters, AVRational timeBase)
{
    AudioDecoderSetupPtr setup(new AudioDecoderSetup());
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    if (!codec) {
        LOG_ERROR("Audio codec not found for audio stream.");
        return setup;
    }
    CodecContextPtr context = MakeCodecContext(codec, parameters, timeBase);
    if (!context) {
        LOG_ERROR("Couldn't open audio codec.");
        return setup;
    }
    if (!OpenPlaybackDecoder(context.get(), codec)) {
        LOG_ERROR("Couldn't open audio codec.");
        return setup;
    }

    QList<int> rates = {context->sample_rate};
    for (int rate : KFallbackRates) {
        // Strictly lower, so the movie's own rate is not tried twice: 48000 gives 48000, 44100,
        // while 22050 gives only itself.
        if (rate < context->sample_rate)
            rates.append(rate);
    }
    for (int rate : rates) {
        // Both channel counts are tried before the rate drops, so mono at the movie's rate wins
        // over stereo at a lower one.
        for (int channels : {2, 1}) {
            if (SetupAudioOutput(channels, rate, context.get(), setup->format, setup->resampler,
                                 setup->sampleFormat)) {
                setup->context = std::move(context);
                return setup;
            }
        }
    }
    // Tells this failure from a missing or unopened codec; Open discards the stream's packets only
    // here.
    setup->noOutputFormat = true;
    LOG_ERROR("AudioDecoder::SetupAudioOutput failed");
    return setup;
}

AudioDecoder* AudioDecoder::Open(AVStream* stream, MovieStreamerPrivate* owner, AudioDecoderSetupPtr setup)
{
    if (!stream) {
        LOG_ERROR("Audio codec not found for audio stream.");
        return nullptr;
    }
    // Without a setup prepared beforehand, the decoder is opened here, on the calling thread.
    if (!setup)
        setup = Prepare(stream->codecpar, stream->time_base);
    if (!setup->context) {
        if (setup->noOutputFormat)
            stream->discard = AVDISCARD_ALL;
        return nullptr;
    }
    // Undoes the AVDISCARD_ALL that an earlier failed Open may have left on this stream.
    stream->discard = AVDISCARD_DEFAULT;
    return new AudioDecoder(owner, stream, *setup);
}

AudioDecoder* AudioDecoder::OpenSilence(MovieStreamerPrivate* owner)
{
    AudioDecoderSetup setup;
    setup.format.sampleRate = KSilenceRate;
    setup.format.channels = 2;
    setup.sampleFormat = AV_SAMPLE_FMT_S16; // what SoundFormat holds
    return new AudioDecoder(owner, nullptr, setup);
}

// Tries one pair of channel count and rate. The outputs count only when it returns true, as format
// may already hold a refused pair. The resampler passed in must own nothing, since it is
// overwritten; each failure leaves it null for the next try.
bool AudioDecoder::SetupAudioOutput(int channels, int sampleRate, AVCodecContext* codec, SoundFormat& format,
                                    SwrContext*& resampler, AVSampleFormat& sampleFormat)
{
    SoundFormat wanted;
    wanted.channels = channels;
    wanted.sampleRate = sampleRate;

    AVChannelLayout wantedLayout = {};
    // Keeping the source's own layout when the count matches avoids a conversion for layout alone.
    // A 5.1 source tried with two channels gets the default stereo layout and is mixed down.
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && codec->ch_layout.nb_channels == channels)
        av_channel_layout_copy(&wantedLayout, &codec->ch_layout);
    else
        av_channel_layout_default(&wantedLayout, channels);

    resampler = nullptr;
    if (!wanted.IsValid()) {
        LOG_ERROR("Incorrect audio format wanted.");
        av_channel_layout_uninit(&wantedLayout);
        return false;
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    // A negative rate becomes 0 instead of wrapping to a huge unsigned value.
    spec.rate = uint32_t(std::max(0, sampleRate));
    spec.channels = uint8_t(channels);
    format = wanted;
    if (!pa_sample_spec_valid(&spec)) {
        LOG_ERROR("Invalid target audio format.");
        av_channel_layout_uninit(&wantedLayout);
        return false;
    }

    AVChannelLayout sourceLayout = {};
    // A source that names no channel order gets the default layout for its count, and one with no
    // channels is treated as mono.
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && codec->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&sourceLayout, &codec->ch_layout);
    else
        av_channel_layout_default(&sourceLayout, std::max(1, codec->ch_layout.nb_channels));
    sampleFormat = AV_SAMPLE_FMT_S16; // what SoundFormat holds

    bool ok = true;
    // 16-bit interleaved stereo at 44100 Hz going out at 44100 passes unconverted and the
    // resampler stays null; planar float at the same rate needs one.
    if (codec->sample_fmt != sampleFormat || !SameLayout(sourceLayout, wantedLayout)
        || codec->sample_rate != format.sampleRate) {
        ok = swr_alloc_set_opts2(&resampler, &wantedLayout, sampleFormat, format.sampleRate, &sourceLayout,
                                 codec->sample_fmt, codec->sample_rate, 0, nullptr) >= 0
             && resampler && swr_init(resampler) >= 0;
        if (!ok) {
            swr_free(&resampler);
            // The name is null for an unknown format, which must not reach %s.
            const char* codecName = av_get_sample_fmt_name(codec->sample_fmt);
            const char* outputName = av_get_sample_fmt_name(sampleFormat);
            LOG_ERROR(QString::asprintf(
                "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!",
                codec->sample_rate, codecName ? codecName : "none", codec->ch_layout.nb_channels,
                format.sampleRate, outputName ? outputName : "none", format.channels));
        }
    }
    av_channel_layout_uninit(&wantedLayout);
    av_channel_layout_uninit(&sourceLayout);
    return ok;
}

} // namespace Varnesk
