// Decoding a movie's sound on the decoder thread: frames taken from the packet queue (the
// frames before a seek's target dropped, the target's frame held until the pictures have
// theirs), converted to the output's format, scaled by the volume and, in a story, mixed
// with its soundtrack.
#include "AudioDecoder.h"

#include "Logger.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundtrackMixer.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varnesk {

namespace {

// A frame that ends within this much after a seek target is not the target's frame.
constexpr double KSeekTolerance = 0.001;
// Past this much queued audio the video's seek picture cannot be waited for any longer:
// the demuxer has stopped reading for the video.
constexpr int KAudioQueueSkipSyncBytes = 0x1E0000;
// Samples of headroom in the conversion buffer beyond the rate-converted frame length.
constexpr int KConversionHeadroom = 256;
// A carrier of silence makes its sound in frames of this many samples.
constexpr int KSilenceFrameSamples = 1024;

template <typename T> T Clip(int64_t value)
{
    return T(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<T>::min()), std::numeric_limits<T>::max()));
}

} // namespace

int AudioDecoder::DecodeFrame(bool& endOfStream)
{
    endOfStream = false;
    if (!_frame) {
        _frame = MakeFrame();
        if (!_frame) {
            LOG_ERROR("Could not allocate memory for audio frame.");
            return AVERROR(ENOMEM);
        }
    }
    if (CarriesSilence())
        return MakeSilence(endOfStream);
    AVCodecContext* context = _codecContext.get();
    const double timeBase = av_q2d(_stream->time_base);

    for (;;) {
        int bytes = 0;
        if (TakeReadyFrame(bytes))
            return bytes;

        av_frame_unref(_frame.get());
        const int received = avcodec_receive_frame(context, _frame.get());
        // Until the seek's FLUSH comes the codec still holds the old place: what it gives,
        // even its end (the frame reader had read to the end of the file before the seek), is
        // neither sound to play nor the end of the movie.
        const bool beforeFlush = SeekState() == SOSWaitForFlush;
        if (received >= 0 && beforeFlush) {
            _frameReady = false;
            continue;
        }
        if (received >= 0) {
            _frameReady = true;
            const double duration = _frame->sample_rate > 0 ? double(_frame->nb_samples) / _frame->sample_rate : 0.0;
            double pts = _frame->best_effort_timestamp != AV_NOPTS_VALUE
                             ? double(_frame->best_effort_timestamp) * timeBase - _owner->StartOffset()
                             : _audioClock.load(std::memory_order_acquire);
            _framePts = pts;
            if (pts > _owner->EndTime()) {
                endOfStream = true;
                _frameReady = false;
            } else if (SeekState() == SOSSearchTarget) {
                if (pts + duration > _seekTarget.load(std::memory_order_acquire) + KSeekTolerance) {
                    SetSeekState(SOSWaitForVideo);
                    _seekTarget.store(0.0, std::memory_order_release);
                } else {
                    _frameReady = false;
                }
                continue;
            } else {
                continue;
            }
        } else if (received == AVERROR_EOF) {
            // Drained: nothing more comes out until a FLUSH resets the codec. A seek's FLUSH
            // is on its way or queued: it is taken below, and the sound comes from the new place.
            endOfStream = !beforeFlush;
        } else if (received != AVERROR(EAGAIN)) {
            LOG_ERROR("Error happened while decoding audio frame.");
        }

        // Next packet. While a seek is in progress packets are taken in the paused state too.
        if ((_owner->IsPaused() && SeekState() == SOSNoSeek) || _abort.load(std::memory_order_acquire) || endOfStream)
            return -1;
        AVPacket* packet = _packetQueue.Get();
        if (!packet)
            return -1;
        if (PacketQueue::IsFlushPacket(packet)) {
            if (SeekState() == SOSWaitForFlush
                && _packetQueue.LastFlushTaken() >= _seekFlush.load(std::memory_order_acquire))
                SetSeekState(SOSSearchTarget);
            avcodec_flush_buffers(context);
            _frameReady = false;
        } else if (!packet->data && packet->size == 0) {
            avcodec_send_packet(context, nullptr);
        } else if (avcodec_send_packet(context, packet) < 0) {
            LOG_ERROR("Error happened while decoding audio frame.");
        }
        PacketQueue::Release(packet);
    }
}

