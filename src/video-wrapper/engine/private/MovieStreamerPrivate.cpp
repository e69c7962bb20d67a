#include "MovieStreamerPrivate.h"

#include "ActionData.h"
#include "AudioDecoder.h"
#include "FFmpegUtils.h"
#include "JobGuard.h"
#include "Logger.h"
#include "MovieReader.h"
#include "VideoDecoder.h"
#include "private/MovieDemuxer.h"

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
constexpr int KMinVideoPackets = MovieStreamerPrivate::KMinVideoPackets;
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

std::atomic<MovieStreamerPrivate::SeekStepObserver> MovieStreamerPrivate::sSeekStepObserver{nullptr};

void MovieStreamerPrivate::ReaderRun::Finish()
{
    bool left;
    {
        std::lock_guard<std::mutex> locker(mutex);
        finished = true;
        left = leftBehind;
    }
    changed.notify_all();
    // The application's end may be waiting for the reader left behind.
    if (left)
        JobGuard::LeftBehindChanged();
}

std::shared_ptr<MovieDemuxer> MovieStreamerPrivate::ReaderRun::TakeDemuxer()
{
    std::lock_guard<std::mutex> locker(mutex);
    return std::move(demuxer);
}

bool MovieStreamerPrivate::ReaderRun::HasFinished()
{
    std::lock_guard<std::mutex> locker(mutex);
    return finished;
}

MovieStreamerPrivate::FrameReader::FrameReader(MovieStreamerPrivate& engine)
    : _engine(&engine)
{
    setObjectName("FrameReader");
}

void MovieStreamerPrivate::FrameReader::run()
{
    // Held here to the end: a reader left behind keeps its run.
    const std::shared_ptr<ReaderRun> run = _run;
    _engine->Work(run);
    fence.Finished();
    run->Finish();
}

MovieStreamerPrivate::MovieStreamerPrivate(MovieReader* reader, PreparedDecoders prepared)
    : _frameReader(new FrameReader(*this))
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
    if (!_audioDecoder && !_videoDecoder)
        LOG_FATAL(QString("File '%1' doesn't have audio or video stream.").arg(reader->Path()));
    _endTime.store(Duration(), std::memory_order_release);
    SensorDataAttached();
}

void MovieStreamerPrivate::SensorDataAttached()
{
    _actionData = _reader ? _reader->ActionData() : nullptr;
    _statistics.Reset();
    if (_actionData
        && !_actionData->GetActionDataStats(0, _actionData->GetLastTimeStamp() / 1000.0, _statistics))
        _statistics.Reset();
}

