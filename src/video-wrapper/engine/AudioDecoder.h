#pragma once

#include "FinishFence.h"
#include "PacketQueue.h"
#include "SoundFormat.h"
#include "private/FFmpegHolders.h"
#include "private/PreparedDecoders.h"
#include "private/SoundOutput.h"

#include <QIODevice>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVStream;
struct SwrContext;

class QTimer;

namespace Varnesk {

class MovieStreamerPrivate;

// The sound decoder of a movie before it is made: its codec opened and the output's format
// chosen. Without a codec the movie plays without sound.
struct AudioDecoderSetup
{
    CodecContextPtr context;
    SoundFormat format;
    SwrContext* resampler = nullptr;  // owned
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    bool noOutputFormat = false;      // the codec opened, but no output format fits

    AudioDecoderSetup() = default;
    AudioDecoderSetup(const AudioDecoderSetup&) = delete;
    AudioDecoderSetup& operator=(const AudioDecoderSetup&) = delete;
    ~AudioDecoderSetup();
};

// Decodes the audio stream of one playing movie and plays it through the sound server's default
// device. Every few milliseconds the decoder thread stages a little sound ahead, reading it
// from its own device, whose reads are answered by decoding, converting and scaling frames;
// the movie's SoundOutput, on the sound thread, writes the staged bytes to its stream, which
// stays open across the movie's seeks, pauses and runs. Keeps the audio clock, the
// engine's master clock while the output works, from what the output has not played yet.
// Owned by the playback engine.
//
// Threads: Prepare runs on any thread; Open, Start and setVolume on the GUI thread; PacketQueuePut, RequireSeek and
// Stop on the frame reader; Work, StageOutput, AudioCallback, DecodeFrame and ProcessVolume on
// the decoder thread; UpdateClock on the sound thread (from SoundOutput, under its link's
// mutex); the clocks and seek state are read from any thread.
class AudioDecoder : public QObject
{
    Q_OBJECT
public:
    enum StateOfSeek
    {
        SOSNoSeek = 0,
        SOSWaitForFlush = 1,  // packets before the FLUSH packet are still old ones
        SOSSearchTarget = 2,  // flushed; frames that end before the target are discarded
        SOSWaitForVideo = 3   // the target frame is held until the video has its target picture
    };

    class AudioDecoderThread : public QThread
    {
    public:
        explicit AudioDecoderThread(AudioDecoder& decoder);
        int RunEventLoop() { return exec(); }
        FinishFence fence;

    protected:
        void run() override;

    private:
        AudioDecoder& _decoder;
    };

    // The device the decoder reads the output's bytes from: every read is answered by decoding.
    class AudioBufferDevice : public QIODevice
    {
    public:
        explicit AudioBufferDevice(AudioDecoder* decoder);
        qint64 bytesAvailable() const override;

    protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char* data, qint64 maxSize) override;

    private:
        AudioDecoder* _decoder;
    };

    // Any thread: opens the codec for a stream of these parameters and chooses the output
    // format (the sound server converts it for its device). Never null; the errors are logged
    // here. Never waits for the sound server.
    static AudioDecoderSetupPtr Prepare(const AVCodecParameters* parameters, AVRational timeBase);
    // Null without a decoder or when no output format fits; the movie then plays without
    // sound. Without a sound server the movie plays silently and its sound comes with the server. setup: prepared for this stream ahead (Prepare); null:
    // prepared here.
    static AudioDecoder* Open(AVStream* stream, MovieStreamerPrivate* owner, AudioDecoderSetupPtr setup = nullptr);
    // A decoder for a movie without sound of its own: it plays silence over the movie's playback
    // range at the times of its pictures (16-bit stereo at KSilenceRate, the rate of a camera's
    // own sound and of a story's soundtrack, so that the output a clip with sound left is taken
    // over), with seeks, pauses and the end as a movie's sound has them. A story's soundtrack is
    // mixed into it, and its clock leads the pictures as any sound's does.
    static AudioDecoder* OpenSilence(MovieStreamerPrivate* owner);
    static constexpr int KSilenceRate = 48000;
    static bool SetupAudioOutput(int channels, int sampleRate, AVCodecContext* codec, SoundFormat& format,
                                 SwrContext*& resampler, AVSampleFormat& sampleFormat);
    ~AudioDecoder() override;

