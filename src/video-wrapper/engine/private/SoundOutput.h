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
class QTimer;

namespace Varnesk {

class AudioDecoder;

// The QAudioOutput of one audio decoder run, living on the application's main thread.
//
// Qt's PulseAudio backend keeps one connection to the sound server, on the thread that first
// used it (the main thread: AudioDecoder::Open looks the device up there). When the server
// goes away it tears that connection down on that thread at once, after telling the outputs
// of its own thread to let go of their streams; an output on any other thread learns of it
// later and still locks the freed connection (an abort in the client library). So the
// output lives beside the connection, and the decoder thread only hands it decoded bytes.
//
// The decoder thread stages bytes in the shared state; every 5 ms this object writes what
// the output has room for and updates the decoder's audio clock from what is still queued.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    // What the decoder thread and the output share during one run; guarded by its mutex.
    struct Link
    {
        std::mutex mutex;
        AudioDecoder* decoder = nullptr; // cleared when the run ends; the output then goes
        QByteArray staged;               // decoded bytes the output has not taken yet
        double stagedEndPts = 0.0;       // pts at the end of the staged bytes, seconds
        int stagedSerial = 0;            // the decoder's seek those bytes belong to
        bool stopRequested = false;      // the decoder has given the output up
        QString failure;                 // why the output failed, once it has
    };

    SoundOutput(std::shared_ptr<Link> link, const QAudioDeviceInfo& device, const QAudioFormat& format,
                int bufferBytes);
    ~SoundOutput() override;

    // Main thread: opens the output in push mode and starts feeding it.
    void Start();

private:
    void Feed();
    void OnStateChanged(QAudio::State state);
    void StopOutput();

    std::shared_ptr<Link> _link;
    QAudioDeviceInfo _device;
    QAudioFormat _format;
    int _bufferBytes;
    int _frameBytes;
    QAudioOutput* _output = nullptr;
    QPointer<QIODevice> _sink;  // the output's own device, written in push mode
    QTimer* _feeder = nullptr;
    qint64 _takenBytes = 0;     // bytes the output has taken in this run
    bool _stopped = false;
};

} // namespace Varnesk
