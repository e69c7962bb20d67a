#include "MovieStreamerPrivate.h"

#include "ActionData.h"
#include "AudioDecoder.h"
#include "FFmpegUtils.h"
#include "Logger.h"
#include "MovieReader.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace Varnesk {

namespace {

// Both packet queues together never hold more than this.
constexpr int KMaxQueuesBytes = 0xF00000;
// Within that, reading goes on while the audio queue holds at most this much, or while the
// video queue has fewer than KMinVideoPackets packets: each stream has enough to decode.
constexpr int KMaxAudioQueueBytes = 0x50000;
constexpr int KMinVideoPackets = 16;
// A video decoder wakes the waiting frame reader when its queue falls below this many packets
// (the reader then fills it up to KMinVideoPackets in one go): one wake-up for a run of
// pictures instead of one for every packet taken.
constexpr int KVideoRefillPackets = KMinVideoPackets / 2;
// The frame reader's pause when the queues are full, milliseconds. With full queues, the run
// paused and no seek under way nothing is read until a play, a seek or a stop wakes the
// reader: it does not look for itself.
constexpr unsigned long KReaderSleepMs = 10;
// Some errors come from queries the views make every few milliseconds: each text is logged
// this many times per process at most.
constexpr int KErrorLogLimit = 32;

std::atomic<int> sDurationErrors{0};
std::atomic<int> sCurrentTimeErrors{0};
std::atomic<int> sAudioClockErrors{0};
std::atomic<int> sVideoClockErrors{0};
std::atomic<int> sFramerateErrors{0};

void LogLimited(std::atomic<int>& counter, const char* text)
{
    if (counter.fetch_add(1, std::memory_order_relaxed) < KErrorLogLimit)
        LOG_ERROR(text);
}

} // namespace

MovieStreamerPrivate::FrameReader::FrameReader(MovieStreamerPrivate& engine)
    : _engine(engine)
{
    setObjectName("FrameReader");
}

void MovieStreamerPrivate::FrameReader::run()
{
    _engine.Work();
    fence.Finished();
}

MovieStreamerPrivate::MovieStreamerPrivate(MovieReader* reader, PreparedDecoders prepared)
    : _frameReader(*this)
    , _reader(reader)
{
    setObjectName("MovieStreamerPrivate");
    MovieStreamerBase::RegisterMetaTypes();
    _statistics.Reset();

    if (!reader) {
        LOG_ERROR("MovieReader not instanced.");
        return;
    }
    if (reader->IsValid() && reader->FormatContext()->start_time != AV_NOPTS_VALUE)
        _startOffset = double(reader->FormatContext()->start_time) / 1000000.0;
    if (!reader->VideoStream()) {
        LOG_ERROR(QString("No video stream found in file %1").arg(reader->Path()));
    } else {
        _videoDecoder = VideoDecoder::Open(reader->VideoStream(), this, std::move(prepared.video));
        if (!_videoDecoder)
            LOG_ERROR(QString("Could not open video decoder for movie file %1").arg(reader->Path()));
        else {
            connect(_videoDecoder, &VideoDecoder::DecoderFlushed, this, &MovieStreamerPrivate::OnVideoDecoderFlushed,
                    Qt::QueuedConnection);
            _videoDecoder->SetQueueRunningLowCallback(KVideoRefillPackets, [this] { ContinueReading(); });
        }

        if (reader->AudioStream()) {
            _audioDecoder = AudioDecoder::Open(reader->AudioStream(), this, std::move(prepared.audio));
            if (!_audioDecoder)
                LOG_ERROR(QString("Could not open audio decoder for movie file %1; it plays without sound.")
                              .arg(reader->Path()));
        }
    }
    _actionData = reader->ActionData();
    if (!_audioDecoder && !_videoDecoder)
        LOG_FATAL(QString("File '%1' doesn't have audio or video stream.").arg(reader->Path()));
    _endTime.store(Duration(), std::memory_order_release);

    if (_actionData
        && !_actionData->GetActionDataStats(0, _actionData->GetLastTimeStamp() / 1000.0, _statistics))
        _statistics.Reset();
}

