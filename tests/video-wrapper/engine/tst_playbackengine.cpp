#include "AudioDecoder.h"
#include "FuseFolder.h"
#include "JobGuard.h"
#include "LatenessProbe.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieReader.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoDecoder.h"
#include "private/MovieStreamerPrivate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <sched.h>

using Varnesk::AudioDecoder;
using Varnesk::MovieReader;
using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;
using Varnesk::SoundOutput;
using Varnesk::VideoDecoder;
using VarneskTest::CountFrames;
using VarneskTest::Psnr;
using VarneskTest::ReferenceFrames;

namespace {

constexpr double KFps = 25.0;
constexpr int KPlainFrames = 150; // 6 s at 25 pictures per second

int ThreadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Records the player's signals in the order they come.
struct SignalLog : QObject
{
    explicit SignalLog(MovieStreamerBase* player)
    {
        connect(player, &MovieStreamerBase::MoviePlayed, this, [this] { names << "played"; });
        connect(player, &MovieStreamerBase::MoviePaused, this, [this] { names << "paused"; });
        connect(player, &MovieStreamerBase::MovieStopped, this, [this] { names << "stopped"; });
    }
    QStringList names;
};

} // namespace

class TestPlaybackEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsToTheEndAndRestsOnItsStart();
    void rangePlaysOnlyItsPictures();
    void seekShowsThePictureOfTheTarget_data();
    void seekShowsThePictureOfTheTarget();
    void withoutSoundServerPlaysSilentlyAtPace();
    void computeDelay_data();
    void computeDelay();
    void volumePerSampleFormat_data();
    void volumePerSampleFormat();
    void rangeSetters_data();
    void rangeSetters();
    void seekRefusals();
    void stopWhileIdleIsSilent();
    void destroyedRunningEngineAborts();
    void stopReachesAPausedReaderWhateverItDoes();
    void truncatedMovieEndsAtTheCut();
    void readErrorIsNoEnd();
    void hangingCardHoldsNeitherStopNorEnd_data();
    void hangingCardHoldsNeitherStopNorEnd();
    void joinedTransportStreamsPlay();
    void everyEndTakesTheNextSeek();
    void consumerWaitingOnPicturesLearnsOfTheEnd();
    void loadPlaySeekUnloadCycles();
    void videoCodecThreadsFollowTheProcessors_data();
    void videoCodecThreadsFollowTheProcessors();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_referenceFrames; // file name: all its pictures
    LogCapture m_log;
};

void TestPlaybackEngine::initTestCase()
{
    // No sound server: the audio output is either missing or fails, and movies play silently.
    qputenv("PULSE_SERVER", QByteArray("unix:" + Path("no-server").toUtf8()));
    qputenv("PULSE_RUNTIME_PATH", Path("no-runtime").toUtf8());
    using VarneskTest::MakeMovie;
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "50", "-pix_fmt", "yuv420p"};
    QVERIFY(MakeMovie(Path("plain.mp4"),
                      QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=6"} + h264));
    QVERIFY(MakeMovie(Path("plain.ts"), {"-i", Path("plain.mp4"), "-c", "copy"}));
    QVERIFY(MakeMovie(Path("sound.mp4"), QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3",
                                                     "-f", "lavfi", "-i", "sine=frequency=1000:duration=3"}
                                             + h264 + QStringList{"-c:a", "aac", "-shortest"}));
    QVERIFY(MakeMovie(Path("tiny.mp4"),
                      QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25:duration=0.2"} + h264));
    QVERIFY(MakeMovie(Path("small.ts"),
                      QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1"} + h264));
    QCOMPARE(CountFrames(Path("plain.mp4")), KPlainFrames);
}

void TestPlaybackEngine::playsToTheEndAndRestsOnItsStart()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("plain.mp4"), -1, -1));
    QVERIFY(player && player->IsValid());
    SignalLog log(player.get());
    PlaybackDriver driver(player.get());
    int shownAtStop = -1;
    MovieStreamerBase::StopReason reason = MovieStreamerBase::SRAborted;
    connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver,
            [&](MovieStreamerBase::StopReason r) {
                reason = r;
                shownAtStop = driver.shown.size();
            });
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    QSignalSpy seekShown(&driver, &PlaybackDriver::SeekPictureShown);
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY(shownAtStop >= 0);
    QCOMPARE(reason, MovieStreamerBase::SREndOfStream);
    // Then it rests paused on the first picture of its range. On a busy machine that picture
    // can be drawn before the report of the end reaches this thread.
    QTRY_VERIFY_WITH_TIMEOUT(!seekShown.isEmpty(), VarneskTest::ScaledMs(5000));
    QCOMPARE(driver.seekPts, 0.0);
    QVERIFY(player->Paused());
    // Without audio every picture is shown once and in order, the last one before the end is
    // reported, and the resting picture follows.
    QVERIFY2(shownAtStop == KPlainFrames || shownAtStop == KPlainFrames + 1,
             qPrintable(QString("%1 pictures shown at the end").arg(shownAtStop)));
    QCOMPARE(driver.shown.size(), KPlainFrames + 1);
    for (int i = 0; i < KPlainFrames; ++i) {
        QVERIFY2(std::fabs(driver.shown[i].pts - i / KFps) < 1e-6,
                 qPrintable(QString("picture %1 showed %2 s").arg(i).arg(driver.shown[i].pts)));
    }
    QCOMPARE(driver.shown.last().pts, 0.0);
    QCOMPARE(log.names, QStringList({"played", "paused", "paused", "stopped"}));
    // Two frames more than needed would show at this pace; nothing else may come.
    QCOMPARE(player->CurrentTime(), 0.0);
}