    void Start();
    void Stop();
    bool IsRunning() const { return _decoderThread.isRunning(); }
    // Made by OpenSilence: it takes no packets but the FLUSH of each seek.
    bool CarriesSilence() const { return _stream == nullptr; }

    // The stream or the playback range has ended for this run: the audio clock stands still.
    bool IsEndOfStream() const { return _endOfStream.load(std::memory_order_acquire); }

    bool PacketQueuePut(AVPacket* packet) { return _packetQueue.Put(packet); }
    void PacketQueueFlush() { _packetQueue.Flush(); }
    int PacketQueueSize() const { return _packetQueue.Size(); }
    bool PacketQueueEmpty() const { return _packetQueue.IsEmpty(); }

    void RequireSeek(double seconds);
    // The demuxer went to another place for the running seek: start searching the target again.
    void RestartSeek(double seconds);
    void SetSeekState(StateOfSeek state);
    StateOfSeek SeekState() const { return _seekState.load(std::memory_order_acquire); }
    bool SeekPending() const { return SeekState() != SOSNoSeek; }
    bool SeekPendingNoWaitForVideo() const;
    // Any thread: the run is paused and no seek is under way, so nothing is decoded for the
    // output, which is held (not fed silence); its threads sleep until Wake.
    bool IsRunPaused() const;
    // When a paused run plays on: the clock goes on from where it stood, not from where the
    // wall clock has gone meanwhile, until the output's next feed sets it.
    void OnRunResumed();
    // Any thread: the run plays, seeks, or has the picture its seek waited for: the stager,
    // the watchdog and the output, asleep while the run is held, look at it now.
    void Wake();

    void setVolume(double volume);
    int Volume() const { return _volume.load(std::memory_order_acquire); }
    double Clock() const;
    // The output has begun to play what it was given in this run: the clock runs.
    bool IsPlaying() const { return _playing.load(std::memory_order_acquire); }
    // The clock tells the place of the last seek: between a seek and the moment the output
    // holds sound from the new place it still tells the old one.
    bool IsClockCurrent() const
    {
        return _clockSerial.load(std::memory_order_acquire) == _seekSerial.load(std::memory_order_acquire);
    }

    // The output plays no sound now (no sound server): it takes the sound at the system clock's
    // pace, and the pictures keep their own pace meanwhile.
    bool IsOutputSilent() const { return _outputSilent.load(std::memory_order_acquire); }
    // The output failed during this decoder's life (error, or no request for a long time):
    // the movie goes on as one without sound.
    bool HasOutputFailed() const { return _outputFailed.load(std::memory_order_acquire); }
    const SoundFormat& OutputFormat() const { return _outputFormat; }
    bool HasResampler() const { return _resampler != nullptr; }

    // Scales the samples of a chunk in place by volume / 256.
    static void ProcessVolume(uint8_t* data, int bytes, AVSampleFormat format, int volume);

private:
    // The volume that leaves the samples unchanged.
    static constexpr int KVolumeUnity = 256;

