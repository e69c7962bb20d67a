#include "PulseNullSink.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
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

QProcessEnvironment PulseNullSink::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", Server());
    environment.insert("PULSE_RUNTIME_PATH", _folder);
    environment.insert("PULSE_STATE_PATH", _folder);
    environment.insert("HOME", _folder);
    return environment;
}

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
    _daemon.start("pulseaudio",
                  {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   // As a desktop's sound server runs: its threads ahead of a busy machine's
                   // others, where the system allows it (else as before).
                   "--high-priority=yes", "--realtime=yes", "--log-level=error", "-L",
                   QString("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(_folder), "-L",
                   QString("module-null-sink sink_name=testsink rate=%1 channels=2").arg(rate)});
    if (!_daemon.waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    // The daemon answers once its socket is up (polled: it has no other signal to wait on).
    while (waited.elapsed() < 10000) {
        QProcess info;
        info.setProcessEnvironment(Environment());
        info.start("pactl", {"info"});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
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
        _daemon.waitForFinished(5000);
    }
}

void PulseNullSink::Stop()
{
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000))
            Kill();
    }
}

} // namespace VarneskTest
