#pragma once

#include "CamData.h"
#include "FinishFence.h"
#include "MovieStreamerBase.h"
#include "private/FFmpegHolders.h"
#include "private/PreparedDecoders.h"

#include <QObject>
#include <QSize>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Varnesk {

class ActionDataManager;
class AudioDecoder;
class MovieDemuxer;
class MovieReader;
class SoundtrackMixer;
class VideoDecoder;
class VideoRenderer;

// The playback engine of one movie file: owns the video and audio decoders of a reader's
// streams, runs the frame-reader thread that feeds them, and carries play, pause, seek, stop,
// the playback range, the clocks and the refresh of the due picture.
//
// Threads: construction, destruction, Start, Stop, Pause, Seek, RefreshVideo and the queries
// run on the GUI thread; Work runs on the frame reader (reading, seeking the demuxer, telling
// the decoders, stopping them at the end of a run); the decoder threads read the paused flag,
// the range end and the clocks. Play, Pause and Seek only post requests to the frame reader.
//
// A device that stops answering holds the frame reader inside a read or a seek of the demuxer
// (MovieDemuxer): a stop or the engine's end waits for it KReaderStuckMs at most from the
// call's start, then leaves it behind. The reader left behind holds all it still uses (its run
// and the demuxer, the packet on its stack) and, once its call comes back, touches nothing of
// the engine; the demuxer refuses every later call, so that the movie reads no more (a new run
// ends at once as by a read error). The engine's end also interrupts the demuxer's calls, so
// that one that is only slow gives up at FFmpeg's next look.
class MovieStreamerPrivate : public QObject
{
    Q_OBJECT
public:
    // How long one call of the frame reader into the demuxer may keep a stop or the engine's
    // end waiting before the reader is left behind.
    static constexpr int KReaderStuckMs = 1000;
    // Called by the frame reader between a seek's request to the sound decoder and the flush
    // of that decoder's queue, the moment the decoder may still take packets of the old place:
    // tests hold it there. Null in the program.
    using SeekStepObserver = void (*)(AudioDecoder* audio);
    static std::atomic<SeekStepObserver> sSeekStepObserver;
    // Without sound the frame reader keeps the video queue at this many packets (with sound the
    // sound's queue bounds the reading, which goes far beyond it); the decoder wakes the reader
    // when the queue falls to half of it. Half is about a second of pictures at 30 per second,
    // and at the codec's unpaced speed still a tenth of a second: a reader the scheduler keeps
    // waiting that long on a crowded machine does not starve the codec.
    static constexpr int KMinVideoPackets = 64;

    // What one run of the frame reader shares with the GUI thread's stop: whether the reader is
    // inside a call into the demuxer (and since when), whether it has ended, and whether it was
    // left behind. Held by the reader to its very end.
    struct ReaderRun
    {
        explicit ReaderRun(std::shared_ptr<MovieDemuxer> runDemuxer)
            : demuxer(std::move(runDemuxer))
        {
        }
        // Frame reader: runs a call into the demuxer that may wait on the device. False when
        // the reader was left behind meanwhile: it then touches nothing of the engine and ends
        // (the call itself may use only the demuxer and the reader's own locals).
        template <typename Call>
        bool Demux(Call&& call)
        {
            {
                std::lock_guard<std::mutex> locker(mutex);
                inCall = true;
                callStart = std::chrono::steady_clock::now();
            }
            changed.notify_all();
            call();
            bool left;
            {
                std::lock_guard<std::mutex> locker(mutex);
                inCall = false;
                left = leftBehind;
            }
            changed.notify_all();
            return !left;
        }
        // Frame reader: the demuxer, taken at the start of the run, so that the reader's share
        // of it goes with its last step (a reader left behind closes the file itself when the
        // MovieReader went before). Null without a valid reader.
        std::shared_ptr<MovieDemuxer> TakeDemuxer();
        // Frame reader, at the very end of its run.
        void Finish();
        bool HasFinished();

        std::mutex mutex;
        std::shared_ptr<MovieDemuxer> demuxer;           // (mutex) until the reader takes it
        std::condition_variable changed;                 // any of the fields below changed
        bool inCall = false;                             // (mutex) in a call into the demuxer
        std::chrono::steady_clock::time_point callStart; // (mutex) when that call began
        bool finished = false;                           // (mutex) Work has returned
        bool leftBehind = false;                         // (mutex) the GUI thread no longer waits
    };

    // This thread gets the packets from the file and hands them to the decoders.
    class FrameReader : public QThread
    {
    public:
        explicit FrameReader(MovieStreamerPrivate& engine);
        FinishFence fence;
        // Set before each start; the run of the last start.
        void SetRun(std::shared_ptr<ReaderRun> run) { _run = std::move(run); }
        const std::shared_ptr<ReaderRun>& Run() const { return _run; }

    protected:
        void run() override;

    private:
        // Used by run() up to the end of Work only: a reader left behind never comes back to it.
        MovieStreamerPrivate* const _engine;
        std::shared_ptr<ReaderRun> _run;
    };

    // prepared: the decoders of the reader's streams prepared elsewhere (the video codec that
    // VideoDecoder::OpenCodec opened, the sound that AudioDecoder::Prepare set up), so that
    // they are not opened on this thread; what is null is opened here.
    explicit MovieStreamerPrivate(MovieReader* reader, PreparedDecoders prepared = {});
    ~MovieStreamerPrivate() override;

