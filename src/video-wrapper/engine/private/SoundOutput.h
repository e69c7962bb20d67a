#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class QAudioOutput;
class QIODevice;
class QThread;
class QTimer;

namespace Varnesk {

class AudioDecoder;

// The QAudioOutput of one opened movie, living on the sound thread.
//
// Qt's PulseAudio backend keeps one connection to the sound server, on the thread that first
// used it. When the server goes away it tears that connection down on that thread at once,
// after telling the outputs of its own thread to let go of their streams; an output on any
// other thread learns of it later and still locks the freed connection (an abort in the
// client library). So the audio system is first used on a thread of its own, the sound
// thread, and every output lives there beside the connection. Neither opening a stream (the
// server answers in tens of milliseconds) nor feeding it waits for the GUI thread, so a busy
// page does not break the sound and Play does not stall the page.
//
// One output serves every run of its movie: the stream is opened when the movie is opened and
// stays open across seeks, pauses and runs, so a seek-and-play does not wait for a new stream
// to start (a sound server may take a second or more to start playing one). When the movie
// is closed its output is kept for the next movie of the same device and format, so a
// highlight opened after another one does not wait either. A run links its decoder; the
// decoder thread stages bytes in the shared state, and every 5 ms this object writes what the
// output has room for and updates the decoder's audio clock from what is still queued. While
// the run is paused the stream is suspended and nothing looks at it until the run plays,
// seeks or ends (Look). After a while without a run the stream is closed (an idle stream keeps
// the sound device awake): an output kept for a next movie then goes, a movie's own output
// opens it again at its next run.
class SoundOutput : public QObject
{
    Q_OBJECT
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

    // The thread every output lives on; made on first use, where the audio system is then
    // first used (the sound server connection lives there). It ends with the application.
    static QThread* Thread();
    // The default output device, looked up on the sound thread. Once one is known it is
    // given at once (and looked up again behind the caller's back); while none is, a caller
    // off the GUI thread waits for a look-up, which first asks whether a sound server answers:
    // the audio system is used only once one does, so that a server that comes late still
    // brings the sound. The GUI thread never waits: while no device is known it gets none and
    // starts a look-up. While none is known the sound thread also looks again now and then.
    static QAudioDeviceInfo DefaultDevice();

    // Any thread: the output of a newly opened movie: the one a closed movie left, when one
    // of the same device, format and buffer is kept, or a new one (made on this thread, it
    // moves itself to the sound thread and opens its stream there).
    static SoundOutput* Acquire(std::shared_ptr<Link> link, const QAudioDeviceInfo& device,
                                const QAudioFormat& format, int bufferBytes);
    // Any thread: the movie is closed and its decoder no longer runs; the output is kept for
    // the next movie a while, or goes.
    void Release();
    ~SoundOutput() override;

    // Any thread: a run has linked its decoder, or the run has begun to play, seek or end:
    // the output (opened again if it had been closed) looks at it now and feeds it, or
    // holds the stream while the run is paused.
    void Look();

private:
    SoundOutput(std::shared_ptr<Link> link, const QAudioDeviceInfo& device, const QAudioFormat& format,
                int bufferBytes);
    bool Fits(const QAudioDeviceInfo& device, const QAudioFormat& format, int bufferBytes) const;
    void Adopt(std::shared_ptr<Link> link);
    void Park();
    void OnIdle();
    void Begin();
    bool Open();
    void Feed();
    void OnStateChanged(QAudio::State state);
    // Suspends the stream while the run is paused, or lets it play again.
    void Hold(bool held);
    void CloseOutput();

    std::shared_ptr<Link> _link;
    QAudioDeviceInfo _device;
    QAudioFormat _format;
    int _bufferBytes;
    int _frameBytes;
    QAudioOutput* _output = nullptr;
    QPointer<QIODevice> _sink;  // the output's own device, written in push mode
    QTimer* _feeder = nullptr;
    QTimer* _idleCloser = nullptr;
    int _run = -1;              // the run the taken bytes are counted for
    qint64 _takenBytes = 0;     // bytes the output has taken in that run
    bool _failed = false;       // the stream failed; it is not opened again
    bool _held = false;         // suspended while the run is paused, or while parked
    bool _parked = false;       // kept for a next movie (Park) until one adopts it
};

} // namespace Varnesk
