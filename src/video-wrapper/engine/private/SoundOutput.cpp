#include "SoundOutput.h"

#include "AudioDecoder.h"
#include "Logger.h"
#include "PulseOperationGuard.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QIODevice>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include <dlfcn.h>

namespace Varnesk {

namespace {

// The output's room is filled this often. Qt's PulseAudio output in pull mode asks for one
// 20 ms period per 20 ms tick and only while a whole period fits: with a low-latency server
// buffer the first period stays below the server's prebuffer mark, so playback starts about
// a second late, and afterwards the buffer never holds more than one period and runs dry
// every period. Pushing whatever fits keeps the buffer full and starts playback with the
// first write.
constexpr int KFeedIntervalMs = 5;
// A stream without a run for this long is closed; the next run opens it again.
constexpr int KIdleCloseMs = 10000;
// How long the program's end waits for the sound thread to close its kept output.
constexpr int KEndWaitMs = 5000;

QThread* gSoundThread = nullptr;
QObject* gSoundAnchor = nullptr; // lives on the sound thread; look-ups run through it
std::mutex gKeptMutex;
SoundOutput* gKept = nullptr;    // the output a closed movie left for the next one

// The default device as last looked up on the sound thread, for callers that must not wait.
std::mutex gDeviceMutex;
QAudioDeviceInfo gDevice;
std::atomic<bool> gRefreshPending{false};
// Sound thread only: the audio system has been used, its server connection made.
bool gAudioSystemUsed = false;
// While no device is known the sound thread looks again after a pause that doubles from the
// first to the last, so that a sound server that comes late is found without anybody waiting
// for it, and a machine without one is asked seldom. A caller on the GUI thread that finds no
// device starts the pauses again from the first.
constexpr int KFirstRetryMs = 2000;
constexpr int KLastRetryMs = 60000;
int gRetryMs = KFirstRetryMs;       // sound thread only
bool gRetryPending = false;         // sound thread only

// Whether a PulseAudio client could connect now, asked through the client library itself so
// that the server is found as the audio system would find it (environment, client
// configuration, autospawn). Qt's PulseAudio backend connects once, on first use, and never
// again after a failed attempt: a program that used it while no server ran would stay silent
// for good. Without the client library the audio system goes without PulseAudio anyway.
bool SoundServerAnswers()
{
    using MainloopNew = void* (*)();
    using MainloopGetApi = void* (*)(void*);
    using MainloopFree = void (*)(void*);
    using MainloopPrepare = int (*)(void*, int);
    using MainloopPoll = int (*)(void*);
    using MainloopDispatch = int (*)(void*);
    using ContextNew = void* (*)(void*, const char*);
    using ContextConnect = int (*)(void*, const char*, int, const void*);
    using ContextGetState = int (*)(void*);
    using ContextDisconnect = void (*)(void*);
    using ContextUnref = void (*)(void*);
    static void* const library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return true;
    const auto mainloopNew = reinterpret_cast<MainloopNew>(dlsym(library, "pa_mainloop_new"));
    const auto mainloopGetApi = reinterpret_cast<MainloopGetApi>(dlsym(library, "pa_mainloop_get_api"));
    const auto mainloopFree = reinterpret_cast<MainloopFree>(dlsym(library, "pa_mainloop_free"));
    const auto mainloopPrepare = reinterpret_cast<MainloopPrepare>(dlsym(library, "pa_mainloop_prepare"));
    const auto mainloopPoll = reinterpret_cast<MainloopPoll>(dlsym(library, "pa_mainloop_poll"));
    const auto mainloopDispatch = reinterpret_cast<MainloopDispatch>(dlsym(library, "pa_mainloop_dispatch"));
    const auto contextNew = reinterpret_cast<ContextNew>(dlsym(library, "pa_context_new"));
    const auto contextConnect = reinterpret_cast<ContextConnect>(dlsym(library, "pa_context_connect"));
    const auto contextGetState = reinterpret_cast<ContextGetState>(dlsym(library, "pa_context_get_state"));
    const auto contextDisconnect = reinterpret_cast<ContextDisconnect>(dlsym(library, "pa_context_disconnect"));
    const auto contextUnref = reinterpret_cast<ContextUnref>(dlsym(library, "pa_context_unref"));
    if (!mainloopNew || !mainloopGetApi || !mainloopFree || !mainloopPrepare || !mainloopPoll || !mainloopDispatch
        || !contextNew || !contextConnect || !contextGetState || !contextDisconnect || !contextUnref)
        return true;
    // pa_context_state: READY 4, FAILED 5, TERMINATED 6.
    constexpr int KReady = 4;
    constexpr int KFailed = 5;
    constexpr int KTerminated = 6;
    // A server that takes longer than this to answer counts as none; a later look-up asks again.
    constexpr int KSteps = 40;
    constexpr int KStepMicroseconds = 50000;
    void* mainloop = mainloopNew();
    if (!mainloop)
        return true;
    bool answers = false;
    void* context = contextNew(mainloopGetApi(mainloop), "Varnesk sound probe");
    if (context && contextConnect(context, nullptr, 0, nullptr) >= 0) {
        for (int step = 0; step < KSteps; ++step) {
            const int state = contextGetState(context);
            if (state == KReady || state == KFailed || state == KTerminated) {
                answers = state == KReady;
                break;
            }
            if (mainloopPrepare(mainloop, KStepMicroseconds) < 0 || mainloopPoll(mainloop) < 0
                || mainloopDispatch(mainloop) < 0)
                break;
        }
        contextDisconnect(context);
    }
    if (context)
        contextUnref(context);
    mainloopFree(mainloop);
    return answers;
}

// Sound thread: the default device now. The audio system is first used (its server
// connection made) only once a sound server answers.
QAudioDeviceInfo LookUpDefaultDevice()
{
    QAudioDeviceInfo device;
    if (!gAudioSystemUsed && SoundServerAnswers())
        gAudioSystemUsed = true;
    if (gAudioSystemUsed)
        device = QAudioDeviceInfo::defaultOutputDevice();
    {
        std::lock_guard<std::mutex> locker(gDeviceMutex);
        gDevice = device;
    }
    if (!device.isNull()) {
        gRetryMs = KFirstRetryMs;
    } else if (!gRetryPending && gSoundAnchor) {
        gRetryPending = true;
        QTimer::singleShot(gRetryMs, gSoundAnchor, [] {
            gRetryPending = false;
            std::lock_guard<std::mutex> locker(gDeviceMutex);
            if (!gDevice.isNull())
                return;
            QMetaObject::invokeMethod(gSoundAnchor, [] { LookUpDefaultDevice(); }, Qt::QueuedConnection);
        });
        gRetryMs = std::min(2 * gRetryMs, KLastRetryMs);
    }
    return device;
}

// Any thread but the sound thread: a look-up on the sound thread, unless one is on its way.
void AskForLookUp()
{
    if (gRefreshPending.exchange(true))
        return;
    QMetaObject::invokeMethod(gSoundAnchor,
                              [] {
                                  gRefreshPending = false;
                                  LookUpDefaultDevice();
                              },
                              Qt::QueuedConnection);
}

void EndSoundThread()
{
    if (!gSoundThread)
        return;
    // The kept output closes on the sound thread. Qt's PulseAudio backend waits without end
    // for a stream being opened when the sound server goes away in that moment: a sound thread
    // that does not answer is stuck there, and the program ends without it rather than hang.
    const auto closed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(gSoundAnchor,
                              [closed] {
                                  SoundOutput* kept = nullptr;
                                  {
                                      std::lock_guard<std::mutex> locker(gKeptMutex);
                                      std::swap(kept, gKept);
                                  }
                                  delete kept;
                                  closed->release();
                              },
                              Qt::QueuedConnection);
    if (!closed->tryAcquire(1, KEndWaitMs)) {
        LOG_WARNING("The sound thread does not answer (stuck in the audio system): the program ends without it.");
        return;
    }
    gSoundThread->quit();
    gSoundThread->wait();
    {
        std::lock_guard<std::mutex> locker(gDeviceMutex);
        gDevice = QAudioDeviceInfo();
    }
    delete gSoundAnchor;
    gSoundAnchor = nullptr;
    delete gSoundThread;
    gSoundThread = nullptr;
}

} // namespace

QThread* SoundOutput::Thread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A sound server that goes away while a stream is held must not end the program.
        PulseOperationsGuarded();
        gSoundThread = new QThread();
        gSoundThread->setObjectName("SoundOutputThread");
        gSoundAnchor = new QObject();
        gSoundAnchor->moveToThread(gSoundThread);
        gSoundThread->start();
        // The first use of the audio system: its sound server connection is made, and lives,
        // on the sound thread. Nobody waits for it here; a caller that needs the device
        // before the answer waits in DefaultDevice.
        QMetaObject::invokeMethod(gSoundAnchor, [] { LookUpDefaultDevice(); }, Qt::QueuedConnection);
        if (QCoreApplication::instance())
            qAddPostRoutine(EndSoundThread);
    });
    return gSoundThread;
}