MovieStreamerPrivate::~MovieStreamerPrivate()
{
    LOG_TRACE("Deleting MovieStreamerPrivate started.");
    if (_frameReader.isRunning()) {
        _abort.store(true, std::memory_order_release);
        WaitForFrameReader();
        _abort.store(false, std::memory_order_release);
        if (!_runEndReported.exchange(true, std::memory_order_acq_rel))
            emit MovieStopped(MovieStreamerBase::SRAborted);
    }
    delete _audioDecoder;
    _audioDecoder = nullptr;
    delete _videoDecoder;
    _videoDecoder = nullptr;
    LOG_TRACE("Deleting MovieStreamerPrivate finished.");
}

void MovieStreamerPrivate::WaitForFrameReader()
{
    ContinueReading();
    _frameReader.wait();
    _frameReader.fence.Joined();
}

bool MovieStreamerPrivate::IsRunning() const
{
    return _frameReader.isRunning() && !_readerFinishing.load(std::memory_order_acquire);
}

AudioDecoder* MovieStreamerPrivate::ActiveAudioDecoder() const
{
    return _audioDecoder && !_audioDecoder->HasOutputFailed() ? _audioDecoder : nullptr;
}

AudioDecoder* MovieStreamerPrivate::AudioMaster() const
{
    AudioDecoder* audio = ActiveAudioDecoder();
    if (!audio || audio->IsEndOfStream())
        return nullptr;
    // Before the output plays at all the pictures keep their own pace, and the sound joins
    // them where they are (AudioDecoder::StageOutput). After a seek the audio clock tells the
    // old place until the output has sound from the new one: meanwhile the pictures keep
    // their own pace too instead of racing to the old place.
    if (!audio->IsPlaying() || !audio->IsClockCurrent())
        return nullptr;
    return audio;
}

void MovieStreamerPrivate::Start(bool seekToStart)
{
    if (IsRunning())
        return;
    // A run that ended by itself may still be on its last steps: let it finish first, so
    // that this run's requests are served.
    if (_frameReader.isRunning())
        WaitForFrameReader();

    if (seekToStart && StartTime() > 0)
        Seek(StartTime(), false, true);
    if (AudioDecoder* audio = ActiveAudioDecoder())
        audio->Start();
    if (_videoDecoder)
        _videoDecoder->Start();
    _readerFinishing.store(false, std::memory_order_release);
    _runEndReported.store(false, std::memory_order_release);
    _frameReader.start(QThread::InheritPriority);
    if (IsPaused())
        emit MoviePaused();
    else
        emit MoviePlayed();
}

void MovieStreamerPrivate::Stop(bool rewind)
{
    if (!_frameReader.isRunning())
        return;
    _abort.store(true, std::memory_order_release);
    WaitForFrameReader();
    _abort.store(false, std::memory_order_release);
    // A run that had just ended by itself has reported its own end.
    if (_runEndReported.exchange(true, std::memory_order_acq_rel))
        return;
    if (rewind) {
        _reader->Seek(0, 0, MovieReader::SeekByTime);
        emit MovieStopped(MovieStreamerBase::SRStopped);
    } else {
        emit MovieStopped(MovieStreamerBase::SRAborted);
    }
}

void MovieStreamerPrivate::Pause()
{
    const int paused = _paused.load(std::memory_order_acquire) ? 0 : 1;
    _paused.store(paused, std::memory_order_release);
    ContinueReading();
    if (!paused) {
        if (AudioDecoder* audio = ActiveAudioDecoder())
            audio->OnRunResumed();
        if (_videoDecoder)
            _videoDecoder->WakeIdle();
    }
    if (paused)
        emit MoviePaused();
    else
        emit MoviePlayed();
}

