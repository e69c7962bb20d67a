// The decoder thread of a movie's sound: its start and stop, seeks, volume, the staging of
// sound for the output and the audio clock. Choosing the output format is in
// private/AudioOutputSetup.cpp, decoding and converting frames in private/AudioFrames.cpp.
#include "AudioDecoder.h"

#include "FFmpegUtils.h"
#include "Logger.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"
#include "VideoDecoder.h"

#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Varnesk {

namespace {

// An output that asks for nothing for this long while a run is active is dead, microseconds.
constexpr int64_t KOutputSilentLimitUs = 5 * 1000 * 1000;
constexpr int KOutputCheckIntervalMs = 1000;
// Decoded sound is staged for the output this often, up to KStageUs ahead of what it took.
constexpr int KStageIntervalMs = 5;
// While the run is paused and the target of its seek found, the stager and the watchdog stop
// until a play, a seek or the seek's picture wakes them (Wake). While the found target waits
// for the picture the stager only looks this often whether to give up waiting.
constexpr int KPausedStageIntervalMs = 500;
constexpr qint64 KStageUs = 30000;
// While the output has not begun to play, one staging tick reads on at most this many stages
// to catch up with the pictures.
constexpr int KJoinRounds = 64;
// The sound handed to the output ahead of time. Without a size the sound server picks its own
// (up to two seconds), and that much would still play after a pause or a seek.
constexpr qint64 KOutputBufferUs = 100000;

} // namespace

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


AudioDecoder::AudioDecoder(MovieStreamerPrivate* owner, AVStream* stream, AudioDecoderSetup& setup)
    : QObject(nullptr)
    , _owner(owner)
    , _decoderThread(*this)
    , _stream(stream)
    , _codecContext(std::move(setup.context))
    , _audioDevice(this)
    , _outputFormat(setup.format)
    , _outputSampleFormat(setup.sampleFormat)
    , _packetQueue(_abort)
    , _resampler(std::exchange(setup.resampler, nullptr))
{
    setObjectName("AudioDecoder");
    _outputBytesPerSecond = _outputFormat.BytesPerSecond();
    _stageBytes = _outputFormat.BytesForDuration(KStageUs);
    _outputLink = std::make_shared<SoundOutput::Link>();
    // Lives on the sound thread (see SoundOutput) and serves every run of this movie.
    _output = SoundOutput::Acquire(_outputLink, _outputFormat, _outputFormat.BytesForDuration(KOutputBufferUs));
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
    RestartSeek(seconds);
}

