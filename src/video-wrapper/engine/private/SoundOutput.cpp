#include "SoundOutput.h"

#include "AudioDecoder.h"
#include "Logger.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace Varnesk {

namespace {

// While a run plays the stream is looked at this often besides its own requests: the staged
// bytes are written and the clock set from the stream's latency.
constexpr int KFeedIntervalUs = 5000;
// A stream without a run for this long is closed; the next run opens it again.
constexpr int KIdleCloseUs = 10 * 1000 * 1000;
// While the stream plays its timing is asked for this often (between two answers it is
// interpolated); at rest it is not asked for, so the sound thread sleeps.
constexpr int64_t KTimingIntervalUs = 100 * 1000;
// A new stream has this long to start before the run goes on silently without it.
constexpr int64_t KStreamGraceUs = 300 * 1000;
// The pauses between two attempts to reach the sound server: doubled from the first to the
// last, so that sound comes back well within a second of the server.
constexpr int KFirstRetryUs = 100 * 1000;
constexpr int KLastRetryUs = 500 * 1000;
// A server that takes connections and does not answer counts as none after this long.
constexpr int KConnectLimitUs = 2 * 1000 * 1000;
// Without a stream the bytes the decoder could not stage in time are not taken later: the
// silent clock never runs more than this behind the system clock.
constexpr int64_t KSilentSlackUs = 50 * 1000;

int64_t NowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The sound thread and the one connection to the sound server every output shares; all of it
// is used under the sound thread's lock.
struct Connection
{
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    bool ready = false;
    int retryUs = KFirstRetryUs;
    pa_time_event* retry = nullptr;        // the next attempt to connect, while one is due
    pa_time_event* connectLimit = nullptr; // the end of the current attempt's wait
    std::string defaultSink;
    std::vector<SoundOutput*> outputs;
    SoundOutput* kept = nullptr;           // the output a closed movie left for the next one
};

Connection* gConnection = nullptr;
std::atomic<bool> gReady{false};

// Locks the sound thread's state unless called from the sound thread itself (whose callbacks
// already hold it; the lock is recursive, but the thread may also be one that is stopping).
class LoopLocker
{
public:
    explicit LoopLocker(pa_threaded_mainloop* loop)
        : _loop(loop)
    {
        pa_threaded_mainloop_lock(_loop);
    }
    ~LoopLocker() { pa_threaded_mainloop_unlock(_loop); }
    LoopLocker(const LoopLocker&) = delete;
    LoopLocker& operator=(const LoopLocker&) = delete;

private:
    pa_threaded_mainloop* _loop;
};

void Connect();

void FreeTimeEvent(pa_time_event*& event)
{
    if (event && gConnection)
        gConnection->api->time_free(event);
    event = nullptr;
}

void ArmTimeEvent(pa_time_event*& event, int64_t afterUs, pa_time_event_cb_t callback, void* data)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(afterUs));
    if (event)
        gConnection->api->time_restart(event, &when);
    else
        event = gConnection->api->time_new(gConnection->api, &when, callback, data);
}

void DropContext()
{
    Connection& c = *gConnection;
    FreeTimeEvent(c.connectLimit);
    if (!c.context)
        return;
    pa_context_set_state_callback(c.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(c.context, nullptr, nullptr);
    pa_context_disconnect(c.context);
    pa_context_unref(c.context);
    c.context = nullptr;
}

// The connection failed, went away or never answered: every output goes on silently and the
// connection is tried again later, while any output is there to play.
void OnContextLost()
{
    Connection& c = *gConnection;
    const bool wasReady = c.ready;
    c.ready = false;
    gReady = false;
    DropContext();
    if (wasReady)
        LOG_WARNING("The sound server went away; the sound plays on silently until it is back.");
    for (SoundOutput* output : c.outputs)
        output->OnConnectionLost();
    if (c.outputs.empty() || c.retry)
        return;
    ArmTimeEvent(c.retry, c.retryUs,
                 [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) {
                     FreeTimeEvent(gConnection->retry);
                     Connect();
                 },
                 nullptr);
    c.retryUs = std::min(2 * c.retryUs, KLastRetryUs);
}

void OnServerInfo(pa_context*, const pa_server_info* info, void*)
{
    Connection& c = *gConnection;
    if (!info || !info->default_sink_name)
        return;
    const std::string sink = info->default_sink_name;
    const bool changed = !c.defaultSink.empty() && sink != c.defaultSink;
    c.defaultSink = sink;
    if (!changed)
        return;
    LOG_MESSAGE(QString("The default sound device is now %1; the sound follows it.").arg(QString::fromStdString(sink)));
    for (SoundOutput* output : c.outputs)
        output->MoveTo(sink.c_str());
}

void AskServerInfo(pa_context* context)
{
    if (pa_operation* operation = pa_context_get_server_info(context, OnServerInfo, nullptr))
        pa_operation_unref(operation);
}

void OnContextEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void*)
{
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
        AskServerInfo(context);
}