void TestPlaybackEngine::rangePlaysOnlyItsPictures()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("plain.mp4"), 2, 4));
    QVERIFY(player && player->IsHighlightStreamer());
    PlaybackDriver driver(player.get());
    int shownAtStop = -1;
    connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver,
            [&](MovieStreamerBase::StopReason) { shownAtStop = driver.shown.size(); });
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY(shownAtStop > 0);
    // The range's 51 pictures, each once and in order. After them only its first picture may
    // come, where the player rests: a busy machine can draw it before the end's report arrives.
    QVERIFY2(shownAtStop == 51 || shownAtStop == 52, qPrintable(QString::number(shownAtStop)));
    QVERIFY(driver.shown.size() >= 51);
    for (int i = 0; i < driver.shown.size(); ++i) {
        const double expected = i < 51 ? 2.0 + i / KFps : 2.0;
        QVERIFY2(std::fabs(driver.shown[i].pts - expected) < 1e-6,
                 qPrintable(QString("picture %1 showed %2 s").arg(i).arg(driver.shown[i].pts)));
    }
}

void TestPlaybackEngine::seekShowsThePictureOfTheTarget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("target"); // -1: the duration
    QTest::addColumn<bool>("paused");
    const struct
    {
        const char* name;
        double target;
    } targets[] = {{"start", 0.0},
                   {"inside a picture", 1.23},
                   {"1.5 ms before a boundary", 1.16 - 0.0015},
                   {"0.5 ms before a boundary", 1.16 - 0.0005},
                   {"0.5 ms after a boundary", 1.16 + 0.0005},
                   {"0.5 ms before a key picture", 2.0 - 0.0005},
                   {"0.5 ms after a key picture", 2.0 + 0.0005},
                   {"the duration", -1}};
    for (const char* file : {"plain.mp4", "plain.ts"}) {
        for (bool paused : {true, false}) {
            for (const auto& target : targets) {
                QTest::addRow("%s, %s, %s", file, paused ? "paused" : "playing", target.name)
                    << QString(file) << target.target << paused;
            }
        }
    }
}

void TestPlaybackEngine::seekShowsThePictureOfTheTarget()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    QFETCH(bool, paused);
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path(file), -1, -1));
    QVERIFY(player);
    PlaybackDriver driver(player.get());
    if (target < 0)
        target = player->Duration();
    if (!paused) {
        QSignalSpy shown(&driver, &PlaybackDriver::PictureShown);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(driver.shown.size() >= 3, VarneskTest::ScaledMs(10000));
        QVERIFY(!player->Paused());
    }
    QSignalSpy seekShown(&driver, &PlaybackDriver::SeekPictureShown);
    player->Seek(target);
    QVERIFY(seekShown.wait(VarneskTest::ScaledMs(10000)));

    // The first picture that ends more than 1 ms after the target.
    const int expected = std::min(KPlainFrames - 1, int(std::floor((target + 0.001) * KFps + 1e-9)));
    QVERIFY2(std::fabs(driver.seekPts - expected / KFps) < 1e-6,
             qPrintable(QString("shown %1, expected picture %2").arg(driver.seekPts).arg(expected)));
    if (!m_referenceFrames.contains(file))
        m_referenceFrames[file] = ReferenceFrames(Path(file));
    const int pictureBytes = 320 * 180 * 3 / 2;
    QCOMPARE(m_referenceFrames[file].size(), KPlainFrames * pictureBytes);
    const QByteArray reference = m_referenceFrames[file].mid(expected * pictureBytes, pictureBytes);
    QCOMPARE(driver.seekYuv.size(), reference.size());
    QVERIFY2(driver.seekYuv == reference || Psnr(driver.seekYuv, reference) >= 45,
             qPrintable(QString("PSNR %1 dB").arg(Psnr(driver.seekYuv, reference))));
}

