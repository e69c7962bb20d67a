#include "AudioDecoder.h"

#include "FFmpegUtils.h"
#include "Logger.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"
#include "VideoDecoder.h"

#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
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
// An output that asks for nothing for this long while a run is active is dead, microseconds.
constexpr int64_t KOutputSilentLimitUs = 5 * 1000 * 1000;
constexpr int KOutputCheckIntervalMs = 1000;
// Decoded sound is staged for the output this often, up to KStageUs ahead of what it took.
constexpr int KStageIntervalMs = 5;
constexpr qint64 KStageUs = 30000;
// While the output has not begun to play, one staging tick reads on at most this many stages
// to catch up with the pictures.
constexpr int KJoinRounds = 64;
// The sound handed to the output ahead of time. Without a size the sound server picks its own
// (up to two seconds), and that much would still play after a pause or a seek.
constexpr qint64 KOutputBufferUs = 100000;
constexpr int KVolumeUnity = 256;
// Sample rates tried for the device below the movie's own, highest first.
const int KFallbackRates[] = {192000, 96000, 48000, 44100};

bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b)
{
    return av_channel_layout_compare(&a, &b) == 0;
}

template <typename T> T Clip(int64_t value)
{
    return T(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<T>::min()), std::numeric_limits<T>::max()));
}

} // namespace

AVSampleFormat ConvertToAVSampleFormat(const QAudioFormat& format)
{
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        if (format.sampleSize() == 16)
            return AV_SAMPLE_FMT_S16;
        if (format.sampleSize() == 32)
            return AV_SAMPLE_FMT_S32;
        break;
    case QAudioFormat::UnSignedInt:
        if (format.sampleSize() == 8)
            return AV_SAMPLE_FMT_U8;
        break;
    case QAudioFormat::Float:
        if (format.sampleSize() == 32)
            return AV_SAMPLE_FMT_FLT;
        if (format.sampleSize() == 64)
            return AV_SAMPLE_FMT_DBL;
        break;
    default:
        break;
    }
    return AV_SAMPLE_FMT_NONE;
}

AudioDecoder::AudioDecoderThread::AudioDecoderThread(AudioDecoder& decoder)
    : _decoder(decoder)
{
    setObjectName("AudioDecoderThread");
}

void AudioDecoder::AudioDecoderThread::run()
{
    _decoder.Work();
    fence.Finished();
}

AudioDecoder::AudioBufferDevice::AudioBufferDevice(AudioDecoder* decoder)
    : QIODevice(decoder)
    , _decoder(decoder)
{
}

qint64 AudioDecoder::AudioBufferDevice::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + 1024;
}

qint64 AudioDecoder::AudioBufferDevice::readData(char* data, qint64 maxSize)
{
    return _decoder->AudioCallback(data, maxSize);
}

qint64 AudioDecoder::AudioBufferDevice::writeData(const char*, qint64)
{
    return 0;
}

AudioDecoder* AudioDecoder::Open(AVStream* stream, MovieStreamerPrivate* owner)
{
    const QAudioDeviceInfo device = SoundOutput::DefaultDevice();
    if (device.isNull()) {
        LOG_ERROR("Default audio output device not found.");
        return nullptr;
    }
    return Open(stream, owner, device);
}

AudioDecoder* AudioDecoder::Open(AVStream* stream, MovieStreamerPrivate* owner, const QAudioDeviceInfo& device)
{
    const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    if (!codec) {
        LOG_ERROR("Audio codec not found for audio stream.");
        return nullptr;
    }
    CodecContextPtr context = MakeCodecContext(stream);
    if (!context) {
        LOG_ERROR("Couldn't open audio codec.");
        return nullptr;
    }
    context->workaround_bugs = FF_BUG_AUTODETECT;
    context->idct_algo = FF_IDCT_AUTO;
    context->skip_loop_filter = AVDISCARD_DEFAULT;
    context->skip_idct = AVDISCARD_DEFAULT;
    context->skip_frame = AVDISCARD_DEFAULT;
    context->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        LOG_ERROR("Couldn't open audio codec.");
        return nullptr;
    }
    stream->discard = AVDISCARD_DEFAULT;

    QList<int> rates = {context->sample_rate};
    for (int rate : KFallbackRates) {
        if (rate < context->sample_rate)
            rates.append(rate);
    }
    for (int rate : rates) {
        for (int channels : {2, 1}) {
            QAudioFormat format;
            SwrContext* resampler = nullptr;
            AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
            if (SetupAudioOutput(device, channels, rate, context.get(), format, resampler, sampleFormat))
                return new AudioDecoder(owner, stream, std::move(context), device, format, resampler, sampleFormat);
        }
    }
    stream->discard = AVDISCARD_ALL;
    LOG_ERROR("AudioDecoder::SetupAudioOutput failed");
    return nullptr;
}

