// The sound output against a private sound server with a null sink: the sound reaches the sink,
// the server may die and come back at any moment of a movie's life without the program
// stopping or hanging, and the pictures are shown with their sound. Only the player's own
// interface is used, and the sink is recorded with the time each sample was played.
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
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <thread>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerPrivate;
using VarneskTest::PulseRecorder;
using VarneskTest::ScaledMs;

namespace {

constexpr int KToneSeconds = 120;
constexpr int KSyncSeconds = 75;
// A restart's sound is back at the sink within this (scaled).
constexpr int KSoundBackMs = 1000;
// Each call of the player ends within this (scaled): none waits for the sound server.
constexpr int KStepMs = 3000;

// Samples louder than the level in the recording.
int LoudSamples(const QByteArray& recorded, int from = 0)
{
    const auto* samples = reinterpret_cast<const int16_t*>(recorded.constData());
    int loud = 0;
    for (int i = from; i < recorded.size() / 2; ++i)
        loud += std::abs(int(samples[i])) > 1000;
    return loud;
}

} // namespace

class TestSoundOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundReachesTheSink();
    void serverRestartsAtAnyMoment();
    void picturesMeetTheirSound();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A player of the movie with its sound decoder; waits while the sound is not to be had yet.
    std::unique_ptr<MovieStreamer> LoadWithSound(const QString& movie);
    QTemporaryDir m_dir{"/tmp/kvsound-XXXXXX"}; // short: the server's socket path has a limit
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
};

void TestSoundOutput::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p"};
    QVERIFY(VarneskTest::MakeMovie(
        Path("tone.mp4"),
        QStringList{"-f", "lavfi", "-i", QString("testsrc2=size=64x36:rate=10:duration=%1").arg(KToneSeconds), "-f",
                    "lavfi", "-i", QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(KToneSeconds)}
            + h264 + QStringList{"-c:a", "aac", "-shortest"}));
    // A white picture and a 10 ms click at the same moment each second.
    QVERIFY(VarneskTest::MakeMovie(
        Path("sync.mp4"),
        QStringList{"-f", "lavfi", "-i",
                    QString("color=c=black:s=160x90:r=25:d=%1,drawbox=x=0:y=0:w=iw:h=ih:c=white:t=fill:"
                            "enable='lt(mod(t\\,1)\\,0.04)'")
                        .arg(KSyncSeconds),
                    "-f", "lavfi", "-i",
                    QString("aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.01)\\,0.6*sin(2*PI*2000*t)\\,0)':s=48000:d=%1")
                        .arg(KSyncSeconds)}
            + h264 + QStringList{"-c:a", "aac", "-b:a", "192k", "-shortest"}));
}

std::unique_ptr<MovieStreamer> TestSoundOutput::LoadWithSound(const QString& movie)
{
    // The sound is to be had once the connection to the server is up.
    if (!QTest::qWaitFor([] { return Varnesk::SoundOutput::IsServerReady(); }, ScaledMs(20000)))
        return nullptr;
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path(movie), -1, -1));
    if (!player || !player->Engine()->GetAudioDecoder())
        return nullptr;
    return player;
}

void TestSoundOutput::soundReachesTheSink()
{
    PulseRecorder recorder(*m_sink);
    QVERIFY(recorder.Start());
    // The process's first movie, opened on this thread the moment the server is there, has its
    // sound: nothing waits for the server, and the sound joins once the stream is up.
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    PlaybackDriver driver(player.get());
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 2.5, ScaledMs(15000));
    recorder.Stop();
    const QByteArray recorded = recorder.Samples();
    // Two seconds of the tone at least (it swings above the level most of the time).
    QVERIFY2(LoudSamples(recorded) > 48000,
             qPrintable(QString("%1 loud samples of %2").arg(LoudSamples(recorded)).arg(recorded.size() / 2)));
}