void TestPlaybackEngine::withoutSoundServerPlaysSilentlyAtPace()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("sound.mp4"), -1, -1));
    QVERIFY(player && player->HasAudioStream());
    PlaybackDriver driver(player.get());
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    QElapsedTimer wall;
    qint64 wallAtStop = -1;
    int shownAtStop = -1;
    connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason) {
        wallAtStop = wall.elapsed();
        shownAtStop = driver.shown.size();
    });
    VarneskTest::LatenessProbe lateness;
    wall.start();
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY(wallAtStop >= 0);
    lateness.Stop();
    const double duration = player->Duration();
    // The pace is judged between the first and the last picture; the start (opening the
    // decoders, a loaded machine) only has to stay short. A picture shown late is not made up
    // for, so the time a thread of this process could not run on a busy machine, measured
    // beside the run, may lengthen it.
    QCOMPARE(shownAtStop, 75);
    const PlaybackDriver::Shown& first = driver.shown.first();
    const PlaybackDriver::Shown& last = driver.shown.at(shownAtStop - 1);
    const double played = (last.wallMs - first.wallMs) / 1000.0;
    const double span = last.pts - first.pts;
    const double stalled = lateness.StalledMs() / 1000.0;
    QVERIFY2(played >= 0.95 * span && played <= 1.05 * span + stalled,
             qPrintable(QString("showed %1 s of pictures in %2 s (%3 s kept off the processor)")
                            .arg(span)
                            .arg(played)
                            .arg(stalled)));
    QVERIFY2(wallAtStop / 1000.0 >= 0.95 * duration && wallAtStop / 1000.0 <= duration + 1.0 + stalled,
             qPrintable(QString("played %1 s of %2 s").arg(wallAtStop / 1000.0).arg(duration)));
}

void TestPlaybackEngine::computeDelay_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("difference"); // video clock - master clock
    QTest::addColumn<double>("expected");
    QTest::newRow("audio ahead by 0.5 s: shown at once") << 0.04 << -0.5 << 0.0;
    QTest::newRow("audio behind by 0.5 s: doubled") << 0.04 << 0.5 << 0.08;
    QTest::newRow("audio behind, long picture: difference added") << 0.2 << 0.5 << 0.7;
    QTest::newRow("audio behind by less than a picture: difference added") << 0.04 << 0.03 << 0.07;
    QTest::newRow("within the threshold: unchanged") << 0.04 << 0.008 << 0.04;
    QTest::newRow("audio ahead within the threshold: unchanged") << 0.04 << -0.008 << 0.04;
    QTest::newRow("audio ahead by 20 ms: shortened by it") << 0.04 << -0.02 << 0.02;
    QTest::newRow("audio ahead a little: shortened") << 0.04 << -0.05 << 0.0;
    QTest::newRow("10 s apart: ignored") << 0.04 << 10.0 << 0.04;
    QTest::newRow("10 s behind: ignored") << 0.04 << -10.0 << 0.04;
    QTest::newRow("no clock: unchanged") << 0.04 << std::nan("") << 0.04;
}

void TestPlaybackEngine::computeDelay()
{
    QFETCH(double, delay);
    QFETCH(double, difference);
    QFETCH(double, expected);
    QVERIFY(std::fabs(VideoDecoder::SyncedDelay(delay, difference) - expected) < 1e-9);
}

void TestPlaybackEngine::volumePerSampleFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("sample");
    QTest::addColumn<double>("expected");
    QTest::newRow("s16 full scale at half") << int(AV_SAMPLE_FMT_S16) << 128 << 32767.0 << 16384.0;
    QTest::newRow("s16 negative at half") << int(AV_SAMPLE_FMT_S16) << 128 << -32768.0 << -16384.0;
    QTest::newRow("s16 rounds toward minus infinity") << int(AV_SAMPLE_FMT_S16) << 1 << -200.0 << -1.0;
    QTest::newRow("s16 planar like packed") << int(AV_SAMPLE_FMT_S16P) << 0 << 1000.0 << 0.0;
    QTest::newRow("u8 silence stays") << int(AV_SAMPLE_FMT_U8) << 37 << 128.0 << 128.0;
    QTest::newRow("u8 at half") << int(AV_SAMPLE_FMT_U8) << 128 << 255.0 << 192.0;
    QTest::newRow("s32 in 64 bits") << int(AV_SAMPLE_FMT_S32) << 128 << 2147483647.0 << 1073741824.0;
    QTest::newRow("float") << int(AV_SAMPLE_FMT_FLT) << 64 << 0.5 << 0.125;
    QTest::newRow("double") << int(AV_SAMPLE_FMT_DBL) << 192 << -1.0 << -0.75;
    QTest::newRow("unsupported: unchanged") << int(AV_SAMPLE_FMT_S64) << 128 << 1000.0 << 1000.0;
}

