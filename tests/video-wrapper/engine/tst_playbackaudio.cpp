#include "AudioDecoder.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "ThreadWakeups.h"
#include "PacketQueue.h"
#include "VideoDecoder.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;

namespace {

constexpr int KSyncSeconds = 20;
constexpr int KRecordRate = 48000;

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Start times (seconds into the recording) of the beeps: loud after at least 0.5 s without.
QVector<double> BeepOnsets(const QByteArray& recording)
{
    QVector<double> onsets;
    const auto* samples = reinterpret_cast<const int16_t*>(recording.constData());
    const int count = recording.size() / 2;
    int lastLoud = -KRecordRate;
    for (int i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) <= 3000)
            continue;
        if (i - lastLoud > KRecordRate / 2)
            onsets.append(double(i) / KRecordRate);
        lastLoud = i;
    }
    return onsets;
}

// The threads of a playing movie (their names as the system keeps them, cut to 15 characters).
const QStringList KPlayerThreads = {"FrameReader", "VideoDecoderThr", "AudioDecoderThr", "SoundOutputThre"};

// Waits, up to the deadline, for a window of windowMs in which no thread of the player woke
// more than once; false, with the wake-ups of the last window in `report`, when none came.
bool PlayerThreadsSleep(int windowMs, QString* report)
{
    QElapsedTimer deadline;
    deadline.start();
    do {
        QVector<qint64> before;
        for (const QString& thread : KPlayerThreads)
            before << VarneskTest::ThreadWakeups(thread);
        QTest::qWait(windowMs);
        QStringList counts;
        bool quiet = true;
        for (int i = 0; i < KPlayerThreads.size(); ++i) {
            const qint64 wakeups = VarneskTest::ThreadWakeups(KPlayerThreads.at(i)) - before.at(i);
            quiet = quiet && wakeups <= 1;
            counts << QString("%1 %2").arg(KPlayerThreads.at(i)).arg(wakeups);
        }
        *report = QString("wake-ups in %1 ms: %2").arg(windowMs).arg(counts.join(", "));
        if (quiet)
            return true;
    } while (deadline.elapsed() < VarneskTest::ScaledMs(3 * windowMs));
    return false;
}

// The playback streams the sound server holds (its sink inputs), by index.
QStringList SinkInputs(const VarneskTest::PulseNullSink& sink)
{
    QProcess pactl;
    pactl.setProcessEnvironment(sink.Environment());
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(VarneskTest::ScaledMs(5000)) || pactl.exitCode() != 0)
        return {"pactl failed"};
    QStringList indexes;
    for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        indexes << line.section('\t', 0, 0);
    return indexes;
}

} // namespace

// Playback with sound through a private PulseAudio daemon with a null sink.
class TestPlaybackAudio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void volumeIsClampedAndAnnouncedOnce();
    void videoFollowsTheAudioClock_data();
    void videoFollowsTheAudioClock();
    void pausedQueuesStayBounded();
    void pausedRunSleepsUntilWoken_data();
    void pausedRunSleepsUntilWoken();
    void seekAfterTheWholeFileWasReadKeepsTheSound();
    void oneStreamServesRunsAndMovies();
    void seekAfterTheSoundEndedBringsItBack();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
};

void TestPlaybackAudio::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    // The window never waits for the sound server: the connection is made aside, as the
    // program does at its start, before the first movie asks for it.
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::SoundOutput::IsServerReady(), VarneskTest::ScaledMs(20000));
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p"};
    QVERIFY(VarneskTest::MakeMovie(
        Path("sound.mp4"),
        QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=4", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=4"}
            + h264 + QStringList{"-c:a", "aac", "-shortest"}));
    // A white picture and a 1 kHz beep at the same time each second.
    QVERIFY(VarneskTest::MakeMovie(
        Path("sync.mp4"),
        QStringList{"-f", "lavfi", "-i",
                    QString("color=c=black:s=160x90:r=25:d=%1,drawbox=x=0:y=0:w=iw:h=ih:c=white:t=fill:"
                            "enable='lt(mod(t\\,1)\\,0.04)'")
                        .arg(KSyncSeconds),
                    "-f", "lavfi", "-i",
                    QString("aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=%1")
                        .arg(KSyncSeconds)}
            + h264 + QStringList{"-c:a", "aac", "-b:a", "128k", "-shortest"}));
    // The same at 44.1 kHz: the output takes the movie's rate, the sink mixes it to 48 kHz.
    QVERIFY(VarneskTest::RunProcess("ffmpeg", {"-v", "error", "-y", "-i", Path("sync.mp4"), "-c:v", "copy", "-c:a",
                                               "aac", "-b:a", "128k", "-ar", "44100", Path("sync44.mp4")}) == 0);
}