bool AudioDecoder::SetupAudioOutput(const QAudioDeviceInfo& device, int channels, int sampleRate,
                                    AVCodecContext* codec, QAudioFormat& format, SwrContext*& resampler,
                                    AVSampleFormat& sampleFormat)
{
    QAudioFormat wanted;
    wanted.setCodec("audio/pcm");
    wanted.setChannelCount(channels);
    wanted.setSampleType(QAudioFormat::SignedInt);
    wanted.setSampleSize(16);
    wanted.setSampleRate(sampleRate);
    wanted.setByteOrder(QAudioFormat::LittleEndian);

    AVChannelLayout wantedLayout = {};
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && codec->ch_layout.nb_channels == channels)
        av_channel_layout_copy(&wantedLayout, &codec->ch_layout);
    else
        av_channel_layout_default(&wantedLayout, channels);

    resampler = nullptr;
    if (!wanted.isValid()) {
        LOG_ERROR("Incorrect audio format wanted.");
        av_channel_layout_uninit(&wantedLayout);
        return false;
    }
    format = device.nearestFormat(wanted);
    if (!format.isValid()) {
        LOG_ERROR("Invalid target audio format.");
        av_channel_layout_uninit(&wantedLayout);
        return false;
    }
    if (format.channelCount() != channels) {
        av_channel_layout_uninit(&wantedLayout);
        if (format.channelCount() <= 0) {
            LOG_ERROR(QString::asprintf("Channel count %d not supported", format.channelCount()));
            return false;
        }
        av_channel_layout_default(&wantedLayout, format.channelCount());
    }

    AVChannelLayout sourceLayout = {};
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && codec->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&sourceLayout, &codec->ch_layout);
    else
        av_channel_layout_default(&sourceLayout, std::max(1, codec->ch_layout.nb_channels));
    sampleFormat = ConvertToAVSampleFormat(format);

    bool ok = true;
    if (codec->sample_fmt != sampleFormat || !SameLayout(sourceLayout, wantedLayout)
        || codec->sample_rate != format.sampleRate()) {
        ok = swr_alloc_set_opts2(&resampler, &wantedLayout, sampleFormat, format.sampleRate(), &sourceLayout,
                                 codec->sample_fmt, codec->sample_rate, 0, nullptr) >= 0
             && resampler && swr_init(resampler) >= 0;
        if (!ok) {
            swr_free(&resampler);
            const char* codecName = av_get_sample_fmt_name(codec->sample_fmt);
            const char* outputName = av_get_sample_fmt_name(sampleFormat);
            LOG_ERROR(QString::asprintf(
                "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!",
                codec->sample_rate, codecName ? codecName : "none", codec->ch_layout.nb_channels,
                format.sampleRate(), outputName ? outputName : "none", format.channelCount()));
        }
    }
    av_channel_layout_uninit(&wantedLayout);
    av_channel_layout_uninit(&sourceLayout);
    return ok;
}

AudioDecoder::AudioDecoder(MovieStreamerPrivate* owner, AVStream* stream, CodecContextPtr codecContext,
                           const QAudioDeviceInfo& device, const QAudioFormat& format, SwrContext* resampler,
                           AVSampleFormat sampleFormat)
    : QObject(nullptr)
    , _owner(owner)
    , _decoderThread(*this)
    , _stream(stream)
    , _codecContext(std::move(codecContext))
    , _audioDevice(this)
    , _outputDeviceInfo(device)
    , _outputFormat(format)
    , _outputSampleFormat(sampleFormat)
    , _packetQueue(_abort)
    , _resampler(resampler)
{
    setObjectName("AudioDecoder");
    _outputBytesPerSecond = format.sampleRate() * format.channelCount() * (format.sampleSize() / 8);
    _stageBytes = format.bytesForDuration(KStageUs);
    _outputLink = std::make_shared<SoundOutput::Link>();
    // Lives on the sound thread (see SoundOutput) and serves every run of this movie.
    _output = SoundOutput::Acquire(_outputLink, _outputDeviceInfo, _outputFormat,
                                   format.bytesForDuration(KOutputBufferUs));
}

AudioDecoder::~AudioDecoder()
{
    if (_decoderThread.isRunning())
        Stop();
    // No run links this decoder any more: the output is kept for the next movie, or goes.
    _output->Release();
    _packetQueue.Flush();
    swr_free(&_resampler);
    av_freep(&_conversionBuffer);
}