void TestSoundOutput::serverRestartsAtAnyMoment()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "seed" << seed;
    QRandomGenerator random(seed);
    std::unique_ptr<MovieStreamer> player = LoadWithSound("tone.mp4");
    QVERIFY(player);
    auto driver = std::make_unique<PlaybackDriver>(player.get());
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 0.5, ScaledMs(10000));

    const QStringList phases = {"open", "play", "pause", "seek", "close"};
    int slowestStepMs = 0;
    int slowestSoundMs = 0;
    int slowestConnectMs = 0;
    for (int round = 0; round < 20; ++round) {
        const QString phase = phases.at(round % phases.size());
        const int killAfterMs = int(random.bounded(120));
        // The server dies from another thread while the player is busy with the phase's calls.
        const qint64 pid = m_sink->Pid();
        std::thread killer([pid, killAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            ::kill(pid_t(pid), SIGKILL);
        });
        QElapsedTimer step;
        step.start();
        int stepMs = 0;
        const auto timed = [&](const std::function<void()>& call) {
            step.restart();
            call();
            stepMs = std::max(stepMs, int(step.elapsed()));
        };
        for (int i = 0; i < 4; ++i) {
            if (phase == "open" || phase == "close") {
                timed([&] {
                    driver.reset();
                    player.reset();
                });
                if (phase == "close")
                    QTest::qWait(int(random.bounded(30)));
                timed([&] { player.reset(MovieStreamer::LoadMovie(Path("tone.mp4"), -1, -1)); });
                QVERIFY(player);
                driver = std::make_unique<PlaybackDriver>(player.get());
                timed([&] { player->Play(); });
            } else if (phase == "play" || phase == "pause") {
                timed([&] { player->Pause(); }); // toggles
                QTest::qWait(int(random.bounded(40)));
                timed([&] { player->Pause(); });
            } else {
                timed([&] { player->Seek(10.0 + random.bounded(50.0)); });
            }
            QTest::qWait(int(random.bounded(40)));
        }
        killer.join();
        m_sink->Kill();
        slowestStepMs = std::max(slowestStepMs, stepMs);
        QVERIFY2(stepMs <= ScaledMs(KStepMs), qPrintable(QString("%1: a call took %2 ms").arg(phase).arg(stepMs)));
        // Without the server the movie plays on, silently.
        if (player->Paused())
            player->Pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->Paused() && !player->SeekPending(), ScaledMs(10000));
        const double before = player->CurrentTime();
        QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > before + 0.3, ScaledMs(5000));

        // The server comes back: so does the sound, without the movie opened again.
        QVERIFY(m_sink->Start(48000));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(Varnesk::SoundOutput::IsServerReady(), ScaledMs(KSoundBackMs));
        slowestConnectMs = std::max(slowestConnectMs, int(back.elapsed()));
        // A new null sink plays in blocks of seconds until a client asks for less: the sound is
        // looked for from the moment it plays in real time.
        PulseRecorder recorder(*m_sink);
        QVERIFY(recorder.Start());
        back.restart();
        QTRY_VERIFY_WITH_TIMEOUT(LoudSamples(recorder.Samples()) > 480, ScaledMs(KSoundBackMs));
        slowestSoundMs = std::max(slowestSoundMs, int(back.elapsed()));
        recorder.Stop();
        QVERIFY(player->Engine()->GetAudioDecoder());
    }
    qInfo().noquote() << QString("20 restarts: slowest call %1 ms, connected again after %2 ms at most, sound at "
                                 "the sink %3 ms at most after it played")
                             .arg(slowestStepMs).arg(slowestConnectMs).arg(slowestSoundMs);
}

void TestSoundOutput::picturesMeetTheirSound()
{
    // As the program does at its start, the connection is made before the movie: a movie
    // opened meanwhile starts silently and its sound joins it a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::SoundOutput::IsServerReady(), ScaledMs(10000));
    PulseRecorder recorder(*m_sink);
    QVERIFY(recorder.Start());
    std::unique_ptr<MovieStreamer> player = LoadWithSound("sync.mp4");
    QVERIFY(player);
    PlaybackDriver driver(player.get(), 2);
    // When each flash was presented: its first white picture after a dark one.
    QVector<int64_t> flashes;
    QVector<double> flashPts;
    bool lastWhite = false;
    driver.onShown = [&](double pts) {
        const int64_t now = PulseRecorder::MonotonicUs();
        const bool white = uchar(driver.renderer.yuv.at(driver.renderer.yuv.size() / 3)) > 128;
        if (white && !lastWhite) {
            flashes.append(now);
            flashPts.append(pts);
        }
        lastWhite = white;
    };
    // Offsets (sound after picture, seconds) of the flashes from the first'th on whose pts lie
    // in [from, to).
    const auto offsets = [&](int first, double from, double to) {
        const QVector<int64_t> clicks = recorder.Onsets();
        QVector<double> found;
        for (int i = first; i < flashes.size(); ++i) {
            if (flashPts[i] < from || flashPts[i] >= to)
                continue;
            double best = 1e9;
            for (int64_t click : clicks)
                if (std::fabs((click - flashes[i]) / 1e6) < std::fabs(best))
                    best = (click - flashes[i]) / 1e6;
            found.append(best);
        }
        return found;
    };
    const auto report = [](const char* stage, const QVector<double>& found) {
        QString listed;
        for (double offset : found)
            listed += QString(" %1").arg(offset * 1000, 0, 'f', 1);
        qInfo().noquote() << QString("%1: click minus flash, ms:%2").arg(stage, listed);
        return listed;
    };

    // The start, then a long play of 60 s, then a seek back.
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 65.5, ScaledMs(100000));
    // The start: from the second flash on (the first second the new stream's latency settles).
    const QVector<double> atStart = offsets(0, 1.5, 6.5);
    const QVector<double> afterLongPlay = offsets(0, 60.0, 65.5);
    const int seekFlash = flashes.size();
    player->Seek(10.0);
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 15.5 && player->CurrentTime() < 30, ScaledMs(20000));
    const QVector<double> afterSeek = offsets(seekFlash, 10.5, 15.5);
    recorder.Stop();

    const QString start = report("start", atStart);
    const QString longPlay = report("after 60 s", afterLongPlay);
    const QString seek = report("after a seek", afterSeek);
    QVERIFY2(atStart.size() >= 4 && afterLongPlay.size() >= 4 && afterSeek.size() >= 4,
             qPrintable(QString("flashes: %1 | %2 | %3").arg(start, longPlay, seek)));
    for (const auto& stage : {atStart, afterLongPlay, afterSeek})
        for (double offset : stage)
            QVERIFY2(std::fabs(offset) <= 0.020,
                     qPrintable(QString("offsets, ms: start%1 | after 60 s%2 | after a seek%3").arg(start, longPlay, seek)));
}

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