int AudioDecoder::MakeSilence(bool& endOfStream)
{
    for (;;) {
        int bytes = 0;
        if (TakeReadyFrame(bytes))
            return bytes;
        if (_abort.load(std::memory_order_acquire))
            return -1;
        TakeSilencePackets();
        if (_abort.load(std::memory_order_acquire) || SeekState() == SOSWaitForFlush)
            continue;
        if (SeekState() == SOSSearchTarget) {
            // The target's frame begins at the target itself.
            _silenceNextPts = _seekTarget.load(std::memory_order_acquire);
            _seekTarget.store(0.0, std::memory_order_release);
            SetSeekState(SOSWaitForVideo);
        } else if (SeekState() == SOSNoSeek && _owner->IsPaused()) {
            return -1;
        }
        const double rest = _owner->EndTime() - _silenceNextPts;
        const int samples = int(std::min<double>(KSilenceFrameSamples, std::floor(rest * KSilenceRate)));
        if (samples <= 0) {
            endOfStream = true;
            return -1;
        }
        AVFrame* frame = _frame.get();
        av_frame_unref(frame);
        frame->format = _outputSampleFormat;
        frame->sample_rate = _outputFormat.sampleRate;
        frame->nb_samples = samples;
        av_channel_layout_default(&frame->ch_layout, _outputFormat.channels);
        if (av_frame_get_buffer(frame, 0) < 0) {
            LOG_ERROR("Could not allocate memory for audio frame.");
            return AVERROR(ENOMEM);
        }
        av_samples_set_silence(frame->extended_data, 0, samples, _outputFormat.channels, _outputSampleFormat);
        _framePts = _silenceNextPts;
        _silenceNextPts += double(samples) / _outputFormat.sampleRate;
        _frameReady = true;
    }
}

void AudioDecoder::TakeSilencePackets()
{
    // Only this thread takes packets: a queue seen with packets still has them, except after a
    // seek's Flush, and the FLUSH that follows it comes at once.
    while (SeekState() == SOSWaitForFlush || !_packetQueue.IsEmpty()) {
        AVPacket* packet = _packetQueue.Get();
        if (!packet)
            return;
        if (PacketQueue::IsFlushPacket(packet) && SeekState() == SOSWaitForFlush
            && _packetQueue.LastFlushTaken() >= _seekFlush.load(std::memory_order_acquire))
            SetSeekState(SOSSearchTarget);
        PacketQueue::Release(packet);
    }
}

bool AudioDecoder::TakeReadyFrame(int& bytes)
{
    if (!_frameReady)
        return false;
    if (SeekPendingNoWaitForVideo()) {
        // A new seek began: the frame held for the previous one is stale.
        _frameReady = false;
        return false;
    }
    bytes = DeliverFrame();
    return bytes >= 0 || bytes == -1;
}

