// A sound server that comes up while a movie plays without one: the movie's sound reaches it,
// without the movie opened again. One process, so that the connection is first made while no
// server answers. Before it, a server that never answers: nobody waits for it.
#include "AudioDecoder.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"

#include <QElapsedTimer>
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
    void soundComesWithTheServer();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    LogCapture m_log;
};

void TestLateSoundServer::initTestCase()
{
    QVERIFY(VarneskTest::MakeMovie(
        Path("tone.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=30", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-shortest"}));
}

void TestLateSoundServer::guiThreadDoesNotWaitForAMuteServer()
{
    // A socket where the sound server is looked for that takes connections and never answers.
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

    // The movie opens and plays with its sound decoder while the output's connection waits for
    // the server's answer: the sound runs silently and the pictures follow it.
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1));
    QVERIFY(player);
    const Varnesk::AudioDecoder* audio = player->Engine()->GetAudioDecoder();
    QVERIFY(audio);
    PlaybackDriver driver(player.get());
    player->Play();
    int connection = -1;
    QVERIFY(QTest::qWaitFor(
        [listening, &connection]() {
            connection = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            return connection >= 0;
        },
        VarneskTest::ScaledMs(5000)));
    auto closeConnection = qScopeGuard([connection]() { ::close(connection); });
    QTRY_VERIFY_WITH_TIMEOUT(audio->IsPlaying() && audio->Clock() > 1.0 && player->CurrentTime() > 1.0,
                             VarneskTest::ScaledMs(10000));
    QVERIFY(!Varnesk::SoundOutput::IsServerReady());
    QVERIFY(!audio->HasOutputFailed());
}

void TestLateSoundServer::soundComesWithTheServer()
{
    // Where the server will be: nothing answers there yet, and no other server is looked for.
    VarneskTest::PulseNullSink sink(Path("pulse"));
    qputenv("PULSE_SERVER", sink.Server().toUtf8());
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1));
    QVERIFY(player);
    const Varnesk::AudioDecoder* audio = player->Engine()->GetAudioDecoder();
    QVERIFY(audio);
    PlaybackDriver driver(player.get());
    player->Play();
    // Silently, on the system clock.
    QTRY_VERIFY_WITH_TIMEOUT(audio->IsPlaying() && player->CurrentTime() > 1.0, VarneskTest::ScaledMs(10000));

    // The server comes: the playing movie's sound reaches it within a second.
    QVERIFY(sink.Start(48000));
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::SoundOutput::IsServerReady(), VarneskTest::ScaledMs(1000));
    const qint64 connectedMs = back.elapsed();
    // The sound is looked for once the new sink plays in real time (it starts in long blocks).
    VarneskTest::PulseRecorder recorder(sink);
    QVERIFY(recorder.Start());
    back.restart();
    const auto loud = [&recorder]() {
        const QByteArray recorded = recorder.Samples();
        const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
        int count = 0;
        for (int i = 0; i < recorded.size() / 2; ++i)
            count += std::abs(int(samples[i])) > 1000;
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(loud() > 480, VarneskTest::ScaledMs(1000));
    qInfo().noquote() << QString("connected %1 ms after the server came; sound at the sink %2 ms after it played")
                             .arg(connectedMs).arg(back.elapsed());
    QVERIFY(Varnesk::SoundOutput::IsServerReady());
    // And it goes on: a second of the tone at least.
    QTRY_VERIFY_WITH_TIMEOUT(loud() > 48000 / 2, VarneskTest::ScaledMs(5000));
    QVERIFY(!audio->HasOutputFailed());
}

QTEST_GUILESS_MAIN(TestLateSoundServer)
#include "tst_latesoundserver.moc"