void AudioDecoder::Start()
{
    if (_decoderThread.isRunning()) {
        LOG_ERROR("Audio decoder has already been started.");
        Stop();
    }
    // No seek of this run has begun yet: the clock is this run's.
    _deliveredSerial = _seekSerial.load(std::memory_order_acquire);
    _clockSerial.store(_deliveredSerial, std::memory_order_release);
    _decoderThread.start(QThread::InheritPriority);
}

void AudioDecoder::Stop()
{
    _abort.store(true, std::memory_order_release);
    _packetQueue.Put(getFlushPacket());
    while (_decoderThread.isRunning()) {
        _decoderThread.exit(0);
        _decoderThread.wait(10);
    }
    _decoderThread.fence.Joined();
    _abort.store(false, std::memory_order_release);
    _endOfStream.store(false, std::memory_order_release);
}

void AudioDecoder::RequireSeek(double seconds)
{
    LOG_ASSERT(_decoderThread.isRunning());
    LOG_ASSERT(SeekState() == SOSNoSeek);
    _seekTarget.store(seconds, std::memory_order_release);
    SetSeekState(SOSWaitForFlush);
    // After the state: a frame delivered with the new number was made after the seek began.
    _seekSerial.fetch_add(1, std::memory_order_acq_rel);
    _endOfStream.store(false, std::memory_order_release);
}

void AudioDecoder::RestartSeek(double seconds)
{
    _seekTarget.store(seconds, std::memory_order_release);
    SetSeekState(SOSWaitForFlush);
    // After the state: a frame delivered with the new number was made after the seek began.
    _seekSerial.fetch_add(1, std::memory_order_acq_rel);
    _endOfStream.store(false, std::memory_order_release);
}

void AudioDecoder::SetSeekState(StateOfSeek state)
{
    LOG_TRACE(QString("Changing audio decoder seek state from %1 to %2").arg(int(SeekState())).arg(int(state)));
    _seekState.store(state, std::memory_order_release);
}

bool AudioDecoder::SeekPendingNoWaitForVideo() const
{
    switch (SeekState()) {
    case SOSWaitForFlush:
    case SOSSearchTarget: return true;
    case SOSNoSeek:
    case SOSWaitForVideo: return false;
    }
    LOG_ASSERT(false);
    return false;
}

void AudioDecoder::setVolume(double volume)
{
    if (volume < 0) {
        LOG_WARNING(QString("Given volume (%1) to low.").arg(volume, 0, 'g', 6));
        _volume.store(0, std::memory_order_release);
    } else if (volume > 1) {
        LOG_WARNING(QString("Given volume (%1) to high.").arg(volume, 0, 'g', 6));
        _volume.store(KVolumeUnity, std::memory_order_release);
    } else {
        _volume.store(int(std::lround(volume * KVolumeUnity)), std::memory_order_release);
    }
}

double AudioDecoder::Clock() const
{
    if (_owner->IsPaused())
        return _currentPts.load(std::memory_order_acquire);
    const double drift = _currentPtsDrift.load(std::memory_order_acquire);
    if (drift == 0.0)
        return 0.0;
    // Between two feeds the clock runs on with the wall clock, but never past the sound the
    // output has been given: a feed that comes late starves the output, which then stops.
    return std::min(drift + double(av_gettime()) / 1000000.0, _handedOverPts.load(std::memory_order_acquire));
}

