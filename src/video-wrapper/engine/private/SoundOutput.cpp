#include "SoundOutput.h"

#include "AudioDecoder.h"
#include "Logger.h"

#include <QAudioOutput>
#include <QIODevice>
#include <QTimer>

#include <algorithm>

namespace Varnesk {

namespace {

// The output's room is filled this often. Qt's PulseAudio output in pull mode asks for one
// 20 ms period per 20 ms tick and only while a whole period fits: with a low-latency server
// buffer the first period stays below the server's prebuffer mark, so playback starts about
// a second late, and afterwards the buffer never holds more than one period and runs dry
// every period. Pushing whatever fits keeps the buffer full and starts playback with the
// first write.
constexpr int KFeedIntervalMs = 5;

} // namespace

SoundOutput::SoundOutput(std::shared_ptr<Link> link, const QAudioDeviceInfo& device, const QAudioFormat& format,
                         int bufferBytes)
    : QObject(nullptr)
    , _link(std::move(link))
    , _device(device)
    , _format(format)
    , _bufferBytes(bufferBytes)
    , _frameBytes(std::max(1, format.bytesPerFrame()))
{
    setObjectName("SoundOutput");
}

SoundOutput::~SoundOutput()
{
    StopOutput();
}

void SoundOutput::Start()
{
    {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (!_link->decoder || _link->stopRequested)
            return;
    }
    _output = new QAudioOutput(_device, _format, this);
    _output->setBufferSize(_bufferBytes);
    connect(_output, &QAudioOutput::stateChanged, this, &SoundOutput::OnStateChanged);
    _sink = _output->start();
    if (!_sink) {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (_link->failure.isEmpty())
            _link->failure = QString("output error %1").arg(int(_output->error()));
        return;
    }
    _feeder = new QTimer(this);
    _feeder->setTimerType(Qt::PreciseTimer);
    _feeder->setInterval(KFeedIntervalMs);
    connect(_feeder, &QTimer::timeout, this, &SoundOutput::Feed);
    _feeder->start();
    Feed();
}

void SoundOutput::Feed()
{
    std::lock_guard<std::mutex> locker(_link->mutex);
    if (!_link->decoder || _link->stopRequested || !_link->failure.isEmpty() || !_sink || _stopped) {
        if (_feeder)
            _feeder->stop();
        if (_link->stopRequested || !_link->decoder)
            QTimer::singleShot(0, this, [this] { StopOutput(); });
        return;
    }
    int room = _output->bytesFree();
    room -= room % _frameBytes;
    const int count = std::min(room, int(_link->staged.size()));
    qint64 written = 0;
    if (count > 0) {
        written = std::max<qint64>(0, _sink->write(_link->staged.constData(), count));
        _link->staged.remove(0, int(written));
        _takenBytes += written;
    }
    if (_takenBytes == 0)
        return; // nothing plays yet, and the clock does not run
    const qint64 queued = std::max(0, _output->bufferSize() - _output->bytesFree());
    _link->decoder->UpdateClock(queued, _link->staged.size(), _link->stagedEndPts, _link->stagedSerial, _takenBytes,
                                written > 0);
}

void SoundOutput::OnStateChanged(QAudio::State state)
{
    if (!_output || _stopped)
        return;
    const QAudio::Error error = _output->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError
        || (state == QAudio::StoppedState && error != QAudio::NoError)) {
        {
            std::lock_guard<std::mutex> locker(_link->mutex);
            if (_link->failure.isEmpty())
                _link->failure = QString("output error %1").arg(int(error));
        }
        // Not from inside the output's own notification.
        QTimer::singleShot(0, this, [this] { StopOutput(); });
    }
}

void SoundOutput::StopOutput()
{
    if (_stopped)
        return;
    _stopped = true;
    if (_feeder)
        _feeder->stop();
    if (_output) {
        _output->reset();
        _output->stop();
    }
    _sink = nullptr;
}

} // namespace Varnesk