void TestPlaybackEngine::volumePerSampleFormat()
{
    QFETCH(int, format);
    QFETCH(int, volume);
    QFETCH(double, sample);
    QFETCH(double, expected);
    const AVSampleFormat sampleFormat = av_get_packed_sample_fmt(AVSampleFormat(format));
    QByteArray data(8, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    const int size = av_get_bytes_per_sample(sampleFormat);
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_U8: bytes[0] = uint8_t(sample); break;
    case AV_SAMPLE_FMT_S16: *reinterpret_cast<int16_t*>(bytes) = int16_t(sample); break;
    case AV_SAMPLE_FMT_S32: *reinterpret_cast<int32_t*>(bytes) = int32_t(sample); break;
    case AV_SAMPLE_FMT_FLT: *reinterpret_cast<float*>(bytes) = float(sample); break;
    case AV_SAMPLE_FMT_DBL: *reinterpret_cast<double*>(bytes) = sample; break;
    default: *reinterpret_cast<int64_t*>(bytes) = int64_t(sample); break;
    }
    m_log.Clear();
    AudioDecoder::ProcessVolume(bytes, size, AVSampleFormat(format), volume);
    double result = 0;
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_U8: result = bytes[0]; break;
    case AV_SAMPLE_FMT_S16: result = *reinterpret_cast<int16_t*>(bytes); break;
    case AV_SAMPLE_FMT_S32: result = *reinterpret_cast<int32_t*>(bytes); break;
    case AV_SAMPLE_FMT_FLT: result = *reinterpret_cast<float*>(bytes); break;
    case AV_SAMPLE_FMT_DBL: result = *reinterpret_cast<double*>(bytes); break;
    default: result = double(*reinterpret_cast<int64_t*>(bytes)); break;
    }
    QCOMPARE(result, expected);
    QCOMPARE(m_log.Contains("Audio volume adjustment not supported."), sampleFormat == AV_SAMPLE_FMT_S64);
}

void TestPlaybackEngine::rangeSetters_data()
{
    QTest::addColumn<double>("start"); // -2: not set
    QTest::addColumn<double>("end");   // -2: not set
    QTest::addColumn<bool>("startOk");
    QTest::addColumn<bool>("endOk");
    QTest::addColumn<double>("expectedStart");
    QTest::addColumn<double>("expectedEnd");
    QTest::addColumn<QString>("log");
    QTest::newRow("start inside") << 1.0 << -2.0 << true << true << 1.0 << 6.0 << "";
    QTest::newRow("start at the end") << 6.0 << -2.0 << false << true << 0.0 << 6.0
                                      << "MovieStreamerPrivate::StartTime failed due to invalid start time";
    QTest::newRow("negative start") << -0.5 << -2.0 << false << true << 0.0 << 6.0
                                    << "MovieStreamerPrivate::StartTime failed due to invalid start time";
    QTest::newRow("end beyond the duration") << -2.0 << 9.0 << true << true << 0.0 << 6.0
                                             << "MovieStreamerPrivate::EndTime set to duration";
    QTest::newRow("end inside") << 2.0 << 4.0 << true << true << 2.0 << 4.0 << "";
    QTest::newRow("end at the start") << 2.0 << 2.0 << true << false << 2.0 << 6.0
                                      << "MovieStreamerPrivate::EndTime failed due to invalid end time";
}

void TestPlaybackEngine::rangeSetters()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, startOk);
    QFETCH(bool, endOk);
    QFETCH(double, expectedStart);
    QFETCH(double, expectedEnd);
    QFETCH(QString, log);
    MovieReader reader(Path("plain.mp4"), false);
    MovieStreamerPrivate engine(&reader);
    m_log.Clear();
    if (start != -2)
        QCOMPARE(engine.StartTime(start), startOk);
    if (end != -2)
        QCOMPARE(engine.EndTime(end), endOk);
    QCOMPARE(engine.StartTime(), expectedStart);
    QCOMPARE(engine.EndTime(), expectedEnd);
    if (!log.isEmpty())
        QVERIFY(m_log.Contains(log));
}

void TestPlaybackEngine::seekRefusals()
{
    MovieReader reader(Path("plain.mp4"), false);
    MovieStreamerPrivate engine(&reader);
    PlaneRenderer renderer;
    m_log.Clear();
    QVERIFY(!engine.Seek(engine.Duration() + 1, true, true));
    QVERIFY(m_log.Contains("Cannot seek beyond video duration. Seek requested 7s, duration 6s."));
    QVERIFY(!engine.IsRunning());
    QVERIFY(!engine.SeekPending());

    QVERIFY(engine.Seek(engine.Duration(), true, true));
    QVERIFY(engine.IsRunning() && engine.IsPaused());
    // A seek asked while the last one is under way replaces it.
    QVERIFY(engine.Seek(1.0, true, true));
    KVSkinLib::CamData camData;
    QTRY_VERIFY_WITH_TIMEOUT((engine.RefreshVideo(&renderer, &camData), !engine.SeekPending()), VarneskTest::ScaledMs(10000));
    QVERIFY2(std::fabs(engine.CurrentTime() - 1.0) < 0.05, qPrintable(QString::number(engine.CurrentTime())));
    // Once shown, the next seek is taken.
    QVERIFY(engine.Seek(2.0, true, true));
    engine.Stop(false);
}