    void Start(bool seekToStart);
    void Stop(bool rewind);
    void Pause();
    // True when the request was accepted: anything within the duration. A request replaces
    // one that waits or is under way, so that seeks in a row end on the last one.
    bool Seek(double seconds, bool startIfStopped, bool pausedIfStopped);
    bool SeekPending() const;
    double PositionTime() const;

    bool StartTime(double seconds);
    bool EndTime(double seconds);
    double StartTime() const { return _startTime.load(std::memory_order_acquire); }
    double EndTime() const { return _endTime.load(std::memory_order_acquire); }
    void IsHighlightStreamer(bool on) { _highlightStreamer = on; }
    bool IsHighlightStreamer() const { return _highlightStreamer; }

    double Duration() const;
    double CurrentTime() const;
    QSize VideoSize() const;
    double GetVideoFPS() const;
    void SetVolume(double volume);
    // The audio decoder's volume, 0 to 256; 0 without one.
    int Volume() const;

    bool RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData);

    double MasterClock() const;
    double AudioClock() const;
    double VideoClock() const;
    int GetDecoderQueuesSize() const;

    bool IsPaused() const { return _paused.load(std::memory_order_acquire) != 0; }
    // A run is going on and has not begun to end by itself.
    bool IsRunning() const;
    // Seconds of the container's start time; decoders count pts from there.
    double StartOffset() const { return _startOffset; }
    MovieReader* Reader() const { return _reader; }
    ActionDataManager* ActionData() const { return _actionData; }
    const KVSkinLib::CamDataStats& Statistics() const { return _statistics; }
    // GUI thread: the reader's sensor data has come after the engine was made (a story reads
    // it after its files have opened); the pictures shown from here on carry its values, and
    // the statistics are those of the whole movie again.
    void SensorDataAttached();
    VideoDecoder* GetVideoDecoder() const { return _videoDecoder; }
    AudioDecoder* GetAudioDecoder() const { return _audioDecoder; }
    // Any thread: a soundtrack added to the movie's sound as it is decoded (null: none); the
    // mixer outlives the engine.
    void SetSoundtrackMixer(SoundtrackMixer* mixer) { _soundtrackMixer.store(mixer, std::memory_order_release); }
    SoundtrackMixer* GetSoundtrackMixer() const { return _soundtrackMixer.load(std::memory_order_acquire); }
    // GUI thread, before the first run: a movie with pictures and no sound of its own gets a
    // carrier of silence (AudioDecoder::OpenSilence) as its audio decoder, so that a soundtrack
    // is heard under it and the audio clock leads its pictures as it does a movie's with sound.
    void CarrySilenceWithoutSound();
    // The audio decoder while its output works; null without one or after it failed.
    AudioDecoder* ActiveAudioDecoder() const;
    // The audio decoder whose clock leads the video: active, its stream not ended, and its
    // clock not left at the place before a seek.
    AudioDecoder* AudioMaster() const;

    // Pacing shows each picture at its time; off, pictures are shown as fast as they are
    // decoded (measurements only, no user path turns it off).
    void SetPaced(bool on) { _paced.store(on, std::memory_order_release); }
    bool IsPaced() const { return _paced.load(std::memory_order_acquire); }

    // Decoder threads: a packet queue runs low, the frame reader reads on at once.
    void ContinueReading();

signals:
    void MoviePlayed();
    void MoviePaused();
    void MovieStopped(MovieStreamerBase::StopReason reason);
    void SeekRequested();

public slots:
    void OnVideoDecoderFlushed();

private:
    void Work(const std::shared_ptr<ReaderRun>& run);
    // Waits for the frame reader's run to end, or leaves the reader behind once it has been
    // inside one call into the demuxer for KReaderStuckMs: true when the run ended here.
    bool JoinFrameReader();
    void LeaveFrameReaderBehind();

    std::unique_ptr<FrameReader> _frameReader;  // replaced when one is left behind
    std::atomic<bool> _abort{false};
    std::atomic<int> _paused{0};
    int _pausedApplied = 0;                     // frame reader: the paused value applied to the demuxer
    MovieReader* _reader;                       // not owned
    AudioDecoder* _audioDecoder = nullptr;      // owned
    VideoDecoder* _videoDecoder = nullptr;      // owned
    std::atomic<SoundtrackMixer*> _soundtrackMixer{nullptr}; // not owned
    ActionDataManager* _actionData = nullptr;   // the reader's
    bool _seekRequested = false;                // (mutex)
    double _seekTarget = 0.0;                   // (mutex) seconds from the movie's start
    unsigned _seekSerial = 0;                   // (mutex) requests so far
    mutable std::mutex _mutex;                  // guards the seek request; never held in a demuxer call
    std::atomic<double> _startTime{0.0};        // seconds, playback range start
    std::atomic<double> _endTime{-1.0};         // seconds, playback range end
    bool _highlightStreamer = false;
    KVSkinLib::CamDataStats _statistics;
    double _startOffset = 0.0;
    std::atomic<bool> _paced{true};
    std::atomic<bool> _readerFinishing{false};  // the frame reader has left its loop
    std::atomic<bool> _runEndReported{false};   // the current run's MovieStopped is out
    std::mutex _continueReadMutex;
    std::condition_variable _continueRead;               // woken when a decoder's queue runs low
    unsigned _continueReadCount = 0;                     // (_continueReadMutex) wake-ups so far
};

} // namespace Varnesk
