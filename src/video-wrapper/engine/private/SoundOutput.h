#pragma once

#include "SoundFormat.h"
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

struct pa_mainloop_api;
struct pa_stream;
struct pa_time_event;
struct timeval;

namespace Varnesk {

class AudioDecoder;

// The sound stream of one opened movie, played through the sound server's client library on
// its own event thread (the sound thread). Nothing here waits for the server: the callers'
// calls only take the sound thread's lock for a moment, and every answer of the server comes
// back on the sound thread.
//
// One output serves every run of its movie: the stream is opened when the movie is opened and
// stays open across seeks, pauses and runs. When the movie is closed its output is kept for the
// next movie of the same format, so that a highlight opened after another one does not wait
// for a new stream. A run links its decoder; the decoder thread stages bytes in the shared
// state, and the sound thread writes what the stream asks for (and looks every 5 ms), then sets
// the decoder's audio clock from the stream's latency as the server reports it. While the run
// is paused the stream is corked and nothing looks at it until the run plays, seeks or ends
// (Look). After a while without a run the stream is closed (an idle stream keeps the sound
// device awake) and opened again at the next run.
//
// Without a sound server (none at the start, or it went away) the movie plays on silently:
// the output takes the staged bytes at the pace of the system clock, from where the sound
// stood, so the clock runs on, and the pictures keep their own pace meanwhile (the decoder
// tells it: AudioDecoder::IsOutputSilent). Meanwhile the connection is made again after a pause that
// doubles from 100 ms to 500 ms, and the stream opened again once it is up. A change of the
// server's default device moves the streams there.
class SoundOutput
{
public:
    // What the decoder and the output share over the movie's life; guarded by its mutex.
    struct Link
    {
        std::mutex mutex;
        AudioDecoder* decoder = nullptr; // the decoder of the run under way, null between runs
        int run = 0;                     // runs begun; the output counts taken bytes per run
        QByteArray staged;               // decoded bytes the output has not taken yet
        double stagedEndPts = 0.0;       // pts at the end of the staged bytes, seconds
        int stagedSerial = 0;            // the decoder's seek those bytes belong to
        QString failure;                 // why the output failed, once it has; it stays failed
    };

    // Any thread: starts the sound thread and the server connection unless they run already.
    // Returns at once.
    static void Start();
    // Any thread: whether the connection to the sound server is up now; when it is not, an
    // attempt is started unless one is under way or due. Never waits for it.
    static bool IsServerReady();

    // Any thread: the output of a newly opened movie: the one a closed movie left, when one of
    // the same format and buffer is kept, or a new one, which opens its stream at once.
    static SoundOutput* Acquire(std::shared_ptr<Link> link, const SoundFormat& format, int bufferBytes);
    // Any thread: the movie is closed and its decoder no longer runs; the output is kept for the
    // next movie a while, or goes.
    void Release();

    // Any thread: a run has linked its decoder, or the run has begun to play, seek or end: the
    // output looks at it now and feeds it, or corks the stream while the run is paused.
    void Look();

    // Sound thread, under its lock (the connection's own use).
    void OnConnectionReady();
    void OnConnectionLost();
    void MoveTo(const char* sinkName);

private:
    SoundOutput(std::shared_ptr<Link> link, const SoundFormat& format, int bufferBytes);
    ~SoundOutput();
    bool Fits(const SoundFormat& format, int bufferBytes) const;
    void Adopt(std::shared_ptr<Link> link);
    void Park();
    void Begin();
    void OpenStream();
    void CloseStream();
    void Feed();
    void Cork(bool corked);
    void StartTicker();
    void StopTicker();
    void StartIdleCloser();
    void StopIdleCloser();
    void OnIdle();
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamWrite(pa_stream* stream, size_t bytes, void* self);
    static void OnTick(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void OnIdleTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);

    std::shared_ptr<Link> _link;
    SoundFormat _format;
    int _bufferBytes;
    int _frameBytes;
    int _bytesPerSecond;
    pa_stream* _stream = nullptr;
    bool _streamReady = false;
    int64_t _streamOpenedUs = 0;     // when the stream was asked for, monotonic microseconds
    int64_t _reopenAfterUs = 0;      // a failed stream is not asked for again before this
    bool _timingAsked = false;       // an update of the stream's timing is on its way
    int64_t _timingAskedUs = 0;
    pa_time_event* _ticker = nullptr;
    bool _ticking = false;
    pa_time_event* _idleCloser = nullptr;
    int _run = -1;                   // the run the taken bytes are counted for
    qint64 _takenBytes = 0;          // bytes the output has taken in that run
    int64_t _silentUs = 0;           // without a stream: the time up to which bytes were taken
    bool _corked = false;
    bool _parked = false;            // kept for a next movie (Park) until one adopts it
};

} // namespace Varnesk