void TestPlaybackEngine::stopWhileIdleIsSilent()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("plain.mp4"), -1, -1));
    QSignalSpy stopped(player->Engine(), &MovieStreamerPrivate::MovieStopped);
    SignalLog log(player.get());
    player->Stop();
    player->Engine()->Stop(false);
    QCoreApplication::processEvents();
    QCOMPARE(stopped.count(), 0);
    QVERIFY(log.names.isEmpty());
}

void TestPlaybackEngine::destroyedRunningEngineAborts()
{
    // The process-wide sound thread, made on first use, lives on with the application.
    SoundOutput::Start();
    const int threadsBefore = ThreadCount();
    MovieReader reader(Path("sound.mp4"), false);
    auto* engine = new MovieStreamerPrivate(&reader);
    QSignalSpy stopped(engine, &MovieStreamerPrivate::MovieStopped);
    engine->Start(false);
    QVERIFY(engine->IsRunning());
    // No picture of the run is shown yet: the engine tells no time, not the movie's start.
    QCOMPARE(engine->CurrentTime(), -1.0);
    delete engine;
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<MovieStreamerBase::StopReason>(), MovieStreamerBase::SRAborted);
    // FFmpeg's worker threads end with their codec contexts; none of ours is left.
    QTRY_COMPARE(ThreadCount(), threadsBefore);
}

// A stop asked for while the frame reader of a paused run is between its look at the stop and
// its look at the queues still ends the run: the reader does not fall asleep over it. The
// reader is woken (a play and a pause) and the stop follows after a varying pause, so that
// over the cycles some stops land in that gap.
void TestPlaybackEngine::stopReachesAPausedReaderWhateverItDoes()
{
    MovieReader reader(Path("plain.mp4"), false);
    MovieStreamerPrivate engine(&reader);
    VideoDecoder* video = engine.GetVideoDecoder();
    QVERIFY(video);
    // A stop that never returns would hang the test until its time limit: said at once instead.
    std::mutex mutex;
    std::condition_variable wake;
    int stopsEnded = 0;
    bool finished = false;
    int stopsAsked = 0;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> locker(mutex);
        for (;;) {
            const int ended = stopsEnded;
            if (!wake.wait_for(locker, std::chrono::seconds(30), [&] { return finished || stopsEnded != ended; })) {
                if (stopsAsked > stopsEnded) {
                    std::fprintf(stderr, "FAIL: stop %d of a paused run never returned\n", stopsAsked);
                    std::fflush(stderr);
                    std::abort();
                }
            }
            if (finished)
                return;
        }
    });
    PlaneRenderer renderer;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pauseNs(0, 40000);
    QString fault;
    for (int cycle = 0; cycle < 1000 && fault.isEmpty(); ++cycle) {
        // The run starts paused; the reader rests once the seek's picture is queued and the
        // video queue is full.
        if (!engine.Seek(0.0, true, true)) {
            fault = QString("seek of cycle %1 refused").arg(cycle);
            break;
        }
        QElapsedTimer settling;
        settling.start();
        KVSkinLib::CamData camData;
        while (((engine.RefreshVideo(&renderer, &camData), engine.SeekPending())
                || video->PacketQueueCount() < MovieStreamerPrivate::KMinVideoPackets)
               && settling.elapsed() < VarneskTest::ScaledMs(10000))
            std::this_thread::yield();
        engine.Pause();
        engine.Pause();
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(pauseNs(random));
        while (std::chrono::steady_clock::now() < until) {
        }
        {
            std::lock_guard<std::mutex> locker(mutex);
            ++stopsAsked;
        }
        engine.Stop(false);
        {
            std::lock_guard<std::mutex> locker(mutex);
            ++stopsEnded;
        }
        wake.notify_all();
        if (engine.IsRunning())
            fault = QString("cycle %1: still running after its stop").arg(cycle);
    }
    {
        std::lock_guard<std::mutex> locker(mutex);
        finished = true;
    }
    wake.notify_all();
    watchdog.join();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPlaybackEngine::truncatedMovieEndsAtTheCut()
{
    QFile source(Path("plain.ts"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QFile cut(Path("cut.ts"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(source.read(source.size() / 2 + 1000)); // mid-packet
    cut.close();

    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("cut.ts"), -1, -1));
    QVERIFY(player);
    player->Engine()->SetPaced(false);
    PlaybackDriver driver(player.get(), 1);
    MovieStreamerBase::StopReason reason = MovieStreamerBase::SRAborted;
    int shownAtStop = 0;
    connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason r) {
        reason = r;
        shownAtStop = driver.shown.size();
    });
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY(shownAtStop > 0);
    QCOMPARE(reason, MovieStreamerBase::SREndOfStream);
    QVERIFY2(shownAtStop > 20 && shownAtStop < KPlainFrames - 20, qPrintable(QString::number(shownAtStop)));
}