void TestPlaybackAudio::volumeIsClampedAndAnnouncedOnce()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("sound.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    QSignalSpy changed(player.get(), &MovieStreamer::VolumeChanged);
    player->Volume(0.5);
    player->Volume(0.5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(player->Volume(), 0.5);
    m_log.Clear();
    player->Volume(2.0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toDouble(), 2.0);
    QCOMPARE(player->Volume(), 1.0);
    QVERIFY(m_log.Contains("Given volume (2) to high."));
    player->Volume(-1);
    QCOMPARE(player->Volume(), 0.0);
    QVERIFY(m_log.Contains("Given volume (-1) to low."));
}

void TestPlaybackAudio::videoFollowsTheAudioClock_data()
{
    QTest::addColumn<QString>("movie");
    QTest::addColumn<int>("sourceRate");
    QTest::newRow("48 kHz") << "sync.mp4" << 48000;
    QTest::newRow("44.1 kHz through the resampler") << "sync44.mp4" << 44100;
}

void TestPlaybackAudio::videoFollowsTheAudioClock()
{
    QFETCH(QString, movie);
    QFETCH(int, sourceRate);
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path(movie), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    MovieStreamerPrivate* engine = player->Engine();
    QVERIFY(engine->GetAudioDecoder()->HasResampler());
    QCOMPARE(engine->GetAudioDecoder()->OutputFormat().sampleRate, sourceRate);
    PlaybackDriver driver(player.get(), 2);
    QElapsedTimer wall;
    double playStart = -1;
    QVector<double> differences; // shown pts - audio clock, after the warm-up
    QVector<double> flashes;     // wall seconds at which a flash began, after the warm-up
    bool lastWhite = false;
    driver.onShown = [&](double pts) {
        const double seconds = wall.elapsed() / 1000.0;
        const double difference = pts - engine->AudioClock();
        // A flash begins with the first white picture after a dark one.
        const bool white = uchar(driver.renderer.yuv.at(driver.renderer.yuv.size() / 3)) > 128;
        if (seconds - playStart > 3.0) {
            differences.append(difference);
            if (white && !lastWhite)
                flashes.append(seconds);
        }
        lastWhite = white;
    };

    // The recorder goes first and the test waits until the sink's monitor delivers: a null
    // sink without clients renders in long blocks, a low-latency client makes it render in
    // real time from then on.
    const QString recordingPath = Path(QString("monitor-%1.raw").arg(sourceRate));
    QProcess recorder;
    recorder.setProcessEnvironment(m_sink->Environment());
    recorder.setStandardOutputFile(recordingPath);
    wall.start();
    recorder.start("parec", {"-d", m_sink->MonitorSource(), "--raw", "--rate=48000", "--channels=1",
                             "--format=s16le", "--latency-msec=10"});
    QVERIFY(recorder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordingPath).size() > 0, VarneskTest::ScaledMs(10000));
    QSignalSpy stopped(engine, &MovieStreamerPrivate::MovieStopped);
    playStart = wall.elapsed() / 1000.0;
    player->Play();
    QVERIFY(stopped.wait((KSyncSeconds + 10) * 1000));
    // The recording is anchored at its end, where the sink renders in real time: its last
    // sample is the one played when the recorder stops.
    const double recordingEnd = wall.elapsed() / 1000.0;
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(VarneskTest::ScaledMs(5000)));
    QVERIFY(!m_log.Contains("goes on without sound"));

    QVERIFY(differences.size() > 20 * 14);
    int within = 0;
    double largest = 0, firstHalf = 0, secondHalf = 0;
    for (int i = 0; i < differences.size(); ++i) {
        const double d = std::fabs(differences[i]);
        within += d <= 0.040;
        largest = std::max(largest, d);
        (i < differences.size() / 2 ? firstHalf : secondHalf) += differences[i];
    }
    firstHalf /= differences.size() / 2;
    secondHalf /= differences.size() - differences.size() / 2;
    QVERIFY2(within >= 0.95 * differences.size(),
             qPrintable(QString("%1 of %2 within 40 ms, mean %3 s, then %4 s, largest %5 s")
                            .arg(within).arg(differences.size()).arg(firstHalf).arg(secondHalf).arg(largest)));
    QString outliers;
    for (int i = 0; i < differences.size(); ++i)
        if (std::fabs(differences[i]) > 0.040)
            outliers += QString(" %1:%2").arg(i).arg(differences[i], 0, 'f', 3);
    QVERIFY2(largest <= 0.100, qPrintable(QString("largest difference %1 s; beyond 40 ms:%2").arg(largest).arg(outliers)));
    QVERIFY2(std::fabs(secondHalf - firstHalf) < 0.020,
             qPrintable(QString("mean difference %1 s, then %2 s").arg(firstHalf).arg(secondHalf)));

    // Heard against seen: the offset of each beep to its flash stays near the median offset.
    QFile recording(recordingPath);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray recorded = recording.readAll();
    const double recordingStart = recordingEnd - recorded.size() / 2.0 / KRecordRate;
    const QVector<double> beeps = BeepOnsets(recorded);
    QVERIFY2(beeps.size() >= KSyncSeconds - 2 && flashes.size() >= KSyncSeconds - 5,
             qPrintable(QString("%1 beeps in %2 s of recording, %3 flashes")
                            .arg(beeps.size()).arg(recorded.size() / 2.0 / KRecordRate).arg(flashes.size())));
    QVector<double> offsets;
    for (double flash : flashes) {
        // The beep nearest to this flash.
        double best = 1e9;
        for (double beep : beeps)
            if (std::fabs(recordingStart + beep - flash) < std::fabs(best))
                best = recordingStart + beep - flash;
        offsets.append(best);
    }
    const double median = Median(offsets);
    QString listed;
    for (double offset : offsets)
        listed += QString(" %1").arg(offset, 0, 'f', 3);
    qInfo().noquote() << QString("%1: |shown pts - audio clock| <= 40 ms for %2 of %3 pictures, largest %4 s, "
                                 "mean %5 s then %6 s; beep-to-flash offsets (median %7 s):%8")
                             .arg(QTest::currentDataTag()).arg(within).arg(differences.size())
                             .arg(largest, 0, 'f', 3).arg(firstHalf, 0, 'f', 4).arg(secondHalf, 0, 'f', 4)
                             .arg(median, 0, 'f', 3).arg(listed);
    for (double offset : offsets)
        QVERIFY2(std::fabs(offset - median) <= 0.060,
                 qPrintable(QString("beep-to-flash offset %1 s, median %2 s:%3").arg(offset).arg(median).arg(listed)));
}