void OnContextState(pa_context* context, void*)
{
    Connection& c = *gConnection;
    if (context != c.context)
        return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        FreeTimeEvent(c.connectLimit);
        c.ready = true;
        gReady = true;
        c.retryUs = KFirstRetryUs;
        c.defaultSink.clear();
        pa_context_set_subscribe_callback(context, OnContextEvent, nullptr);
        if (pa_operation* operation = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
            pa_operation_unref(operation);
        AskServerInfo(context);
        // A copy: an output may go while the others open their streams.
        const std::vector<SoundOutput*> outputs = c.outputs;
        for (SoundOutput* output : outputs)
            output->OnConnectionReady();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        OnContextLost();
        break;
    default:
        break;
    }
}

// Sound thread: one attempt to reach the server; its answer comes in OnContextState.
void Connect()
{
    Connection& c = *gConnection;
    if (c.context || c.retry)
        return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME,
                     QCoreApplication::instance() ? qPrintable(QCoreApplication::applicationName()) : "Varnesk");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "video");
    c.context = pa_context_new_with_proplist(c.api, "Varnesk", properties);
    pa_proplist_free(properties);
    if (!c.context) {
        OnContextLost();
        return;
    }
    pa_context_set_state_callback(c.context, OnContextState, nullptr);
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        OnContextLost();
        return;
    }
    ArmTimeEvent(c.connectLimit, KConnectLimitUs,
                 [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) {
                     FreeTimeEvent(gConnection->connectLimit);
                     if (!gConnection->ready)
                         OnContextLost();
                 },
                 nullptr);
}

void EndSoundThread()
{
    if (!gConnection)
        return;
    {
        LoopLocker locker(gConnection->loop);
        // A kept output that is released again goes.
        if (gConnection->kept)
            gConnection->kept->Release();
        FreeTimeEvent(gConnection->retry);
        DropContext();
        gConnection->ready = false;
        gReady = false;
    }
    // The thread only ever waits in its poll: it stops at once.
    pa_threaded_mainloop_stop(gConnection->loop);
}

} // namespace

void SoundOutput::Start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto* c = new Connection();
        c->loop = pa_threaded_mainloop_new();
        if (!c->loop) {
            LOG_ERROR("The sound thread could not be made; movies play without sound.");
            delete c;
            return;
        }
        c->api = pa_threaded_mainloop_get_api(c->loop);
        pa_threaded_mainloop_set_name(c->loop, "SoundOutputThread");
        gConnection = c;
        if (pa_threaded_mainloop_start(c->loop) < 0) {
            LOG_ERROR("The sound thread could not be started; movies play without sound.");
            gConnection = nullptr;
            return;
        }
        {
            LoopLocker locker(c->loop);
            Connect();
        }
        if (QCoreApplication::instance())
            qAddPostRoutine(EndSoundThread);
    });
}

bool SoundOutput::IsServerReady()
{
    Start();
    if (!gReady.load() && gConnection) {
        // No movie asks for the server meanwhile: this asks again, unless an attempt is due.
        LoopLocker locker(gConnection->loop);
        Connect();
    }
    return gReady.load();
}

SoundOutput* SoundOutput::Acquire(std::shared_ptr<Link> link, const SoundFormat& format, int bufferBytes)
{
    Start();
    if (!gConnection) {
        auto* output = new SoundOutput(std::move(link), format, bufferBytes);
        std::lock_guard<std::mutex> locker(output->_link->mutex);
        output->_link->failure = "no sound thread";
        return output;
    }
    LoopLocker locker(gConnection->loop);
    Connection& c = *gConnection;
    if (c.kept && c.kept->Fits(format, bufferBytes)) {
        SoundOutput* output = std::exchange(c.kept, nullptr);
        output->Adopt(std::move(link));
        return output;
    }
    auto* output = new SoundOutput(std::move(link), format, bufferBytes);
    c.outputs.push_back(output);
    if (c.ready)
        output->Begin();
    else
        Connect(); // no server so far: asked again now, the movie goes on meanwhile
    return output;
}

SoundOutput::SoundOutput(std::shared_ptr<Link> link, const SoundFormat& format, int bufferBytes)
    : _link(std::move(link))
    , _format(format)
    , _bufferBytes(bufferBytes)
    , _frameBytes(std::max(1, format.BytesPerFrame()))
    , _bytesPerSecond(std::max(1, format.BytesPerSecond()))
    , _streamOpenedUs(NowUs())
{
}