void AudioDecoder::RestartSeek(double seconds)
{
    _seekTarget.store(seconds, std::memory_order_release);
    // The search begins at the FLUSH the frame reader puts next, not at one of an earlier
    // seek that the decoder may take meanwhile: packets of the old place follow that one.
    _seekFlush.store(_packetQueue.NextFlushNumber(), std::memory_order_release);
    SetSeekState(SOSWaitForFlush);
    // After the state: a frame delivered with the new number was made after the seek began.
    _seekSerial.fetch_add(1, std::memory_order_acq_rel);
    _endOfStream.store(false, std::memory_order_release);
    Wake();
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

bool AudioDecoder::IsRunPaused() const
{
    if (!_owner->IsPaused())
        return false;
    switch (SeekState()) {
    case SOSNoSeek: return true;
    // Found, and waiting for a picture that is not shown yet (a player on a page that is not
    // shown); once it is, the next stage ends the seek.
    case SOSWaitForVideo: {
        const VideoDecoder* video = _owner->GetVideoDecoder();
        return video && video->SeekRequired();
    }
    case SOSWaitForFlush:
    case SOSSearchTarget: return false;
    }
    return false;
}

void AudioDecoder::Wake()
{
    if (!_outputFailed.load(std::memory_order_acquire) && _output)
        _output->Look();
    std::lock_guard<std::mutex> locker(_stagerMutex);
    QTimer* stager = _stager;
    QTimer* watchdog = _watchdog;
    if (!stager || !watchdog)
        return;
    QMetaObject::invokeMethod(stager, [this, stager, watchdog] {
        stager->setInterval(KStageIntervalMs);
        if (!stager->isActive())
            stager->start();
        if (!watchdog->isActive()) {
            // The silence of the pause says nothing about the output.
            _callbackTime.store(av_gettime(), std::memory_order_release);
            watchdog->start();
        }
        StageOutput();
    }, Qt::QueuedConnection);
}

void AudioDecoder::OnRunResumed()
{
    // The held output and the stager play again now.
    Wake();
    if (_currentPtsDrift.load(std::memory_order_acquire) == 0.0)
        return;
    const double current = _currentPts.load(std::memory_order_acquire);
    _currentPtsDrift.store(current - double(av_gettime()) / 1000000.0, std::memory_order_release);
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
    // Silence starts where the playback range does, unless a seek says otherwise.
    _silenceNextPts = _owner->StartTime();
    LOG_TRACE("Audio decoder thread started.");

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
        _output->Look();
    // Unbuffered: every byte read is one the clock has counted as staged.
    if (!_audioDevice.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        LOG_FATAL("Failed to open audio buffer device.");
    QTimer watchdog;
    watchdog.setInterval(KOutputCheckIntervalMs);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { CheckOutputAlive(); });
    QTimer stager;
    stager.setTimerType(Qt::PreciseTimer);
    stager.setInterval(KStageIntervalMs);
    QObject::connect(&stager, &QTimer::timeout, [this, &stager, &watchdog] {
        StageOutput();
        if (!IsRunPaused()) {
            if (stager.interval() != KStageIntervalMs)
                stager.setInterval(KStageIntervalMs);
        } else if (SeekState() == SOSNoSeek) {
            // Held: nothing to stage and nothing to watch until Wake.
            stager.stop();
            watchdog.stop();
        } else if (stager.interval() != KPausedStageIntervalMs) {
            stager.setInterval(KPausedStageIntervalMs);
        }
    });
    _callbackTime.store(av_gettime(), std::memory_order_release);
    watchdog.start();
    stager.start();
    {
        std::lock_guard<std::mutex> locker(_stagerMutex);
        _stager = &stager;
        _watchdog = &watchdog;
    }
    StageOutput();
    _decoderThread.RunEventLoop();
    {
        std::lock_guard<std::mutex> locker(_stagerMutex);
        _stager = nullptr;
        _watchdog = nullptr;
    }
    stager.stop();
    watchdog.stop();

    {
        // The output stays open for the next run; it no longer reaches this decoder.
        std::lock_guard<std::mutex> locker(_outputLink->mutex);
        _outputLink->decoder = nullptr;
        _outputLink->staged.clear();
    }
    // A held output sleeps: it learns of the run's end now.
    _output->Look();
    _audioDevice.close();
    _packetQueue.Put(getFlushPacket());
    _packetQueue.Flush();
    if (_codecContext)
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
    // A held output asks for nothing: its silence says nothing about it.
    if (IsRunPaused()) {
        _callbackTime.store(av_gettime(), std::memory_order_release);
        return;
    }
    if (av_gettime() - _callbackTime.load(std::memory_order_acquire) > KOutputSilentLimitUs)
        FailOutput("no request for 5 s");
}

void AudioDecoder::FailOutput(const QString& reason)
{
    if (_outputFailed.exchange(true, std::memory_order_acq_rel))
        return;
    LOG_WARNING(QString("Audio output failed (%1); the movie goes on without sound.").arg(reason));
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
    if (IsRunPaused())
        return;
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
    const int frameSize = std::max(1, _outputFormat.BytesPerFrame());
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
    const int frameSize = av_samples_get_buffer_size(nullptr, _outputFormat.channels, 1, _outputSampleFormat, 1);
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
    const int frameSize = av_samples_get_buffer_size(nullptr, _outputFormat.channels, 1, _outputSampleFormat, 1);

    qint64 remaining = maxSize;
    bool endOfStream = false;
    // An end found before a seek that begins meanwhile is not the end of the sound the seek asks for.
    const int serial = _seekSerial.load(std::memory_order_acquire);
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

    if (endOfStream && !_endOfStream.load(std::memory_order_acquire)
        && _seekSerial.load(std::memory_order_acquire) == serial) {
        LOG_TRACE("End of audio stream reached.");
        _endOfStream.store(true, std::memory_order_release);
        SetSeekState(SOSNoSeek);
    }
    return maxSize - remaining;
}


} // namespace Varnesk