void AudioDecoder::Work()
{
    _endOfStream.store(false, std::memory_order_release);
    _chunkSize = _chunkOffset = 0;
    _chunkIsAudio = false;
    _audioClock.store(0.0, std::memory_order_release);
    _currentPts.store(0.0, std::memory_order_release);
    _currentPtsDrift.store(0.0, std::memory_order_release);
    _handedOverPts.store(0.0, std::memory_order_release);
    LOG_TRACE("Audio decoder thread started.");
    LOG_ASSERT(!_outputDeviceInfo.isNull());

    _packetQueue.Put(getFlushPacket());
    _playing.store(false, std::memory_order_release);
    _outputTook.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> locker(_outputLink->mutex);
        _outputLink->decoder = this;
        ++_outputLink->run;
        _outputLink->staged.clear();
    }
    if (!_outputFailed.load(std::memory_order_acquire))
        _output->RunBegun();
    // Unbuffered: every byte read is one the clock has counted as staged.
    if (!_audioDevice.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        LOG_FATAL("Failed to open audio buffer device.");
    QTimer watchdog;
    watchdog.setInterval(KOutputCheckIntervalMs);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { CheckOutputAlive(); });
    QTimer stager;
    stager.setTimerType(Qt::PreciseTimer);
    stager.setInterval(KStageIntervalMs);
    QObject::connect(&stager, &QTimer::timeout, [this] { StageOutput(); });
    _callbackTime.store(av_gettime(), std::memory_order_release);
    watchdog.start();
    stager.start();
    StageOutput();
    _decoderThread.RunEventLoop();
    stager.stop();
    watchdog.stop();

    {
        // The output stays open for the next run; it no longer reaches this decoder.
        std::lock_guard<std::mutex> locker(_outputLink->mutex);
        _outputLink->decoder = nullptr;
        _outputLink->staged.clear();
    }
    _audioDevice.close();
    _packetQueue.Put(getFlushPacket());
    _packetQueue.Flush();
    avcodec_flush_buffers(_codecContext.get());
    _playing.store(false, std::memory_order_release);
    _callbackTime.store(0, std::memory_order_release);
    _chunkSize = _chunkOffset = 0;
    _chunkIsAudio = false;
    _currentPtsDrift.store(0.0, std::memory_order_release);
    _currentPts.store(0.0, std::memory_order_release);
    _audioClock.store(0.0, std::memory_order_release);
    _endOfStream.store(true, std::memory_order_release);
    _frameReady = false;
    if (_frame)
        av_frame_unref(_frame.get());
    SetSeekState(SOSNoSeek);
    LOG_TRACE("Audio decoder thread finished.");
}

void AudioDecoder::CheckOutputAlive()
{
    if (_abort.load(std::memory_order_acquire) || _outputFailed.load(std::memory_order_acquire))
        return;
    if (av_gettime() - _callbackTime.load(std::memory_order_acquire) > KOutputSilentLimitUs)
        FailOutput("no request for 5 s");
}

void AudioDecoder::FailOutput(const QString& reason)
{
    if (_outputFailed.exchange(true, std::memory_order_acq_rel))
        return;
    LOG_WARNING(QString("Audio output of %1 failed (%2); the movie goes on without sound.")
                    .arg(_outputDeviceInfo.deviceName(), reason));
    // From now on the engine takes the video clock as master and drops audio packets.
    if (SeekPending())
        SetSeekState(SOSNoSeek);
    _frameReady = false;
    _packetQueue.Flush();
    {
        std::lock_guard<std::mutex> locker(_outputLink->mutex);
        if (_outputLink->failure.isEmpty())
            _outputLink->failure = reason;
        _outputLink->staged.clear();
    }
}

void AudioDecoder::StageOutput()
{
    if (_abort.load(std::memory_order_acquire)) {
        _decoderThread.exit(0);
        return;
    }
    // Until the output takes its first bytes, the staged sound keeps up with the pictures: what lies before
    // the picture shown is dropped and decoding reads on, so that the sound joins the pictures
    // where they are once the output starts (a new output may take a second or more).
    for (int round = 0; round < KJoinRounds; ++round) {
        if (!StageOnce() || _outputTook.load(std::memory_order_acquire) || !TrimBehindVideo())
            return;
    }
}

bool AudioDecoder::TrimBehindVideo()
{
    if (_outputBytesPerSecond <= 0 || _owner->IsPaused() || SeekPending())
        return false;
    const VideoDecoder* video = _owner->GetVideoDecoder();
    if (!video || video->SeekPending() || video->LastPts() == VideoDecoder::NoPts())
        return false;
    const double clock = video->VideoClock();
    const int frameSize = std::max(1, _outputFormat.bytesPerFrame());
    std::lock_guard<std::mutex> locker(_outputLink->mutex);
    const int staged = int(_outputLink->staged.size());
    const double start = _outputLink->stagedEndPts - double(staged) / _outputBytesPerSecond;
    if (staged == 0 || !(clock > start))
        return false;
    qint64 drop = std::min<qint64>(staged, qint64((clock - start) * _outputBytesPerSecond));
    drop -= drop % frameSize;
    if (drop <= 0)
        return false;
    _outputLink->staged.remove(0, int(drop));
    return true;
}