bool MovieStreamerPrivate::Seek(double seconds, bool startIfStopped, bool pausedIfStopped)
{
    const double duration = Duration();
    if (seconds > duration) {
        LOG_WARNING(QString("Cannot seek beyond video duration. Seek requested %1s, duration %2s.")
                        .arg(seconds, 0, 'g', 6)
                        .arg(duration, 0, 'g', 6));
        return false;
    }
    // A request replaces one that waits or is still under way: seeks in a row end on the last
    // one asked. An idle engine serves no request: one left from a run that ended is replaced.
    const bool running = IsRunning();
    bool start = false;
    bool pausedNow = false;
    {
        std::unique_lock<std::mutex> locker(_mutex);
        _seekRequested = true;
        _seekTarget = seconds;
        if (startIfStopped && !running) {
            start = true;
            if (!IsPaused() && pausedIfStopped) {
                _paused.store(1, std::memory_order_release);
                pausedNow = true;
            }
        }
    }
    ContinueReading();
    // Signals and the start go out after the request is released: a slot may ask for the position.
    if (pausedNow)
        emit MoviePaused();
    if (start)
        Start(false);
    emit SeekRequested();
    return true;
}

bool MovieStreamerPrivate::SeekPending() const
{
    bool requested;
    {
        std::unique_lock<std::mutex> locker(_mutex);
        requested = _seekRequested;
    }
    if (requested)
        return true;
    if (_videoDecoder && _videoDecoder->SeekPending())
        return true;
    AudioDecoder* audio = ActiveAudioDecoder();
    return audio && audio->SeekPending();
}

double MovieStreamerPrivate::PositionTime() const
{
    if (SeekPending()) {
        std::unique_lock<std::mutex> locker(_mutex);
        return _seekTarget;
    }
    return CurrentTime();
}

bool MovieStreamerPrivate::StartTime(double seconds)
{
    if (seconds >= 0 && seconds < EndTime()) {
        _startTime.store(seconds, std::memory_order_release);
        return true;
    }
    LOG_ERROR("MovieStreamerPrivate::StartTime failed due to invalid start time");
    return false;
}

bool MovieStreamerPrivate::EndTime(double seconds)
{
    const double duration = Duration();
    if (seconds > duration) {
        LOG_WARNING("MovieStreamerPrivate::EndTime set to duration");
        seconds = duration;
    }
    if (seconds > StartTime()) {
        _endTime.store(seconds, std::memory_order_release);
        return true;
    }
    LOG_ERROR("MovieStreamerPrivate::EndTime failed due to invalid end time");
    return false;
}

double MovieStreamerPrivate::Duration() const
{
    if (!_reader || !_reader->IsValid()) {
        LogLimited(sDurationErrors, "MovieStreamerPrivate::Duration() : reader not initialized!");
        return 0.0;
    }
    return _reader->Duration() / 1000000.0;
}

double MovieStreamerPrivate::CurrentTime() const
{
    if (!_videoDecoder) {
        LogLimited(sCurrentTimeErrors, "MovieStreamerPrivate::CurrentTime() : video decoder not initialized!");
        return 0.0;
    }
    const double pts = _videoDecoder->LastPts();
    return pts == VideoDecoder::NoPts() ? -1.0 : pts;
}

QSize MovieStreamerPrivate::VideoSize() const
{
    if (!_reader) {
        LOG_ERROR("MovieStreamerPrivate::VideoSize() : reader not initialized!");
        return QSize(-1, -1);
    }
    return QSize(_reader->Width(), _reader->Height());
}

double MovieStreamerPrivate::GetVideoFPS() const
{
    if (!_reader)
        return -1.0;
    const AVRational& rate = _reader->VideoFramerate();
    if (rate.den == 0) {
        LogLimited(sFramerateErrors, "Video framerate is nor valid rational number!");
        return 0.0;
    }
    return double(rate.num) / double(rate.den);
}