SoundOutput::~SoundOutput()
{
    if (!gConnection)
        return;
    CloseStream();
    StopTicker();
    FreeTimeEvent(_ticker);
    FreeTimeEvent(_idleCloser);
    auto& outputs = gConnection->outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
    if (gConnection->kept == this)
        gConnection->kept = nullptr;
}

bool SoundOutput::Fits(const SoundFormat& format, int bufferBytes) const
{
    return _format == format && _bufferBytes == bufferBytes;
}

void SoundOutput::Release()
{
    if (!gConnection) {
        delete this;
        return;
    }
    LoopLocker locker(gConnection->loop);
    Park();
}

void SoundOutput::Adopt(std::shared_ptr<Link> link)
{
    _parked = false;
    _link = std::move(link);
    _run = -1;
    _takenBytes = 0;
    Begin();
}

void SoundOutput::Park()
{
    Connection& c = *gConnection;
    if (c.kept == this || !_stream || !gConnection->loop) {
        delete this;
        return;
    }
    if (SoundOutput* previous = std::exchange(c.kept, this))
        delete previous;
    // Kept for a next movie the stream is corked: no run reaches this output any more.
    _parked = true;
    StopTicker();
    Cork(true);
    StartIdleCloser();
}

void SoundOutput::Look()
{
    if (!gConnection)
        return;
    LoopLocker locker(gConnection->loop);
    Begin();
}

void SoundOutput::OnConnectionReady()
{
    if (!_parked)
        Begin();
}

void SoundOutput::OnConnectionLost()
{
    CloseStream();
    // The run goes on silently from where its sound stands.
    _silentUs = 0;
    if (_ticking || !_parked)
        Begin();
}

void SoundOutput::MoveTo(const char* sinkName)
{
    if (!_stream || !_streamReady)
        return;
    if (pa_operation* operation = pa_context_move_sink_input_by_name(
            gConnection->context, pa_stream_get_index(_stream), sinkName, nullptr, nullptr))
        pa_operation_unref(operation);
}

void SoundOutput::Begin()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (!_link->failure.isEmpty()) {
            StopTicker();
            return;
        }
        running = _link->decoder != nullptr;
    }
    if (!_stream && gConnection->ready && NowUs() >= _reopenAfterUs)
        OpenStream();
    if (running) {
        StopIdleCloser();
        StartTicker();
        Feed();
    } else if (!_ticking) {
        // No run (the movie was just opened, or its run ended while it was corked): the stream
        // stays open, for a while, for the next one.
        Cork(_parked);
        StartIdleCloser();
    }
}

void SoundOutput::OpenStream()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(_format.sampleRate);
    spec.channels = uint8_t(_format.channels);
    if (!pa_sample_spec_valid(&spec)) {
        std::lock_guard<std::mutex> locker(_link->mutex);
        if (_link->failure.isEmpty())
            _link->failure = "format not playable";
        return;
    }
    _stream = pa_stream_new(gConnection->context, "Movie", &spec, nullptr);
    if (!_stream)
        return;
    _streamReady = false;
    _corked = false;
    _streamOpenedUs = NowUs();
    pa_stream_set_state_callback(_stream, &SoundOutput::OnStreamState, this);
    pa_stream_set_write_callback(_stream, &SoundOutput::OnStreamWrite, this);
    // The sound handed over ahead is bounded: without a bound the server picks its own (up to
    // two seconds), and that much would still play after a pause or a seek.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(_bufferBytes);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        CloseStream();
}

void SoundOutput::CloseStream()
{
    if (!_stream)
        return;
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_set_write_callback(_stream, nullptr, nullptr);
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
    _streamReady = false;
    _corked = false;
    _timingAsked = false;
}

void SoundOutput::OnStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    if (stream != output->_stream)
        return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        output->_streamReady = true;
        output->Begin();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The stream alone went (the server refused it or dropped it): the run goes on
        // silently, and the stream is asked for again with the next connection.
        LOG_WARNING(QString("The sound stream failed (%1).")
                        .arg(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
        output->CloseStream();
        output->_silentUs = 0;
        output->_reopenAfterUs = NowUs() + KLastRetryUs;
        break;
    default:
        break;
    }
}

void SoundOutput::OnStreamWrite(pa_stream*, size_t, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    if (output->_ticking)
        output->Feed();
}

void SoundOutput::OnTick(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    if (!output->_ticking)
        return;
    ArmTimeEvent(output->_ticker, KFeedIntervalUs, &SoundOutput::OnTick, output);
    output->Feed();
}

void SoundOutput::OnIdleTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    FreeTimeEvent(output->_idleCloser);
    output->OnIdle();
}