bool AudioDecoder::StageOnce()
{
    if (_outputFailed.load(std::memory_order_acquire))
        return false;
    int room = 0;
    QString failure;
    {
        std::lock_guard<std::mutex> locker(_outputLink->mutex);
        failure = _outputLink->failure;
        room = _stageBytes - int(_outputLink->staged.size());
    }
    if (!failure.isEmpty()) {
        FailOutput(failure);
        return false;
    }
    const int frameSize = av_samples_get_buffer_size(nullptr, _outputFormat.channelCount(), 1, _outputSampleFormat, 1);
    if (frameSize > 0)
        room -= room % frameSize;
    if (room <= 0)
        return true;
    _stageBuffer.resize(room);
    const qint64 read = _audioDevice.read(_stageBuffer.data(), room);
    if (read <= 0 || _abort.load(std::memory_order_acquire))
        return false;
    // The pts at the end of what is staged: the end of the decoded audio less the rest of the chunk.
    const qint64 rest = _chunkIsAudio ? _chunkSize - _chunkOffset : 0;
    const double endPts = _audioClock.load(std::memory_order_acquire)
                          - (_outputBytesPerSecond > 0 ? double(rest) / _outputBytesPerSecond : 0.0);
    std::lock_guard<std::mutex> locker(_outputLink->mutex);
    _outputLink->staged.append(_stageBuffer.constData(), int(read));
    _outputLink->stagedEndPts = endPts;
    _outputLink->stagedSerial = _deliveredSerial;
    return true;
}

void AudioDecoder::UpdateClock(qint64 queued, qint64 staged, double stagedEndPts, int stagedSerial, qint64 taken,
                               bool tookBytes)
{
    if (_outputBytesPerSecond <= 0)
        return;
    const int64_t now = av_gettime();
    if (tookBytes)
        _callbackTime.store(now, std::memory_order_release);
    // A sound server starts a new stream after a while of its own (with a null sink up to
    // seconds); until it plays the first bytes the pictures wait (see VideoDecoder).
    // From the first bytes taken the staged sound runs on unbroken (see StageOutput).
    _outputTook.store(true, std::memory_order_release);
    if (!_playing.load(std::memory_order_acquire) && taken > queued)
        _playing.store(true, std::memory_order_release);
    // What is handed over but not played yet: the output's buffer and the staged bytes.
    const double currentPts = stagedEndPts - double(queued + staged) / _outputBytesPerSecond;
    _handedOverPts.store(stagedEndPts - double(staged) / _outputBytesPerSecond, std::memory_order_release);
    _currentPts.store(currentPts, std::memory_order_release);
    _currentPtsDrift.store(currentPts - double(now) / 1000000.0, std::memory_order_release);
    _clockSerial.store(stagedSerial, std::memory_order_release);
}

qint64 AudioDecoder::AudioCallback(char* data, qint64 maxSize)
{
    if (_abort.load(std::memory_order_acquire) || _outputFailed.load(std::memory_order_acquire))
        return 0;
    const int frameSize = av_samples_get_buffer_size(nullptr, _outputFormat.channelCount(), 1, _outputSampleFormat, 1);

    qint64 remaining = maxSize;
    bool endOfStream = false;
    while (remaining > 0) {
        if (_chunkOffset >= _chunkSize) {
            int bytes = DecodeFrame(endOfStream);
            if (bytes < 0) {
                _chunk = _silence;
                bytes = frameSize > 0 ? 1024 - (1024 % frameSize) : 1024;
                _chunkIsAudio = false;
            } else {
                _chunkIsAudio = true;
            }
            _chunkSize = bytes;
            _chunkOffset = 0;
        }
        const int count = int(std::min<qint64>(_chunkSize - _chunkOffset, remaining));
        std::memcpy(data, _chunk + _chunkOffset, size_t(count));
        _chunkOffset += count;
        data += count;
        remaining -= count;
        if (endOfStream)
            break;
    }

    if (endOfStream && !_endOfStream.load(std::memory_order_acquire)) {
        LOG_TRACE("End of audio stream reached.");
        _endOfStream.store(true, std::memory_order_release);
        SetSeekState(SOSNoSeek);
    }
    return maxSize - remaining;
}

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
    AVCodecContext* context = _codecContext.get();
    const double timeBase = av_q2d(_stream->time_base);

    for (;;) {
        if (_frameReady) {
            if (!SeekPendingNoWaitForVideo()) {
                const int bytes = DeliverFrame();
                if (bytes >= 0 || bytes == -1)
                    return bytes;
            } else {
                // A new seek began: the frame held for the previous one is stale.
                _frameReady = false;
            }
        }

        av_frame_unref(_frame.get());
        const int received = avcodec_receive_frame(context, _frame.get());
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
            endOfStream = true;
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
            if (SeekState() == SOSWaitForFlush)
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
    const int outputChannels = _outputFormat.channelCount();
    if (!_resampler) {
        if (av_frame_make_writable(frame) < 0) {
            LOG_ERROR("av_samples_get_buffer_size failed.");
            return -2;
        }
        _chunk = frame->data[0];
        bytes = dataSize;
    } else {
        const int outputCount =
            int(int64_t(_outputFormat.sampleRate()) * frame->nb_samples / std::max(1, frame->sample_rate))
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