void MovieStreamerPrivate::SetVolume(double volume)
{
    if (!_audioDecoder) {
        LOG_ERROR("Volume cannot be set because audio decoder is not valid!");
        return;
    }
    _audioDecoder->setVolume(volume);
}

int MovieStreamerPrivate::Volume() const
{
    return _audioDecoder ? _audioDecoder->Volume() : 0;
}

bool MovieStreamerPrivate::RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData)
{
    if (!_videoDecoder)
        return false;
    double shownPts = -1.0;
    const bool shown = _videoDecoder->RefreshVideo(renderer, shownPts);
    if (shown && camData) {
        if (_actionData)
            _actionData->GetActionData(shownPts, *camData);
        return true;
    }
    return false;
}

double MovieStreamerPrivate::MasterClock() const
{
    if (AudioDecoder* audio = AudioMaster())
        return audio->Clock();
    if (_videoDecoder)
        return _videoDecoder->VideoClock();
    LogLimited(sVideoClockErrors, "MovieStreamerPrivate::VideoClock() : video decoder not initialized!");
    return 0.0;
}

double MovieStreamerPrivate::AudioClock() const
{
    if (!_audioDecoder) {
        LogLimited(sAudioClockErrors, "MovieStreamerPrivate::AudioClock() : audio decoder not initialized!");
        return 0.0;
    }
    return _audioDecoder->Clock();
}

double MovieStreamerPrivate::VideoClock() const
{
    if (!_videoDecoder) {
        LogLimited(sVideoClockErrors, "MovieStreamerPrivate::VideoClock() : video decoder not initialized!");
        return 0.0;
    }
    return _videoDecoder->VideoClock();
}

int MovieStreamerPrivate::GetDecoderQueuesSize() const
{
    return (_audioDecoder ? _audioDecoder->PacketQueueSize() : 0)
           + (_videoDecoder ? _videoDecoder->PacketQueueSize() : 0);
}

void MovieStreamerPrivate::ContinueReading()
{
    {
        std::lock_guard<std::mutex> locker(_continueReadMutex);
        ++_continueReadCount;
    }
    _continueRead.notify_all();
}

void MovieStreamerPrivate::OnVideoDecoderFlushed()
{
    LOG_TRACE("MovieStreamerPrivate::OnVideoDecoderFlushed");
}