void TestPlaybackEngine::readErrorIsNoEnd()
{
    // The movie served by a file system of the test's own whose reads of the pictures from
    // 3 s to 4 s fail, as on a card that fails part-way.
    const QString source = Path("eio-source");
    const QString view = Path("eio-view");
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(view));
    QVERIFY(QFile::exists(source + "/plain.mp4") || QFile::copy(Path("plain.mp4"), source + "/plain.mp4"));
    const QPair<qint64, qint64> failing = VarneskTest::PacketBytes(Path("plain.mp4"), 3.0, 4.0);
    QVERIFY(failing.second > failing.first);
    VarneskTest::FuseFolder::Options options;
    options.failingFile = "plain.mp4";
    options.failingRanges << failing;
    VarneskTest::FuseFolder fuse(source, view, options);
    if (!fuse.IsMounted())
        QSKIP(qPrintable(fuse.Problem()));
    const QString path = view + "/plain.mp4";

    m_log.Clear();
    {
        std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(path, -1, -1));
        QVERIFY(player && player->IsValid());
        player->Engine()->SetPaced(false);
        PlaybackDriver driver(player.get(), 1);
        MovieStreamerBase::StopReason reason = MovieStreamerBase::SRStopped;
        int shownAtStop = -1;
        connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason r) {
            reason = r;
            shownAtStop = driver.shown.size();
        });
        SignalLog log(player.get());
        QSignalSpy failed(player.get(), &MovieStreamerBase::ReadFailed);
        QSignalSpy seeks(player.get(), &MovieStreamerBase::SeekRequested);
        QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
        player->Play();
        QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
        QTRY_VERIFY(shownAtStop >= 0);
        // The pictures read before the failing bytes play out, none from after them; then the
        // run ends by the error, told once with the file.
        QCOMPARE(reason, MovieStreamerBase::SRReadFailed);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), path);
        QCOMPARE(log.names, (QStringList{"played", "stopped"}));
        QVERIFY2(shownAtStop > 0 && shownAtStop < int(3.0 * KFps), qPrintable(QString::number(shownAtStop)));
        for (const auto& picture : driver.shown)
            QVERIFY(picture.pts < 3.0);
        QVERIFY2(driver.shown.last().pts > 2.5, qPrintable(QString::number(driver.shown.last().pts)));
        QVERIFY(m_log.Contains("reading " + path + " failed"));
        // It stays where it failed: no seek back to the start, no new run.
        QTest::qWait(200);
        QCOMPARE(seeks.size(), 0);
        QVERIFY(!player->IsRunning());
        QCOMPARE(player->CurrentTime(), driver.shown.last().pts);
        QCOMPARE(player->RestingTime(), driver.shown.last().pts);
        QCOMPARE(failed.size(), 1);

        // Played again it starts over and fails in the same place; the file itself is intact.
        player->Play();
        QCOMPARE(player->RestingTime(), 0.0);
        QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
        QTRY_COMPARE(failed.size(), 2);
    }
    std::unique_ptr<MovieStreamer> intact(MovieStreamer::LoadMovie(source + "/plain.mp4", -1, -1));
    QVERIFY(intact);
    intact->Engine()->SetPaced(false);
    PlaybackDriver intactDriver(intact.get(), 1);
    MovieStreamerBase::StopReason intactReason = MovieStreamerBase::SRStopped;
    connect(intact->Engine(), &MovieStreamerPrivate::MovieStopped, &intactDriver,
            [&](MovieStreamerBase::StopReason r) { intactReason = r; });
    QSignalSpy intactStopped(intact.get(), &MovieStreamerBase::MovieStopped);
    intact->Play();
    QVERIFY(intactStopped.wait(VarneskTest::ScaledMs(20000)));
    // The engine's own signal reaches the lambda through a second queued call, which may come
    // after the player's.
    QTRY_COMPARE(intactReason, MovieStreamerBase::SREndOfStream);
}

void TestPlaybackEngine::hangingCardHoldsNeitherStopNorEnd_data()
{
    QTest::addColumn<QString>("how");
    // The video page closes: the player goes.
    QTest::newRow("destroyed") << "destroyed";
    // The stop button: the player stays, and the movie no longer reads.
    QTest::newRow("stopped") << "stopped";
}