MovieStreamerPrivate::~MovieStreamerPrivate()
{
    LOG_TRACE("Deleting MovieStreamerPrivate started.");
    if (_frameReader->isRunning()) {
        _abort.store(true, std::memory_order_release);
        // A call that is only slow gives up at FFmpeg's next look; one that waits on a device
        // that stopped answering is left behind.
        const std::shared_ptr<MovieDemuxer> demuxer = _reader ? _reader->Demuxer() : nullptr;
        if (demuxer)
            demuxer->Interrupt(true);
        // The reader may be shared (a story's elements of one file): it reads again afterwards.
        if (JoinFrameReader() && demuxer)
            demuxer->Interrupt(false);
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

bool MovieStreamerPrivate::JoinFrameReader()
{
    ContinueReading();
    const std::shared_ptr<ReaderRun> run = _frameReader->Run();
    if (run) {
        std::unique_lock<std::mutex> locker(run->mutex);
        // Woken by each call's start and end and by the run's end; outside calls the reader
        // ends its run by itself (the stop is requested, the decoders end theirs).
        while (!run->finished) {
            if (!run->inCall) {
                run->changed.wait(locker);
                continue;
            }
            const auto stuckAt = run->callStart + std::chrono::milliseconds(KReaderStuckMs);
            if (std::chrono::steady_clock::now() >= stuckAt) {
                run->leftBehind = true;
                locker.unlock();
                LeaveFrameReaderBehind();
                return false;
            }
            run->changed.wait_until(locker, stuckAt);
        }
    }
    _frameReader->wait();
    _frameReader->fence.Joined();
    return true;
}

void MovieStreamerPrivate::LeaveFrameReaderBehind()
{
    const std::shared_ptr<ReaderRun> run = _frameReader->Run();
    LOG_WARNING(QString("MovieStreamerPrivate: a read of %1 did not come back within %2 ms; the frame reader is "
                        "left to end on its own and the movie reads no more.")
                    .arg(_reader ? _reader->Path() : QString())
                    .arg(KReaderStuckMs));
    // Every later call into the demuxer, from any thread, fails at once.
    if (const std::shared_ptr<MovieDemuxer> demuxer = _reader ? _reader->Demuxer() : nullptr)
        demuxer->LeaveBehind();
    // The thread object goes once its thread has ended; until then the process's list of work
    // left behind holds it, so that the application's end does not wait for it either.
    std::shared_ptr<FrameReader> left(_frameReader.release(), [](FrameReader* reader) {
        reader->wait();
        delete reader;
    });
    JobGuard::LeaveBehind([run] { return !run->HasFinished(); }, left);
    _frameReader.reset(new FrameReader(*this));
    // The reader left behind ends none of the run's work: the decoders stop here, and a
    // consumer that waits for pictures learns of the end.
    _readerFinishing.store(true, std::memory_order_release);
    if (_videoDecoder) {
        _videoDecoder->Stop();
        _videoDecoder->WakePictureWaiter();
    }
    if (_audioDecoder)
        _audioDecoder->Stop();
}

void MovieStreamerPrivate::CarrySilenceWithoutSound()
{
    if (_audioDecoder || !_videoDecoder || _frameReader->isRunning())
        return;
    _audioDecoder = AudioDecoder::OpenSilence(this);
}

bool MovieStreamerPrivate::IsRunning() const
{
    return _frameReader->isRunning() && !_readerFinishing.load(std::memory_order_acquire);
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
    // their own pace too instead of racing to the old place. While the output has no sound
    // server the pictures keep their own pace as well, and the sound joins them again when the
    // server is back.
    if (!audio->IsPlaying() || !audio->IsClockCurrent() || audio->IsOutputSilent())
        return nullptr;
    return audio;
}

void MovieStreamerPrivate::Start(bool seekToStart)
{
    if (IsRunning())
        return;
    // A run that ended by itself may still be on its last steps: let it finish first, so
    // that this run's requests are served.
    if (_frameReader->isRunning())
        JoinFrameReader();

    if (seekToStart && StartTime() > 0)
        Seek(StartTime(), false, true);
    if (AudioDecoder* audio = ActiveAudioDecoder())
        audio->Start();
    if (_videoDecoder)
        _videoDecoder->Start();
    _readerFinishing.store(false, std::memory_order_release);
    _runEndReported.store(false, std::memory_order_release);
    _frameReader->SetRun(std::make_shared<ReaderRun>(_reader ? _reader->Demuxer() : nullptr));
    _frameReader->start(QThread::InheritPriority);
    if (IsPaused())
        emit MoviePaused();
    else
        emit MoviePlayed();
}

void MovieStreamerPrivate::Stop(bool rewind)
{
    if (!_frameReader->isRunning())
        return;
    _abort.store(true, std::memory_order_release);
    const bool joined = JoinFrameReader();
    _abort.store(false, std::memory_order_release);
    // A run that had just ended by itself has reported its own end.
    if (_runEndReported.exchange(true, std::memory_order_acq_rel))
        return;
    if (!joined) {
        // The read that did not come back ends the run as a failed read does: the player rests
        // on the last picture shown and tells the user.
        emit MovieStopped(MovieStreamerBase::SRReadFailed);
    } else if (rewind) {
        // The frame reader put the demuxer back to the start as its run's last step: nothing
        // is read on this thread.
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
    if (_videoDecoder)
        _videoDecoder->SeekBegins(seconds);
    // A request replaces one that waits or is still under way: seeks in a row end on the last
    // one asked. An idle engine serves no request: one left from a run that ended is replaced.
    const bool running = IsRunning();
    bool start = false;
    bool pausedNow = false;
    {
        std::unique_lock<std::mutex> locker(_mutex);
        _seekRequested = true;
        _seekTarget = seconds;
        ++_seekSerial;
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

void MovieStreamerPrivate::Work(const std::shared_ptr<ReaderRun>& run)
{
    LOG_TRACE("Frame reader thread started.");
    // The packet and the demuxer belong to this thread: a call into the demuxer that is left
    // behind uses nothing else. Null only without a valid reader, and so without decoders.
    const PacketPtr packet = MakePacket();
    const std::shared_ptr<MovieDemuxer> demuxer = run->TakeDemuxer();
    const int videoIndex = _reader->VideoStreamIndex();
    const int audioIndex = _reader->AudioStreamIndex();
    // The file could not be read on: what was read before plays out, then the run ends there
    // (not as at the end: the player does not go back to the start, and it tells why).
    bool readFailed = false;

    while (_videoDecoder && demuxer) {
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
            if (!run->Demux([&demuxer, paused] { demuxer->SetPaused(paused != 0); }))
                return;
        }

        // A failed output leaves the movie without sound: its packets are dropped.
        AudioDecoder* audio = ActiveAudioDecoder();
        // A carrier of silence has no packets to take, only the seeks.
        AudioDecoder* const audioPackets = audio && !audio->CarriesSilence() ? audio : nullptr;
        // The request is copied under the lock and served without it: a Seek or a query from
        // the GUI never waits for the demuxer, which may wait on the device.
        bool seekRequested;
        double seekTarget;
        unsigned seekSerial;
        {
            std::lock_guard<std::mutex> locker(_mutex);
            seekRequested = _seekRequested;
            seekTarget = _seekTarget;
            seekSerial = _seekSerial;
        }
        if (seekRequested) {
            bool sought = false;
            if (!run->Demux([&demuxer, &sought, seekTarget] { sought = demuxer->Seek(seekTarget); }))
                return;
            if (!sought) {
                LOG_ERROR("MovieStreamerPrivate::Work failed to seek to position : " + QString::number(seekTarget, 'g', 6));
            } else {
                if (audio) {
                    // A seek that replaces one still under way starts the search again.
                    if (audio->SeekPending())
                        audio->RestartSeek(seekTarget);
                    else
                        audio->RequireSeek(seekTarget);
                    if (const SeekStepObserver observer = sSeekStepObserver.load(std::memory_order_acquire))
                        observer(audio);
                    audio->PacketQueueFlush();
                    audio->PacketQueuePut(getFlushPacket());
                }
                // The target first: what the decoder still has of the old place is dropped
                // until it meets this FLUSH.
                _videoDecoder->PacketQueueFlush();
                _videoDecoder->RequireSeek(seekTarget);
                _videoDecoder->PacketQueuePut(getFlushPacket());
            }
            {
                // Served, unless a newer request came meanwhile: that one is served next.
                std::lock_guard<std::mutex> locker(_mutex);
                if (_seekSerial == seekSerial)
                    _seekRequested = false;
            }
            demuxer->ClearEndOfFile();
            readFailed = false;
        }

        double demuxTarget = 0, target = 0;
        if (_videoDecoder->TakeReseek(demuxTarget, target)) {
            bool sought = false;
            if (!run->Demux([&demuxer, &sought, demuxTarget] { sought = demuxer->Seek(demuxTarget); }))
                return;
            if (!sought)
                LOG_ERROR("MovieStreamerPrivate::Work failed to seek to position : "
                          + QString::number(demuxTarget, 'g', 6));
            if (audio) {
                audio->RestartSeek(target);
                audio->PacketQueueFlush();
                audio->PacketQueuePut(getFlushPacket());
            }
            _videoDecoder->PacketQueueFlush();
            _videoDecoder->PacketQueuePut(getFlushPacket());
            demuxer->ClearEndOfFile();
            readFailed = false;
        }

        const int audioBytes = audioPackets ? audioPackets->PacketQueueSize() : 0;
        const int videoBytes = _videoDecoder->PacketQueueSize();
        const bool room = audioBytes + videoBytes <= KMaxQueuesBytes
                          && ((audioPackets && audioBytes <= KMaxAudioQueueBytes)
                              || _videoDecoder->PacketQueueCount() < KMinVideoPackets);
        if (!room) {
            // The video decoder wakes the reader when its queue runs low (and when it needs the
            // demuxer to seek again); a paused run whose decoders have found their seek's
            // place takes nothing more and is woken by the play, the seek or the stop that
            // ends the pause.
            bool requested;
            {
                std::lock_guard<std::mutex> locker(_mutex);
                requested = _seekRequested;
            }
            const bool resting = IsPaused() && !requested && !_videoDecoder->SeekRequired()
                                 && !(audio && audio->SeekPendingNoWaitForVideo());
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
        bool read = false;
        if (!readFailed) {
            AVPacket* const into = packet.get();
            if (!run->Demux([&demuxer, &read, into] { read = demuxer->ReadFrame(*into); }))
                return;
        }
        if (read) {
            if (packet->stream_index == videoIndex)
                _videoDecoder->PacketQueuePut(packet.get());
            else if (audioPackets && packet->stream_index == audioIndex)
                audioPackets->PacketQueuePut(packet.get());
            av_packet_unref(packet.get());
        } else {
            if (!readFailed && !demuxer->IsEndOfFile())
                readFailed = true;
            // Empty packets make the decoders drain; repeated until the last picture is shown.
            av_packet_unref(packet.get());
            packet->stream_index = videoIndex;
            _videoDecoder->PacketQueuePut(packet.get());
            if (audioPackets) {
                packet->stream_index = audioIndex;
                audioPackets->PacketQueuePut(packet.get());
            }
        }
    }

    _readerFinishing.store(true, std::memory_order_release);
    if (_audioDecoder)
        _audioDecoder->Stop();
    // Back to the start (a stop's rewind relies on it).
    if (demuxer && !run->Demux([&demuxer] {
            if (demuxer->Seek(0.0))
                demuxer->ClearEndOfFile();
        }))
        return;
    if (!_abort.load(std::memory_order_acquire) && !_runEndReported.exchange(true, std::memory_order_acq_rel))
        emit MovieStopped(readFailed ? MovieStreamerBase::SRReadFailed : MovieStreamerBase::SREndOfStream);
    if (_videoDecoder)
        _videoDecoder->WakePictureWaiter();
    LOG_TRACE("Frame reader thread finished.");
}

} // namespace Varnesk