void MovieStreamerPrivate::Work()
{
    LOG_TRACE("Frame reader thread started.");
    PacketPtr packet = MakePacket();
    AVFormatContext* format = _reader->FormatContext();
    const int videoIndex = _reader->VideoStreamIndex();
    const int audioIndex = _reader->AudioStreamIndex();
    // The file could not be read on: what was read before plays out, then the run ends there
    // (not as at the end: the player does not go back to the start, and it tells why).
    bool readFailed = false;

    while (_videoDecoder) {
        // Taken before anything is looked at (the stop, the end, the pause, the queues): a stop,
        // or a decoder that runs low, after that look wakes the wait below instead of being
        // missed.
        unsigned wakeCount;
        {
            std::lock_guard<std::mutex> waitLocker(_continueReadMutex);
            wakeCount = _continueReadCount;
        }
        if (_videoDecoder->IsVideoStreamingCompleted() || _abort.load(std::memory_order_acquire)) {
            _videoDecoder->Stop();
            break;
        }
        const int paused = _paused.load(std::memory_order_acquire);
        if (paused != _pausedApplied) {
            _pausedApplied = paused;
            if (paused)
                av_read_pause(format);
            else
                av_read_play(format);
        }

        std::unique_lock<std::mutex> locker(_mutex);
        // A failed output leaves the movie without sound: its packets are dropped.
        AudioDecoder* audio = ActiveAudioDecoder();
        if (_seekRequested) {
            const double target = _seekTarget;
            if (!_reader->Seek(target)) {
                LOG_ERROR("MovieStreamerPrivate::Work failed to seek to position : " + QString::number(target, 'g', 6));
            } else {
                if (audio) {
                    // A seek that replaces one still under way starts the search again.
                    if (audio->SeekPending())
                        audio->RestartSeek(target);
                    else
                        audio->RequireSeek(target);
                    audio->PacketQueueFlush();
                    audio->PacketQueuePut(getFlushPacket());
                }
                // The target first: what the decoder still has of the old place is dropped
                // until it meets this FLUSH.
                _videoDecoder->PacketQueueFlush();
                _videoDecoder->RequireSeek(target);
                _videoDecoder->PacketQueuePut(getFlushPacket());
            }
            _seekRequested = false;
            _reader->ClearEndOfFile();
            readFailed = false;
        }

        double demuxTarget = 0, target = 0;
        if (_videoDecoder->TakeReseek(demuxTarget, target)) {
            if (!_reader->Seek(demuxTarget))
                LOG_ERROR("MovieStreamerPrivate::Work failed to seek to position : "
                          + QString::number(demuxTarget, 'g', 6));
            if (audio) {
                audio->RestartSeek(target);
                audio->PacketQueueFlush();
                audio->PacketQueuePut(getFlushPacket());
            }
            _videoDecoder->PacketQueueFlush();
            _videoDecoder->PacketQueuePut(getFlushPacket());
            _reader->ClearEndOfFile();
            readFailed = false;
        }

        const int audioBytes = audio ? audio->PacketQueueSize() : 0;
        const int videoBytes = _videoDecoder->PacketQueueSize();
        const bool room = audioBytes + videoBytes <= KMaxQueuesBytes
                          && ((audio && audioBytes <= KMaxAudioQueueBytes)
                              || _videoDecoder->PacketQueueCount() < KMinVideoPackets);
        if (!room) {
            // The seek request is not held while waiting: a Seek from the GUI never waits. The
            // video decoder wakes the reader when its queue runs low (and when it needs the
            // demuxer to seek again); a paused run whose decoders have found their seek's
            // place takes nothing more and is woken by the play, the seek or the stop that
            // ends the pause.
            const bool resting = IsPaused() && !_seekRequested && !_videoDecoder->SeekRequired()
                                 && !(audio && audio->SeekPendingNoWaitForVideo());
            locker.unlock();
            const auto woken = [&] { return _continueReadCount != wakeCount; };
            std::unique_lock<std::mutex> waitLocker(_continueReadMutex);
            if (resting)
                _continueRead.wait(waitLocker, woken);
            else
                _continueRead.wait_for(waitLocker, std::chrono::milliseconds(KReaderSleepMs), woken);
            continue;
        }

        // After a failed read nothing more is read until a seek: the demuxer would go on
        // behind the bytes it could not read.
        if (!readFailed && _reader->ReadFrame(*packet)) {
            if (packet->stream_index == videoIndex)
                _videoDecoder->PacketQueuePut(packet.get());
            else if (audio && packet->stream_index == audioIndex)
                audio->PacketQueuePut(packet.get());
            av_packet_unref(packet.get());
        } else {
            if (!readFailed && !_reader->IsEndOfFile())
                readFailed = true;
            // Empty packets make the decoders drain; repeated until the last picture is shown.
            av_packet_unref(packet.get());
            packet->stream_index = videoIndex;
            _videoDecoder->PacketQueuePut(packet.get());
            if (audio) {
                packet->stream_index = audioIndex;
                audio->PacketQueuePut(packet.get());
            }
        }
    }

    _readerFinishing.store(true, std::memory_order_release);
    if (_audioDecoder)
        _audioDecoder->Stop();
    _reader->Seek(0, 0, MovieReader::SeekByTime);
    if (!_abort.load(std::memory_order_acquire) && !_runEndReported.exchange(true, std::memory_order_acq_rel))
        emit MovieStopped(readFailed ? MovieStreamerBase::SRReadFailed : MovieStreamerBase::SREndOfStream);
    if (_videoDecoder)
        _videoDecoder->WakePictureWaiter();
    LOG_TRACE("Frame reader thread finished.");
}

} // namespace Varnesk