// A card that stops answering in the middle of the movie: a read of the frame reader waits for
// good. The window goes on, and the stop and the player's end come back within a deadline:
// the reader is left behind, and ends (freeing what it held) once the card goes.
void TestPlaybackEngine::hangingCardHoldsNeitherStopNorEnd()
{
    QFETCH(QString, how);
    const QString source = Path("hang-source");
    const QString view = Path("hang-view-" + how);
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(view));
    QVERIFY(QFile::exists(source + "/plain.mp4") || QFile::copy(Path("plain.mp4"), source + "/plain.mp4"));
    const QPair<qint64, qint64> blocking = VarneskTest::PacketBytes(Path("plain.mp4"), 2.0, 3.0);
    QVERIFY(blocking.second > blocking.first);
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "plain.mp4";
    options.blockingRanges << blocking;
    auto card = std::make_unique<VarneskTest::FuseFolder>(source, view, options);
    if (!card->IsMounted())
        QSKIP(qPrintable(card->Problem()));
    // A player that waits for the card for good fails here instead of hanging the test.
    card->UnmountAfter(VarneskTest::ScaledMs(30000));
    const int leftBefore = Varnesk::JobGuard::LeftBehindCount();
    m_log.Clear();

    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(view + "/plain.mp4", -1, -1));
    QVERIFY(player && player->IsValid());
    player->Engine()->SetPaced(false);
    auto driver = std::make_unique<PlaybackDriver>(player.get(), 1);
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    QSignalSpy failed(player.get(), &MovieStreamerBase::ReadFailed);
    player->Play();
    // The driver asks for pictures and seeks every millisecond meanwhile: the wait would not
    // come back if the queries waited for the read.
    QTRY_VERIFY_WITH_TIMEOUT(card->ReadIsBlocked(), VarneskTest::ScaledMs(20000));
    QTRY_VERIFY(!driver->shown.isEmpty());
    QVERIFY(player->IsRunning());
    QVERIFY(!player->SeekPending());

    QElapsedTimer clock;
    clock.start();
    if (how == "destroyed") {
        driver.reset();
        player.reset();
    } else {
        player->Stop();
    }
    const qint64 endedMs = clock.elapsed();
    qInfo().noquote() << QString("%1 while a read of the card does not come back: done after %2 ms").arg(how).arg(endedMs);
    QVERIFY2(endedMs < VarneskTest::ScaledMs(3000), qPrintable(QString::number(endedMs)));
    QVERIFY(m_log.Contains("the frame reader is left to end on its own"));
    QCOMPARE(Varnesk::JobGuard::LeftBehindCount(), leftBefore + 1);

    if (how == "stopped") {
        // The read that did not come back ends the run as a failed read: the player rests where
        // it was and tells.
        QVERIFY(!player->IsRunning());
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(failed.size(), 1);
        // Played again, the movie reads no more: the run ends at once as by a read error,
        // without touching the card.
        player->Play();
        QVERIFY(stopped.wait(VarneskTest::ScaledMs(10000)));
        QTRY_COMPARE(failed.size(), 2);
        QVERIFY(!player->IsRunning());
        QCOMPARE(Varnesk::JobGuard::LeftBehindCount(), leftBefore + 1);
        driver.reset();
        player.reset();
    } else {
        QCOMPARE(failed.size(), 0);
    }

    // The card goes: the read left behind fails, and the reader ends with all it held.
    card.reset();
    QTRY_COMPARE_WITH_TIMEOUT(Varnesk::JobGuard::LeftBehindCount(), leftBefore, VarneskTest::ScaledMs(20000));
}

void TestPlaybackEngine::joinedTransportStreamsPlay()
{
    QFile joined(Path("joined.ts"));
    QVERIFY(joined.open(QIODevice::WriteOnly));
    for (const char* part : {"plain.ts", "small.ts"}) {
        QFile file(Path(part));
        QVERIFY(file.open(QIODevice::ReadOnly));
        joined.write(file.readAll());
    }
    joined.close();
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("joined.ts"), -1, -1));
    QVERIFY(player);
    player->Engine()->SetPaced(false);
    PlaybackDriver driver(player.get(), 1);
    int shownAtStop = 0;
    QSize lastSize;
    connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason) {
        shownAtStop = driver.shown.size();
        lastSize = QSize(driver.renderer.width, driver.renderer.height);
    });
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY(shownAtStop > 0);
    QVERIFY2(shownAtStop >= KPlainFrames, qPrintable(QString::number(shownAtStop)));
    // The second movie's pictures reach the renderer with their own size.
    QCOMPARE(lastSize, QSize(160, 90));
}