QAudioDeviceInfo SoundOutput::DefaultDevice()
{
    QThread* thread = Thread();
    if (!thread || QThread::currentThread() == thread)
        return LookUpDefaultDevice();
    {
        // A device known: the caller goes on with it at once, and the next caller finds the
        // device of a later look-up (the user may have changed it).
        std::lock_guard<std::mutex> locker(gDeviceMutex);
        if (!gDevice.isNull()) {
            AskForLookUp();
            return gDevice;
        }
    }
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
        // The GUI thread never waits for the sound server's answer (up to the probe's limit):
        // this movie goes without sound, and the look-up it starts, or one of the sound
        // thread's own, finds the device for the next.
        QMetaObject::invokeMethod(gSoundAnchor, [] { gRetryMs = KFirstRetryMs; }, Qt::QueuedConnection);
        AskForLookUp();
        return QAudioDeviceInfo();
    }
    // None known (the first movie, or no sound server so far): asked now, so that a server
    // that has come up since gives this movie its sound. Without a server the answer is quick.
    QAudioDeviceInfo device;
    QMetaObject::invokeMethod(gSoundAnchor, [&device] { device = LookUpDefaultDevice(); },
                              Qt::BlockingQueuedConnection);
    return device;
}

SoundOutput* SoundOutput::Acquire(std::shared_ptr<Link> link, const QAudioDeviceInfo& device,
                                  const QAudioFormat& format, int bufferBytes)
{
    {
        std::lock_guard<std::mutex> locker(gKeptMutex);
        if (gKept && gKept->Fits(device, format, bufferBytes)) {
            SoundOutput* output = gKept;
            gKept = nullptr;
            QMetaObject::invokeMethod(output, [output, link] { output->Adopt(link); }, Qt::QueuedConnection);
            return output;
        }
    }
    return new SoundOutput(std::move(link), device, format, bufferBytes);
}

