// A sound server that comes up after the program has played a movie without one: the next
// movie plays with sound, without a restart. One process, so that the audio system is first
// used while no server answers.
#include "AudioDecoder.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "private/MovieStreamerPrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

using Varnesk::MovieStreamer;

class TestLateSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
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
