/*
 * Runs a private PulseAudio daemon as a child process and records what its null sink plays.
 * PulseNullSink starts the daemon, polls it until it answers and then points this process at its
 * socket. PulseRecorder reads the sink's monitor on a thread of its own and appends samples and
 * time stamps under one mutex, from which the play time of a single sample is worked out. The
 * daemon must be answering before a recorder is started on it.
 */
#include "PulseNullSink.h"

#include "TestEnvironment.h"
#include "TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <pulse/simple.h>

#include <csignal>
#include <ctime>
#include <sys/prctl.h>

namespace VarneskTest {

PulseNullSink::PulseNullSink(const QString& folder)
    : _folder(folder)
{
}

PulseNullSink::~PulseNullSink()
{
    Stop();
}

// Shared by the daemon and the pactl probe, so both use the same socket and keep their files in
// the private folder instead of the user's home.
QProcessEnvironment PulseNullSink::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", Server());
    environment.insert("PULSE_RUNTIME_PATH", _folder);
    environment.insert("PULSE_STATE_PATH", _folder);
    environment.insert("HOME", _folder);
    return environment;
}

// Runs in the child between fork and exec, so only async-signal-safe calls belong here. Linux
// sends the signal when the thread that forked ends, so Start() belongs on a thread that outlives
// the daemon's use.
void PulseNullSink::DaemonProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool PulseNullSink::Start(int rate)
{
    QDir().mkpath(_folder);
    _daemon.setProcessEnvironment(Environment());
    _daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _daemon.setStandardOutputFile(QProcess::nullDevice());
    // Staying in the foreground keeps the daemon a direct child, so processId() is the pid that
    // Kill() signals.
    _daemon.start("pulseaudio",
                  {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   // As a desktop's sound server runs: its threads ahead of a busy machine's
                   // others, where the system allows it (else as before).
                   "--high-priority=yes", "--realtime=yes", "--log-level=error", "-L",
                   QString("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(_folder), "-L",
                   QString("module-null-sink sink_name=testsink rate=%1 channels=2").arg(rate)});
    if (!_daemon.waitForStarted(VarneskTest::ScaledMs(10000)))
        return false;
    QElapsedTimer waited;
    waited.start();
    // The daemon answers once its socket is up (polled: it has no other signal to wait on).
    while (waited.elapsed() < VarneskTest::ScaledMs(10000)) {
        QProcess info;
        info.setProcessEnvironment(Environment());
        info.start("pactl", {"info"});
        if (info.waitForFinished(VarneskTest::ScaledMs(5000)) && info.exitCode() == 0) {
            // Set only once the daemon has answered; a Start() that fails leaves this process's
            // environment as it was.
            qputenv("PULSE_SERVER", Server().toUtf8());
            qputenv("PULSE_LATENCY_MSEC", "30");
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void PulseNullSink::Kill()
{
    if (_daemon.state() != QProcess::NotRunning) {
        ::kill(pid_t(_daemon.processId()), SIGKILL);
        // Waiting reaps the child and brings the state to NotRunning, so a later Stop() has
        // nothing to do.
        _daemon.waitForFinished(VarneskTest::ScaledMs(5000));
    }
}

// Asks with SIGTERM first and falls back on SIGKILL when the daemon does not end in time.
void PulseNullSink::Stop()
{
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(VarneskTest::ScaledMs(5000)))
            Kill();
    }
}

} // namespace VarneskTest

namespace VarneskTest {

PulseRecorder::PulseRecorder(const PulseNullSink& sink, int rate)
    : _server(sink.Server())
    , _source(sink.MonitorSource())
    , _rate(rate)
{
}

PulseRecorder::~PulseRecorder()
{
    Stop();
}

int64_t PulseRecorder::MonotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool PulseRecorder::Start()
{
    _thread = std::thread([this] { Run(); });
    // The thread tells when the first samples came: a null sink without clients renders in
    // blocks of seconds, and plays in real time only from then on.
    std::unique_lock<std::mutex> locker(_mutex);
    // The predicate also looks at _failed, so a refused connection ends the wait at once instead
    // of after the whole deadline.
    _startedChanged.wait_for(locker, std::chrono::milliseconds(VarneskTest::ScaledMs(10000)),
                             [this] { return _started || _failed; });
    return _started;
}

void PulseRecorder::Stop()
{
    // The flag is looked at between reads, so the join waits for the read in progress to return.
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

void PulseRecorder::Run()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(_rate);
    spec.channels = 1;
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(_rate * 2 / 200); // 5 ms reads
    int error = 0;
    const QByteArray server = _server.toUtf8();
    const QByteArray source = _source.toUtf8();
    pa_simple* stream = pa_simple_new(server.constData(), "test recorder", PA_STREAM_RECORD, source.constData(),
                                      "monitor", &spec, nullptr, &attributes, &error);
    if (!stream) {
        SetFailed();
        return;
    }
    // At 48000 Hz this is 480 bytes, 240 samples.
    QByteArray chunk(_rate * 2 / 200, 0);
    while (!_stop) {
        if (pa_simple_read(stream, chunk.data(), size_t(chunk.size()), &error) < 0)
            break;
        // Clock and latency are taken before the lock, so that waiting for a thread that copies
        // the samples does not shift the stamp.
        const int64_t now = MonotonicUs();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        std::lock_guard<std::mutex> locker(_mutex);
        _samples.append(chunk);
        _stamps.append({_samples.size() / 2, now - int64_t(latency)});
        if (!_started) {
            _started = true;
            _startedChanged.notify_all();
        }
    }
    // Reached after an ordinary Stop() as well as a read error; _started keeps its value.
    SetFailed();
    pa_simple_free(stream);
}

void PulseRecorder::SetFailed()
{
    // Setting the flag under the mutex keeps the notification from falling between Start()'s check
    // of the predicate and its sleep, where it would be lost.
    std::lock_guard<std::mutex> locker(_mutex);
    _failed = true;
    _startedChanged.notify_all();
}

QByteArray PulseRecorder::Samples() const
{
    std::lock_guard<std::mutex> locker(_mutex);
    return _samples;
}

int64_t PulseRecorder::PlayedAtUs(int64_t index) const
{
    std::lock_guard<std::mutex> locker(_mutex);
    if (_stamps.isEmpty())
        return -1;
    // The stamp nearest after the sample (or the last one), counted back at the sample rate.
    auto stamp = _stamps.constLast();
    for (const auto& candidate : _stamps) {
        if (candidate.first >= index) {
            stamp = candidate;
            break;
        }
    }
    // At 48000 Hz, sample 0 against a stamp (240, T) was played at T - 5000. An index past the
    // last stamp makes the difference negative and so counts forward.
    return stamp.second - (stamp.first - index) * 1000000 / _rate;
}

QVector<int64_t> PulseRecorder::Onsets(int threshold, int gapMs) const
{
    // Works on a copy, so recording may go on, and the mutex is free again when PlayedAtUs() takes
    // it below.
    const QByteArray recorded = Samples();
    const auto* samples = reinterpret_cast<const int16_t*>(recorded.constData());
    const int64_t count = recorded.size() / 2;
    const int64_t gap = int64_t(_rate) * gapMs / 1000;
    QVector<int64_t> onsets;
    // Makes loud sound at sample 0 count as an onset: 0 - (-gap - 1) is just above gap.
    int64_t lastLoud = -gap - 1;
    for (int64_t i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) <= threshold)
            continue;
        // With a gap of 24000 samples and the last loud one at 999, sound at 20000 continues the
        // old onset and sound at 30000 begins a new one.
        if (i - lastLoud > gap)
            onsets.append(PlayedAtUs(i));
        lastLoud = i;
    }
    return onsets;
}

} // namespace VarneskTest
