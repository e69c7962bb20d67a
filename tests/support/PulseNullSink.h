#pragma once

#include <QProcess>
#include <QString>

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

} // namespace VarneskTest