void TestPlaybackAudio::pausedQueuesStayBounded()
{
    // 40 Mb/s for 5 s is more than the queues may hold; with sound the reader keeps reading
    // while the audio queue is short, so only the byte limit stops it.
    QVERIFY(VarneskTest::MakeMovie(
        Path("heavy.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=5", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000:duration=5", "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                            "40M", "-minrate", "40M", "-maxrate", "40M", "-bufsize", "2M", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-shortest"}));
    QByteArray sizes;
    QVERIFY(VarneskTest::RunProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size",
                                                "-of", "csv=p=0", Path("heavy.mp4")},
                                    &sizes) == 0);
    int largestPacket = 0;
    qint64 total = 0;
    for (const QByteArray& line : sizes.split('\n')) {
        largestPacket = std::max(largestPacket, line.trimmed().toInt());
        total += line.trimmed().toInt();
    }
    QVERIFY2(total > 0xF00000, qPrintable(QString("only %1 bytes of video").arg(total)));

    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("heavy.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->ActiveAudioDecoder());
    PlaybackDriver driver(player.get());
    int samples = 0;
    int largest = 0;
    QTimer sampler;
    sampler.setInterval(5);
    connect(&sampler, &QTimer::timeout, this, [&] {
        largest = std::max(largest, player->Engine()->GetDecoderQueuesSize());
        ++samples;
    });
    sampler.start();
    player->Seek(0.0);
    QTRY_VERIFY_WITH_TIMEOUT(player->Paused() && samples >= 300, VarneskTest::ScaledMs(20000));
    QVERIFY2(largest <= 0xF00000 + largestPacket + Varnesk::PacketQueue::KPacketOverhead,
             qPrintable(QString("queues held %1 bytes").arg(largest)));
    QVERIFY2(largest > 0xF00000 - largestPacket, qPrintable(QString("queues held only %1 bytes").arg(largest)));
}

void TestPlaybackAudio::pausedRunSleepsUntilWoken_data()
{
    QTest::addColumn<int>("start");
    // Played a while, then paused on a page that is shown.
    QTest::newRow("paused after playing") << 0;
    // A player on a page that is not shown (a story restored at the start): its first
    // picture is sought and decoded, and waits until the page shows it.
    QTest::newRow("seek picture waiting to be shown") << 1;
}

void TestPlaybackAudio::pausedRunSleepsUntilWoken()
{
    QFETCH(int, start);
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("sync.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->ActiveAudioDecoder());
    const Varnesk::AudioDecoder* audio = player->Engine()->ActiveAudioDecoder();
    const Varnesk::VideoDecoder* video = player->Engine()->GetVideoDecoder();
    std::unique_ptr<PlaybackDriver> driver;
    if (start == 0) {
        driver = std::make_unique<PlaybackDriver>(player.get());
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(audio->IsPlaying() && player->CurrentTime() > 0.5, VarneskTest::ScaledMs(20000));
        player->Pause();
        QTRY_VERIFY(player->Paused() && !player->SeekPending());
    } else {
        player->Seek(1.0);
        QVERIFY(player->Paused());
        QTRY_VERIFY_WITH_TIMEOUT(!video->SeekRequired() && audio->SeekState() == Varnesk::AudioDecoder::SOSNoSeek,
                                 VarneskTest::ScaledMs(20000));
        QVERIFY(player->SeekPending());
    }

    // At rest the reader, both decoders and the sound output sleep until something wakes them.
    QString wakeups;
    QVERIFY2(PlayerThreadsSleep(2000, &wakeups), qPrintable(wakeups));
    qInfo().noquote() << wakeups;

    // What wakes them: the page shows the waiting picture; a seek brings its picture; a play
    // plays on with sound. (With sound the seek ends once both decoders are at the target,
    // which may be a moment after the picture is shown.)
    const auto atRest = [&](double seconds) {
        return !player->SeekPending() && std::fabs(player->CurrentTime() - seconds) < 1e-6;
    };
    if (!driver) {
        QCOMPARE(player->CurrentTime(), -1.0);
        driver = std::make_unique<PlaybackDriver>(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(atRest(1.0), VarneskTest::ScaledMs(10000));
    }
    player->Seek(3.0);
    QTRY_VERIFY_WITH_TIMEOUT(atRest(3.0), VarneskTest::ScaledMs(10000));
    QVERIFY(player->Paused());
    player->Pause();
    QTRY_VERIFY_WITH_TIMEOUT(!player->Paused() && audio->IsPlaying() && audio->Clock() > 3.3
                                 && player->CurrentTime() > 3.3,
                             VarneskTest::ScaledMs(10000));
    QCOMPARE(audio->HasOutputFailed(), false);
}

void TestPlaybackAudio::seekAfterTheWholeFileWasReadKeepsTheSound()
{
    // A short movie, paused: the frame reader reads it to its end and queues the end behind its
    // last packets. A seek then asks the sound decoder to look for the new place; until the
    // reader's FLUSH reaches it, the decoder may take what is still queued of the old place,
    // the end among it (held here for as long as the decoder takes packets). That end is not
    // the movie's: played on, the movie has its sound from the new place.
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("sound.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->ActiveAudioDecoder());
    const Varnesk::AudioDecoder* audio = player->Engine()->ActiveAudioDecoder();
    PlaybackDriver driver(player.get());
    const auto atRest = [&](double seconds) {
        return !player->SeekPending() && std::fabs(player->CurrentTime() - seconds) < 1e-6;
    };
    player->Seek(1.0);
    QVERIFY(player->Paused());
    QTRY_VERIFY_WITH_TIMEOUT(atRest(1.0), VarneskTest::ScaledMs(10000));
    // Everything is queued (far more than the file's bytes: the end is repeated behind it).
    const qint64 fileBytes = QFileInfo(Path("sound.mp4")).size();
    QTRY_VERIFY_WITH_TIMEOUT(audio->PacketQueueSize() > 2 * fileBytes, VarneskTest::ScaledMs(10000));

    static std::atomic<int> sHeld{0};
    sHeld = 0;
    MovieStreamerPrivate::sSeekStepObserver = [](Varnesk::AudioDecoder* decoder) {
        // Until the decoder has taken all it can, or has ended.
        QElapsedTimer clock;
        clock.start();
        while (decoder->PacketQueueSize() > 0 && !decoder->IsEndOfStream()
               && clock.elapsed() < VarneskTest::ScaledMs(5000))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++sHeld;
    };
    auto unhook = qScopeGuard([] { MovieStreamerPrivate::sSeekStepObserver = nullptr; });
    player->Seek(3.0);
    QTRY_VERIFY_WITH_TIMEOUT(atRest(3.0), VarneskTest::ScaledMs(10000));
    QCOMPARE(sHeld.load(), 1);
    MovieStreamerPrivate::sSeekStepObserver = nullptr;
    unhook.dismiss();
    QVERIFY(!audio->IsEndOfStream());

    player->Pause();
    QTRY_VERIFY2_WITH_TIMEOUT(!player->Paused() && audio->IsPlaying() && audio->Clock() > 3.3
                                  && player->CurrentTime() > 3.3,
                              qPrintable(QString("paused %1, sound playing %2, sound at %3 s, picture at %4 s")
                                             .arg(player->Paused())
                                             .arg(audio->IsPlaying())
                                             .arg(audio->Clock())
                                             .arg(player->CurrentTime())),
                              VarneskTest::ScaledMs(10000));
    QVERIFY(!audio->IsEndOfStream());
}

void TestPlaybackAudio::oneStreamServesRunsAndMovies()
{
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("sound.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    const Varnesk::AudioDecoder* audio = player->Engine()->GetAudioDecoder();
    auto driver = std::make_unique<PlaybackDriver>(player.get());
    QStringList streams;
    // Runs from different places, each paused and played on (Pause toggles) before it is
    // stopped; after a stop the player rests paused on its start in a new run.
    player->Play();
    for (double start : {0.0, 1.5, 0.5}) {
        if (player->Paused())
            player->Pause();
        QElapsedTimer joined;
        joined.start();
        player->Seek(start);
        QTRY_VERIFY_WITH_TIMEOUT(!player->Paused() && !player->SeekPending() && audio->IsPlaying(), VarneskTest::ScaledMs(10000));
        qInfo().noquote() << QString("run from %1 s: the sound plays after %2 ms").arg(start).arg(joined.elapsed());
        streams << SinkInputs(*m_sink);
        player->Pause();
        QVERIFY(player->Paused());
        player->Pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->Paused() && audio->IsPlaying(), VarneskTest::ScaledMs(10000));
        streams << SinkInputs(*m_sink);
        player->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(player->IsRunning() && player->Paused(), VarneskTest::ScaledMs(5000));
    }
    QCOMPARE(audio->HasOutputFailed(), false);
    // The stream is kept for the next movie of the same format, and meanwhile it rests: the
    // sound thread sleeps. The next movie takes the stream over.
    driver.reset();
    player.reset();
    QString wakeups;
    QVERIFY2(PlayerThreadsSleep(2000, &wakeups), qPrintable(wakeups));
    qInfo().noquote() << "kept stream:" << wakeups;
    player.reset(MovieStreamer::LoadMovie(Path("sound.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    audio = player->Engine()->GetAudioDecoder();
    driver = std::make_unique<PlaybackDriver>(player.get());
    QElapsedTimer joined;
    joined.start();
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(audio->IsPlaying(), VarneskTest::ScaledMs(10000));
    qInfo().noquote() << QString("the next movie: the sound plays after %1 ms").arg(joined.elapsed());
    streams << SinkInputs(*m_sink);
    QVERIFY2(streams.size() == 7 && streams.count(streams.first()) == 7,
             qPrintable("sink inputs: " + streams.join(' ')));
}

// A movie whose sound ends two seconds before its pictures: once the sound has ended (its
// decoder drained) a seek back brings it again, at the place of the seek, leading the pictures.
void TestPlaybackAudio::seekAfterTheSoundEndedBringsItBack()
{
    QVERIFY(VarneskTest::MakeMovie(
        Path("short-sound.mp4"),
        QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=5", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-preset", "veryfast",
                    "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path("short-sound.mp4"), -1, -1));
    QVERIFY(player && player->Engine()->GetAudioDecoder());
    MovieStreamerPrivate* engine = player->Engine();
    Varnesk::AudioDecoder* audio = engine->GetAudioDecoder();
    PlaybackDriver driver(player.get());
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(audio->IsEndOfStream() && player->CurrentTime() > 3.2, VarneskTest::ScaledMs(10000));
    QVERIFY(player->CurrentTime() < 4.5);

    player->Seek(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending() && engine->AudioMaster() != nullptr, VarneskTest::ScaledMs(5000));
    QVERIFY(!audio->IsEndOfStream());
    // The sound plays from the seek's place: its clock and the pictures are together.
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 1.5, VarneskTest::ScaledMs(5000));
    QVERIFY2(std::abs(engine->AudioClock() - player->CurrentTime()) < 0.3,
             qPrintable(QString("%1 %2").arg(engine->AudioClock()).arg(player->CurrentTime())));
}

QTEST_GUILESS_MAIN(TestPlaybackAudio)
#include "tst_playbackaudio.moc"
