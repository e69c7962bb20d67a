// A sound server that comes up after the program has played a movie without one: a later
// movie plays with sound, without a restart. One process, so that the audio system is first
// used while no server answers. Before it, a server that never answers: the GUI thread does
// not wait for it.
#include "AudioDecoder.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Varnesk::MovieStreamer;

class TestLateSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void guiThreadDoesNotWaitForAMuteServer();
    void nextMoviePlaysWithSound();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    LogCapture m_log;
};

void TestLateSoundServer::initTestCase()
{
    QVERIFY(VarneskTest::MakeMovie(
        Path("tone.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=4", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-shortest"}));
}

void TestLateSoundServer::guiThreadDoesNotWaitForAMuteServer()
{
    // A socket where the sound server is looked for that takes connections and never answers:
    // the look-up waits for it up to its limit, on the sound thread only.
    const QByteArray socketPath = QFile::encodeName(Path("mute-server"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listening >= 0);
    auto closeListening = qScopeGuard([listening]() { ::close(listening); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    QCOMPARE(::listen(listening, 8), 0);
    QCOMPARE(::fcntl(listening, F_SETFL, O_NONBLOCK), 0);
    qputenv("PULSE_SERVER", "unix:" + socketPath);

    // The GUI thread asks for the device: it gets none at once, while the look-up it started
    // still waits for the server's answer.
    const QAudioDeviceInfo device = Varnesk::SoundOutput::DefaultDevice();
    QVERIFY(device.isNull());
    // The look-up's connection is there and still open: the probe has not given up yet.
    int connection = -1;
    QVERIFY(QTest::qWaitFor(
        [listening, &connection]() {
            connection = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            return connection >= 0;
        },
        5000));
    auto closeConnection = qScopeGuard([connection]() { ::close(connection); });
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) {
    }
    QVERIFY2(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK),
             "the look-up had given up on the server before the GUI thread went on");
}

void TestLateSoundServer::nextMoviePlaysWithSound()
{
    // Where the server will be: nothing answers there yet, and no other server is looked for.
    VarneskTest::PulseNullSink sink(Path("pulse"));
    qputenv("PULSE_SERVER", sink.Server().toUtf8());
    {
        std::unique_ptr<MovieStreamer> silent(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1));
        QVERIFY(silent);
        QVERIFY(!silent->Engine()->GetAudioDecoder());
        QVERIFY(m_log.Contains("Default audio output device not found."));
    }

    QVERIFY(sink.Start(48000));
    const QString recordingPath = Path("monitor.raw");
    QProcess recorder;
    recorder.setProcessEnvironment(sink.Environment());
    recorder.setStandardOutputFile(recordingPath);
    recorder.start("parec", {"-d", sink.MonitorSource(), "--raw", "--rate=48000", "--channels=1", "--format=s16le",
                             "--latency-msec=10"});
    QVERIFY(recorder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordingPath).size() > 0, 10000);

    // The GUI thread does not wait for the look-up: once it has found the server, the next
    // movie has its sound.
    QTRY_VERIFY_WITH_TIMEOUT(!Varnesk::SoundOutput::DefaultDevice().isNull(), 20000);
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1));
    QVERIFY(player);
    QVERIFY(player->Engine()->GetAudioDecoder());
    PlaybackDriver driver(player.get());
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 3.5, 15000);
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));

    QFile recording(recordingPath);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray recorded = recording.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
    int loud = 0;
    for (int i = 0; i < recorded.size() / 2; ++i)
        loud += std::abs(int(samples[i])) > 1000;
    // A second of the tone at least (it swings above the level most of the time).
    QVERIFY2(loud > 48000 / 2, qPrintable(QString("%1 loud samples of %2").arg(loud).arg(recorded.size() / 2)));
}

QTEST_GUILESS_MAIN(TestLateSoundServer)
#include "tst_latesoundserver.moc"