bool SoundOutput::Fits(const QAudioDeviceInfo& device, const QAudioFormat& format, int bufferBytes) const
{
    return _device == device && _format == format && _bufferBytes == bufferBytes;
}

void SoundOutput::Release()
{
    QMetaObject::invokeMethod(this, [this] { Park(); }, Qt::QueuedConnection);
}

void SoundOutput::Adopt(std::shared_ptr<Link> link)
{
    _parked = false;
    Hold(false);
    _link = std::move(link);
    _run = -1;
    _takenBytes = 0;
    if (_failed) {
        // The stream failed while it was kept: the new movie plays without sound.
        std::lock_guard<std::mutex> locker(_link->mutex);
        _link->failure = "output failed";
        return;
    }
    Begin();
}

void SoundOutput::Park()
{
    if (_failed || !_output) {
        deleteLater();
        return;
    }
    SoundOutput* previous = this;
    {
        std::lock_guard<std::mutex> locker(gKeptMutex);
        std::swap(previous, gKept);
    }
    if (previous)
        previous->deleteLater();
    // Kept for a next movie the stream is suspended: an open stream that is not is looked at
    // by the audio system every few milliseconds, however silent it is. No run reaches this
    // output any more, so nothing is left to feed.
    _parked = true;
    if (_feeder)
        _feeder->stop();
    Hold(true);
    if (_idleCloser)
        _idleCloser->start();
}

void SoundOutput::OnIdle()
{
    bool kept = false;
    {
        std::lock_guard<std::mutex> locker(gKeptMutex);
        if (gKept == this) {
            gKept = nullptr;
            kept = true;
        }
    }
    CloseOutput();
    if (kept)
        deleteLater();
}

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
    QThread* thread = Thread();
    if (!thread) {
        std::lock_guard<std::mutex> locker(_link->mutex);
        _link->failure = "no sound thread";
        return;
    }
    moveToThread(thread);
    // The stream is opened now, so that the first Play finds it ready.
    QMetaObject::invokeMethod(this, [this] { Begin(); }, Qt::QueuedConnection);
}

SoundOutput::~SoundOutput()
{
    CloseOutput();
}