void TestPlaybackEngine::everyEndTakesTheNextSeek()
{
    MovieReader reader(Path("tiny.mp4"), false);
    MovieStreamerPrivate engine(&reader);
    engine.SetPaced(false);
    PlaneRenderer renderer;
    KVSkinLib::CamData camData;
    QTimer refresh;
    refresh.setInterval(1);
    connect(&refresh, &QTimer::timeout, this, [&] { engine.RefreshVideo(&renderer, &camData); });
    refresh.start();
    QSignalSpy stopped(&engine, &MovieStreamerPrivate::MovieStopped);
    engine.Start(false);
    for (int i = 0; i < 200; ++i) {
        if (stopped.isEmpty())
            QVERIFY2(stopped.wait(VarneskTest::ScaledMs(10000)), qPrintable(QString("run %1 did not end").arg(i)));
        QCOMPARE(stopped.takeFirst().first().value<MovieStreamerBase::StopReason>(), MovieStreamerBase::SREndOfStream);
        // At once, while the frame reader may still be on its last steps.
        QVERIFY2(engine.Seek(0.0, true, false), qPrintable(QString("seek after end %1 refused").arg(i)));
    }
    engine.Stop(false);
}

void TestPlaybackEngine::consumerWaitingOnPicturesLearnsOfTheEnd()
{
    // A consumer that sleeps on the picture queue between pictures (as the unpaced measurements
    // take them) wakes when the run has ended, not when its wait runs out.
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tiny.mp4"), -1, -1));
    QVERIFY(player && player->IsValid());
    MovieStreamerPrivate* engine = player->Engine();
    engine->SetPaced(false);
    bool stopped = false;
    connect(engine, &MovieStreamerPrivate::MovieStopped, this, [&] { stopped = true; });
    const int KWaitMs = VarneskTest::ScaledMs(20000);
    int pictures = 0;
    KVSkinLib::CamData camData;
    QElapsedTimer wall;
    wall.start();
    player->Play();
    while (!stopped && wall.elapsed() < VarneskTest::ScaledMs(3) * KWaitMs) {
        while (player->RefreshVideo(nullptr, &camData))
            ++pictures;
        engine->GetVideoDecoder()->WaitForPicture(KWaitMs);
        QCoreApplication::processEvents();
    }
    QVERIFY(stopped);
    QCOMPARE(pictures, CountFrames(Path("tiny.mp4")));
    QVERIFY2(wall.elapsed() < KWaitMs / 2, qPrintable(QString("the end came after %1 ms").arg(wall.elapsed())));
}

void TestPlaybackEngine::loadPlaySeekUnloadCycles()
{
    // Run under LeakSanitizer (see sanitizers/): every cycle must give back what it took.
    for (int i = 0; i < 100; ++i) {
        std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("tiny.mp4"), -1, -1));
        QVERIFY(player);
        player->Engine()->SetPaced(false);
        PlaybackDriver driver(player.get(), 1);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(!driver.shown.isEmpty(), VarneskTest::ScaledMs(10000));
        QSignalSpy seekShown(&driver, &PlaybackDriver::SeekPictureShown);
        if (player->Engine()->Seek(0.1, true, true))
            QVERIFY(seekShown.wait(VarneskTest::ScaledMs(10000)));
    }
}

void TestPlaybackEngine::videoCodecThreadsFollowTheProcessors_data()
{
    QTest::addColumn<int>("processors"); // 0: as many as this thread may run on now
    QTest::newRow("all") << 0;
    QTest::newRow("two") << 2;
    QTest::newRow("one") << 1;
}

// The video codec counts the processors this process may run on (a run pinned with taskset
// gets fewer threads), and takes one frame thread more than that, as the codec does for
// itself; one processor decodes on the calling thread alone.
void TestPlaybackEngine::videoCodecThreadsFollowTheProcessors()
{
    QFETCH(int, processors);
    cpu_set_t before;
    CPU_ZERO(&before);
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t pinned = before;
    if (processors > 0) {
        if (CPU_COUNT(&before) < processors)
            QSKIP("this test may run on fewer processors");
        CPU_ZERO(&pinned);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&pinned) < processors; ++cpu) {
            if (CPU_ISSET(cpu, &before))
                CPU_SET(cpu, &pinned);
        }
    }
    // Only this thread is pinned (the codec's threads start from it), and only while it opens.
    QCOMPARE(sched_setaffinity(0, sizeof pinned, &pinned), 0);
    MovieReader reader(Path("plain.mp4"), false);
    const AVStream* stream = reader.VideoStream();
    Varnesk::CodecContextPtr codec =
        stream ? VideoDecoder::OpenCodec(stream->codecpar, stream->time_base) : Varnesk::CodecContextPtr();
    QCOMPARE(sched_setaffinity(0, sizeof before, &before), 0);
    QVERIFY(codec);
    const int count = CPU_COUNT(&pinned);
    QCOMPARE(codec->thread_count, count > 1 ? std::min(count + 1, 16) : 1);
    QCOMPARE(codec->active_thread_type, count > 1 ? FF_THREAD_FRAME : 0);
}

QTEST_GUILESS_MAIN(TestPlaybackEngine)
#include "tst_playbackengine.moc"