    AudioDecoder(MovieStreamerPrivate* owner, AVStream* stream, AudioDecoderSetup& setup);
    friend class SoundOutput;
    void Work();
    void StageOutput();
    // Stages what the output has room for; false when nothing more can be staged now.
    bool StageOnce();
    // Before the output takes any bytes: drops the staged sound that lies before the picture shown;
    // true when some was dropped.
    bool TrimBehindVideo();
    // The output took bytes (or not): queued are still in its buffer, staged wait for it, and
    // stagedEndPts is the pts where the staged ones end.
    // stagedSerial is the seek the staged sound belongs to.
    void UpdateClock(qint64 queued, qint64 staged, double stagedEndPts, int stagedSerial, qint64 taken,
                     bool tookBytes);
    qint64 AudioCallback(char* data, qint64 maxSize);
    int DecodeFrame(bool& endOfStream);
    // DecodeFrame of a carrier of silence: the next stretch of silence after the last one, or
    // from a seek's target, up to the end of the playback range.
    int MakeSilence(bool& endOfStream);
    // A carrier of silence: takes what the frame reader queued (a seek's FLUSH moves the seek
    // on); blocks for the FLUSH a seek waits for.
    void TakeSilencePackets();
    // Delivers the frame held for the output: true when the decode returns `bytes` (the frame's,
    // or -1 while it must wait); false when there is none or it was stale and is dropped.
    bool TakeReadyFrame(int& bytes);
    int DeliverFrame();
    void CheckOutputAlive();
    void FailOutput(const QString& reason);

    MovieStreamerPrivate* _owner;
    AudioDecoderThread _decoderThread;
    std::mutex _stagerMutex;
    QTimer* _stager = nullptr;   // the running stager, on the decoder thread; guarded by _stagerMutex
    QTimer* _watchdog = nullptr; // its output watchdog, likewise
    std::atomic<bool> _abort{false};
    std::atomic<bool> _endOfStream{false};
    AVStream* _stream;                         // null for a carrier of silence
    CodecContextPtr _codecContext;
    AudioBufferDevice _audioDevice;
    SoundFormat _outputFormat;
    AVSampleFormat _outputSampleFormat;
    int _outputBytesPerSecond = 0;
    std::atomic<int64_t> _callbackTime{0};    // wall microseconds when the output last took bytes
    PacketQueue _packetQueue;
    std::shared_ptr<SoundOutput::Link> _outputLink; // shared with the output, for the movie's life
    SoundOutput* _output = nullptr;            // lives on the sound thread; released, not deleted
    int _stageBytes = 0;                       // how much sound is staged ahead at most
    QByteArray _stageBuffer;                   // decoder thread scratch
    std::atomic<bool> _playing{false};         // the output has played some of what it took
    std::atomic<bool> _outputTook{false};      // the output has taken bytes in this run
    SwrContext* _resampler = nullptr;
    std::atomic<int> _volume{256};             // 256 leaves the samples unchanged
    int _chunkSize = 0;                        // bytes in the current output chunk
    int _chunkOffset = 0;                      // bytes of it already delivered
    bool _chunkIsAudio = false;                // the chunk holds decoded audio, not silence
    std::atomic<double> _audioClock{0.0};      // pts at the end of the last decoded audio, seconds
    std::atomic<double> _currentPts{0.0};      // audio clock minus the audio not yet played
    std::atomic<double> _currentPtsDrift{0.0}; // current pts minus the wall clock at the last request
    std::atomic<double> _handedOverPts{0.0};   // pts at the end of what the output has taken
    const uint8_t* _chunk = nullptr;
    uint8_t* _conversionBuffer = nullptr;
    unsigned int _conversionBufferSize = 0;
    FramePtr _frame;
    bool _frameReady = false;                  // a decoded frame waits to be delivered
    double _framePts = 0.0;                    // pts of that frame, seconds from the movie's start
    double _silenceNextPts = 0.0;              // a carrier of silence: where its next frame begins
    uint8_t _silence[1024] = {};
    std::atomic<StateOfSeek> _seekState{SOSNoSeek};
    std::atomic<int> _seekSerial{0};           // seeks begun (RequireSeek, RestartSeek)
    int _deliveredSerial = 0;                  // decoder thread: the seek the decoded sound belongs to
    std::atomic<int> _clockSerial{0};          // the seek the clock's sound belongs to
    std::atomic<double> _seekTarget{0.0};
    std::atomic<unsigned> _seekFlush{0};       // the FLUSH packet a seek waits for (PacketQueue numbers)
    std::atomic<bool> _outputFailed{false};
    std::atomic<bool> _outputSilent{false};    // set by the output (see IsOutputSilent)
};

} // namespace Varnesk