void SoundOutput::Look()
{
    QMetaObject::invokeMethod(this, [this] { Begin(); }, Qt::QueuedConnection);
}

void SoundOutput::Begin()
{
    if (!_feeder) {
        _feeder = new QTimer(this);
        _feeder->setTimerType(Qt::PreciseTimer);
        _feeder->setInterval(KFeedIntervalMs);
        connect(_feeder, &QTimer::timeout, this, &SoundOutput::Feed);
        _idleCloser = new QTimer(this);
        _idleCloser->setSingleShot(true);
        _idleCloser->setInterval(KIdleCloseMs);
        connect(_idleCloser, &QTimer::timeout, this, &SoundOutput::OnIdle);
    }
    bool running = false;
    {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (!_link->failure.isEmpty())
            return;
        running = _link->decoder != nullptr;
    }
    if (!_sink && !Open())
        return;
    if (running) {
        _idleCloser->stop();
        if (!_feeder->isActive())
            _feeder->start();
        Feed();
    } else if (!_feeder->isActive()) {
        // No run (the movie was just opened, or its run ended while it was held): the stream
        // stays open, for a while, for the next one (suspended if it is kept for a next movie).
        Hold(_parked);
        _idleCloser->start();
    }
}

bool SoundOutput::Open()
{
    if (_failed)
        return false;
    _output = new QAudioOutput(_device, _format, this);
    _output->setBufferSize(_bufferBytes);
    connect(_output, &QAudioOutput::stateChanged, this, &SoundOutput::OnStateChanged);
    _sink = _output->start();
    if (_sink)
        return true;
    _failed = true;
    {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (_link->failure.isEmpty())
            _link->failure = QString("output error %1").arg(int(_output->error()));
    }
    QTimer::singleShot(0, this, &SoundOutput::CloseOutput);
    return false;
}

void SoundOutput::Feed()
{
    std::lock_guard<std::mutex> locker(_link->mutex);
    if (!_link->failure.isEmpty() || !_sink) {
        _feeder->stop();
        if (!_link->failure.isEmpty()) {
            _failed = true;
            QTimer::singleShot(0, this, &SoundOutput::CloseOutput);
        }
        return;
    }
    if (!_link->decoder) {
        // Between runs the stream stays open, for a while, for the next one.
        Hold(_parked);
        _feeder->stop();
        _idleCloser->start();
        return;
    }
    if (_link->run != _run) {
        _run = _link->run;
        _takenBytes = 0;
    }
    // A paused run is not fed silence: the stream is held (its sound server and the thread of
    // its connection rest) and the feeder stops until the run plays, seeks or ends (Look).
    const bool paused = _link->decoder->IsRunPaused();
    Hold(paused);
    if (paused) {
        _feeder->stop();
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
        return; // nothing of this run plays yet, and the clock does not run
    const qint64 queued = std::max(0, _output->bufferSize() - _output->bytesFree());
    _link->decoder->UpdateClock(queued, _link->staged.size(), _link->stagedEndPts, _link->stagedSerial, _takenBytes,
                                written > 0);
}

void SoundOutput::OnStateChanged(QAudio::State state)
{
    if (!_output || _failed)
        return;
    const QAudio::Error error = _output->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError
        || (state == QAudio::StoppedState && error != QAudio::NoError)) {
        _failed = true;
        {
            std::lock_guard<std::mutex> locker(_link->mutex);
            if (_link->failure.isEmpty())
                _link->failure = QString("output error %1").arg(int(error));
        }
        // Not from inside the output's own notification.
        QTimer::singleShot(0, this, &SoundOutput::CloseOutput);
    }
}

void SoundOutput::Hold(bool held)
{
    if (held == _held || !_output)
        return;
    _held = held;
    if (held)
        _output->suspend();
    else
        _output->resume();
}

void SoundOutput::CloseOutput()
{
    _held = false;
    if (_feeder)
        _feeder->stop();
    if (_idleCloser)
        _idleCloser->stop();
    QAudioOutput* output = _output;
    if (!output)
        return;
    // Cleared first: closing the stream runs the thread's events, and a run may begin there.
    _output = nullptr;
    _sink = nullptr;
    disconnect(output, nullptr, this, nullptr);
    output->stop();
    // Not deleted as a child of this object: the output's destructor runs the thread's
    // events, which must not reach this object while it is being destroyed.
    output->setParent(nullptr);
    output->deleteLater();
}

} // namespace Varnesk