void SoundOutput::OnIdle()
{
    if (gConnection->kept == this) {
        gConnection->kept = nullptr;
        delete this;
        return;
    }
    CloseStream();
}

void SoundOutput::StartTicker()
{
    if (_ticking)
        return;
    _ticking = true;
    ArmTimeEvent(_ticker, KFeedIntervalUs, &SoundOutput::OnTick, this);
}

void SoundOutput::StopTicker()
{
    _ticking = false;
    if (_ticker) {
        // Kept, disabled, for the next start.
        gConnection->api->time_restart(_ticker, nullptr);
    }
}

void SoundOutput::StartIdleCloser()
{
    ArmTimeEvent(_idleCloser, KIdleCloseUs, &SoundOutput::OnIdleTimeout, this);
}

void SoundOutput::StopIdleCloser()
{
    FreeTimeEvent(_idleCloser);
}

void SoundOutput::Cork(bool corked)
{
    if (!_stream || !_streamReady || corked == _corked)
        return;
    _corked = corked;
    if (pa_operation* operation = pa_stream_cork(_stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

void SoundOutput::Feed()
{
    std::lock_guard<std::mutex> locker(_link->mutex);
    if (!_link->failure.isEmpty()) {
        StopTicker();
        return;
    }
    if (!_link->decoder) {
        // Between runs the stream stays open, for a while, for the next one.
        StopTicker();
        Cork(_parked);
        StartIdleCloser();
        return;
    }
    if (_link->run != _run) {
        _run = _link->run;
        _takenBytes = 0;
        _silentUs = 0;
    }
    // A paused run is not fed silence: the stream is corked and the ticker stops until the run
    // plays, seeks or ends (Look).
    if (_link->decoder->IsRunPaused()) {
        Cork(true);
        StopTicker();
        _silentUs = 0;
        return;
    }
    const int64_t now = NowUs();
    if (!_stream && gConnection->ready && now >= _reopenAfterUs)
        OpenStream();
    qint64 written = 0;
    qint64 queued = 0;
    if (_stream && _streamReady) {
        Cork(false);
        _silentUs = 0;
        _link->decoder->_outputSilent.store(false, std::memory_order_release);
        const size_t writable = pa_stream_writable_size(_stream);
        qint64 count = writable == size_t(-1) ? 0 : std::min<qint64>(qint64(writable), _link->staged.size());
        count -= count % _frameBytes;
        if (count > 0 && pa_stream_write(_stream, _link->staged.constData(), size_t(count), nullptr, 0,
                                         PA_SEEK_RELATIVE) == 0) {
            _link->staged.remove(0, int(count));
            _takenBytes += count;
            written = count;
        }
        if (_takenBytes == 0)
            return; // nothing of this run plays yet, and the clock does not run
        if (!_timingAsked && now - _timingAskedUs >= KTimingIntervalUs) {
            _timingAsked = true;
            _timingAskedUs = now;
            pa_operation* operation = pa_stream_update_timing_info(
                _stream, [](pa_stream*, int, void* self) { static_cast<SoundOutput*>(self)->_timingAsked = false; },
                this);
            if (operation)
                pa_operation_unref(operation);
            else
                _timingAsked = false;
        }
        // What the server has not played yet, as it reports it (interpolated between its
        // reports); before its first report nothing counts as played.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(_stream, &latency, &negative) == 0)
            queued = negative ? 0 : qint64(double(latency) * _bytesPerSecond / 1e6);
        else
            queued = _takenBytes;
        queued = std::min(queued, _takenBytes);
    } else {
        // A stream that is being opened gets a moment; without one the bytes are taken at the
        // pace of the system clock, so the pictures go on.
        const bool connecting = _stream || (gConnection->context && !gConnection->ready);
        if (connecting && now - _streamOpenedUs < KStreamGraceUs)
            return;
        if (_silentUs == 0)
            _silentUs = now;
        _link->decoder->_outputSilent.store(true, std::memory_order_release);
        _silentUs = std::max(_silentUs, now - KSilentSlackUs);
        qint64 due = (now - _silentUs) * _bytesPerSecond / 1000000;
        due = std::min<qint64>(due, _link->staged.size());
        due -= due % _frameBytes;
        if (due > 0) {
            _link->staged.remove(0, int(due));
            _takenBytes += due;
            _silentUs += due * 1000000 / _bytesPerSecond;
            written = due;
        }
        if (_takenBytes == 0)
            return;
    }
    _link->decoder->UpdateClock(queued, _link->staged.size(), _link->stagedEndPts, _link->stagedSerial, _takenBytes,
                                written > 0);
}

} // namespace Varnesk