int AudioDecoder::DeliverFrame()
{
    LOG_ASSERT(_frameReady);
    // Read before the state (RequireSeek writes them the other way round): a frame that is
    // delivered under this number belongs to that seek or a later place.
    const int serial = _seekSerial.load(std::memory_order_acquire);
    if (SeekPendingNoWaitForVideo())
        return -1; // a new seek began: the frame is dropped on the next decode
    if (SeekState() == SOSWaitForVideo) {
        VideoDecoder* video = _owner->GetVideoDecoder();
        if (video && video->SeekRequired()) {
            if (_packetQueue.Size() < KAudioQueueSkipSyncBytes)
                return -1;
            LOG_TRACE("Audio decoder skipped synchronization with video decoder");
        }
        SetSeekState(SOSNoSeek);
    }
    if (_owner->IsPaused())
        return -1;
    _frameReady = false;

    AVFrame* frame = _frame.get();
    const int dataSize =
        av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples, AVSampleFormat(frame->format), 1);
    if (dataSize < 0) {
        LOG_ERROR("av_samples_get_buffer_size failed.");
        return -2;
    }
    int bytes = 0;
    const int outputChannels = _outputFormat.channels;
    if (!_resampler) {
        if (av_frame_make_writable(frame) < 0) {
            LOG_ERROR("av_samples_get_buffer_size failed.");
            return -2;
        }
        _chunk = frame->data[0];
        bytes = dataSize;
    } else {
        const int outputCount =
            int(int64_t(_outputFormat.sampleRate) * frame->nb_samples / std::max(1, frame->sample_rate))
            + KConversionHeadroom;
        const int outputBytes = av_samples_get_buffer_size(nullptr, outputChannels, outputCount, _outputSampleFormat, 0);
        if (outputBytes < 0) {
            LOG_ERROR("av_samples_get_buffer_size() failed.");
            return -2;
        }
        av_fast_malloc(&_conversionBuffer, &_conversionBufferSize, size_t(outputBytes));
        if (!_conversionBuffer) {
            LOG_ERROR("Could not allocate memory for audio frame.");
            return -2;
        }
        uint8_t* output = _conversionBuffer;
        const int converted = swr_convert(_resampler, &output, outputCount,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0) {
            LOG_ERROR("Resampling audio failed.");
            return -2;
        }
        if (converted == outputCount) {
            LOG_WARNING("Audio buffer is probably too small.");
            swr_init(_resampler);
        }
        _chunk = _conversionBuffer;
        bytes = converted * outputChannels * av_get_bytes_per_sample(_outputSampleFormat);
    }
    const int volume = _volume.load(std::memory_order_acquire);
    if (volume != KVolumeUnity)
        ProcessVolume(const_cast<uint8_t*>(_chunk), bytes, _outputSampleFormat, volume);
    // A story's soundtrack goes under the clip's sound after the clip's own volume.
    if (SoundtrackMixer* soundtrack = _owner->GetSoundtrackMixer()) {
        const int frameBytes = outputChannels * av_get_bytes_per_sample(_outputSampleFormat);
        if (frameBytes > 0)
            soundtrack->MixInto(const_cast<uint8_t*>(_chunk), bytes / frameBytes, _outputSampleFormat, outputChannels,
                                _outputFormat.sampleRate, _framePts);
    }

    const double duration = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0.0;
    _audioClock.store(_framePts + duration, std::memory_order_release);
    _deliveredSerial = serial;
    return bytes;
}

void AudioDecoder::ProcessVolume(uint8_t* data, int bytes, AVSampleFormat format, int volume)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        for (int i = 0; i < bytes; ++i)
            data[i] = Clip<uint8_t>((((int64_t(data[i]) - 128) * volume + 128) >> 8) + 128);
        break;
    case AV_SAMPLE_FMT_S16: {
        int16_t* samples = reinterpret_cast<int16_t*>(data);
        for (int i = 0; i < bytes / 2; ++i)
            samples[i] = Clip<int16_t>((int64_t(samples[i]) * volume + 128) >> 8);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t* samples = reinterpret_cast<int32_t*>(data);
        for (int i = 0; i < bytes / 4; ++i)
            samples[i] = Clip<int32_t>((int64_t(samples[i]) * volume + 128) >> 8);
        break;
    }
    case AV_SAMPLE_FMT_FLT: {
        float* samples = reinterpret_cast<float*>(data);
        const float factor = float(volume) / 256.0f;
        for (int i = 0; i < bytes / 4; ++i)
            samples[i] *= factor;
        break;
    }
    case AV_SAMPLE_FMT_DBL: {
        double* samples = reinterpret_cast<double*>(data);
        const double factor = double(volume) / 256.0;
        for (int i = 0; i < bytes / 8; ++i)
            samples[i] *= factor;
        break;
    }
    default:
        LOG_WARNING("Audio volume adjustment not supported.");
        break;
    }
}

} // namespace Varnesk
