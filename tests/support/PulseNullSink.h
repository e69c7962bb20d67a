#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace VarneskTest {

// A private PulseAudio daemon with one null sink, on a socket in its own folder, for the
// audio-output tests. Start sets PULSE_SERVER (and PULSE_LATENCY_MSEC) for this process, so
// it must run before the first audio device is looked up. Stopped by its pid.
class PulseNullSink
{
public:
    explicit PulseNullSink(const QString& folder);
    ~PulseNullSink();

    // True once the daemon answers; rate is the sink's sample rate.
    bool Start(int rate);
    // Kills the daemon without letting it say goodbye (SIGKILL).
    void Kill();
    void Stop();

    QString Server() const { return "unix:" + _folder + "/native"; }
    QString MonitorSource() const { return "testsink.monitor"; }
    qint64 Pid() const { return _daemon.processId(); }
    QProcessEnvironment Environment() const;

private:
    // The daemon dies with the test process, so a test that crashes or is killed leaves no
    // daemon behind holding its output open.
    class DaemonProcess : public QProcess
    {
    protected:
        void setupChildProcess() override;
    };

    QString _folder;
    DaemonProcess _daemon;
};

// Records a null sink's monitor (mono, signed 16 bits) on a thread of its own and knows when
// each recorded sample was played: every read is stamped with the monotonic clock less the
// source's latency as the server tells it.
class PulseRecorder
{
public:
    explicit PulseRecorder(const PulseNullSink& sink, int rate = 48000);
    ~PulseRecorder();

    // True once the first samples came: from then on the sink plays in real time.
    bool Start();
    void Stop();
    // The samples so far.
    QByteArray Samples() const;
    // When sample `index` was played, microseconds of the monotonic clock (MonotonicUs); -1
    // before the first read.
    int64_t PlayedAtUs(int64_t index) const;
    // The monotonic clock, microseconds.
    static int64_t MonotonicUs();
    // Times (MonotonicUs) at which loud sound began after at least gapMs of quiet.
    QVector<int64_t> Onsets(int threshold = 3000, int gapMs = 500) const;

private:
    void Run();
    void SetFailed();

    QString _server;
    QString _source;
    int _rate;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _started{false};
    std::atomic<bool> _failed{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::condition_variable _startedChanged; // (_mutex) _started or _failed set
    QByteArray _samples;
    // (index of the sample after a read, when that sample is played)
    QVector<QPair<int64_t, int64_t>> _stamps;
};

} // namespace VarneskTest
