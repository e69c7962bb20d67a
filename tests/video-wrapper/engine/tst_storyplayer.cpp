#include "ActionData.h"
#include "AudioDecoder.h"
#include "CameraMp4Fixture.h"
#include "ExportControl.h"
#include "HlTranscodeAnalysisData.h"
#include "GuiStallProbe.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieReader.h"
#include "MusicSyncCursor.h"
#include "OpenFiles.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "SoundtrackMix.h"
#include "StoryHighlight.h"
#include "StoryOutroVideoElem.h"
#include "StoryStreamer.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "ExportSteps.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundtrackMixer.h"
#include "private/StoryReaderOpener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>

using Varnesk::MovieStreamerBase;
using Varnesk::StoryHighlight;
using Varnesk::StoryOutroVideoElem;
using Varnesk::StoryPlayableElem;
using Varnesk::SoundtrackMixer;
using Varnesk::StoryStreamer;
using VarneskTest::CameraMp4Fixture;
using KVSkinLib::PositionedOverlays;

namespace {

int OpenDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).count();
}

// The descriptors this process has open on that file.
int DescriptorsOn(const QString& path)
{
    return VarneskTest::HeldFilesUnder(QFileInfo(path).canonicalFilePath()).filter(QRegularExpression("^fd ")).size();
}

bool Near(double a, double b, double tolerance = 0.05)
{
    return std::abs(a - b) <= tolerance;
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The codecs opened on the GUI thread while counting is on, by kind. avcodec_open2 is taken
// over here (the libraries are linked statically into this test) and passes every call on.
std::atomic<bool> gCountCodecOpens{false};
std::atomic<Qt::HANDLE> gGuiThread{nullptr};
std::atomic<int> gGuiVideoOpens{0};
std::atomic<int> gGuiAudioOpens{0};

// On: counts from zero; off: keeps the counts.
void CountGuiCodecOpens(bool on)
{
    if (on) {
        gGuiThread = QThread::currentThreadId();
        gGuiVideoOpens = 0;
        gGuiAudioOpens = 0;
    }
    gCountCodecOpens = on;
}

// Opens of one file for writing, made by any thread but the GUI thread, wait while held: the
// camera-file layer opens a file so before it reads the file's sensor data, the demuxer never
// does. open and open64 are taken over here and pass every call on.
struct WritableOpenHold
{
    std::mutex mutex;
    std::condition_variable released;
    QByteArray path; // (mutex) empty: nothing is held
    int held = 0;    // (mutex) opens that have waited or wait
};
WritableOpenHold gHold;

void HoldWritableOpens(const QString& path)
{
    std::lock_guard<std::mutex> locker(gHold.mutex);
    gHold.path = QFile::encodeName(path);
    gHold.held = 0;
}

void ReleaseWritableOpens()
{
    {
        std::lock_guard<std::mutex> locker(gHold.mutex);
        gHold.path.clear();
    }
    gHold.released.notify_all();
}

int HeldWritableOpens()
{
    std::lock_guard<std::mutex> locker(gHold.mutex);
    return gHold.held;
}

void WaitIfHeld(const char* path, int flags)
{
    if ((flags & O_ACCMODE) == O_RDONLY || !path || QThread::currentThreadId() == gGuiThread.load())
        return;
    std::unique_lock<std::mutex> locker(gHold.mutex);
    if (gHold.path.isEmpty() || gHold.path != path)
        return;
    ++gHold.held;
    // Never for good: a test that forgets to release fails instead of hanging.
    gHold.released.wait_for(locker, std::chrono::milliseconds(VarneskTest::ScaledMs(30000)),
                            [] { return gHold.path.isEmpty(); });
}

// Interleaved 16-bit stereo at 48000 Hz.
using Stereo = QVector<qint16>;
constexpr int KSinkRate = 48000;

// The sound of a movie file as ffmpeg decodes it, in the sink's format.
Stereo DecodedSound(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-vn", "-f", "s16le", "-ac", "2", "-ar",
                            QString::number(KSinkRate), "-"});
    if (!ffmpeg.waitForFinished(VarneskTest::ScaledMs(60000)) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    Stereo sound(bytes.size() / 2);
    std::memcpy(sound.data(), bytes.constData(), size_t(sound.size()) * 2);
    return sound;
}

// The amplitude (full scale 1) of one frequency in the left channel over `length` frames
// from `first`.
double ToneLevel(const Stereo& sound, qint64 first, int length, double frequency)
{
    const double w = 2 * M_PI * frequency / KSinkRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint64 k = first; k < first + length && 2 * k < sound.size(); ++k) {
        const double s0 = sound[int(2 * k)] / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / length;
}

// The times (seconds from the sound's start) where a tone comes on (rising) or goes off,
// from its level over 10 ms windows moved 1 ms at a time: on above 60 % of its usual level,
// off below 40 %.
QVector<double> ToneEdges(const Stereo& sound, double frequency, bool rising)
{
    const int window = KSinkRate / 100, hop = KSinkRate / 1000;
    QVector<double> levels;
    for (qint64 k = 0; 2 * (k + window) <= sound.size(); k += hop)
        levels.append(ToneLevel(sound, k, window, frequency));
    QVector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double usual = sorted.isEmpty() ? 1.0 : sorted[sorted.size() * 9 / 10];
    QVector<double> edges;
    bool on = false;
    for (int i = 0; i < levels.size(); ++i) {
        if (on ? levels[i] >= 0.4 * usual : levels[i] <= 0.6 * usual)
            continue;
        on = !on;
        if (on == rising)
            edges.append((double(i) * hop + window / 2.0) / KSinkRate);
    }
    return edges;
}

} // namespace

extern "C" int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    using Open = int (*)(AVCodecContext*, const AVCodec*, AVDictionary**);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "avcodec_open2"));
    if (gCountCodecOpens && QThread::currentThreadId() == gGuiThread && codec) {
        if (codec->type == AVMEDIA_TYPE_VIDEO)
            ++gGuiVideoOpens;
        else if (codec->type == AVMEDIA_TYPE_AUDIO)
            ++gGuiAudioOpens;
    }
    return real(context, codec, options);
}

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// The next definition of the open function, looked up once by its caller: a lookup takes the
// loader's lock, which every open of every thread would otherwise take.
OpenFunction NextOpen(const char* name)
{
    return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
}

int PassOpen(OpenFunction real, const char* path, int flags, va_list arguments)
{
    // The mode is passed only with these flags (O_TMPFILE holds O_DIRECTORY's bit: all of it).
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(arguments, int));
    WaitIfHeld(path, flags);
    return real(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    static const OpenFunction real = NextOpen("open");
    const int result = PassOpen(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    static const OpenFunction real = NextOpen("open64");
    const int result = PassOpen(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

// The story player: elements laid end to end as one movie, the shared readers, the outro, the
// soundtrack in time with the story and editing while loaded. Sound goes into a null sink.
class TestStoryPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void elementsKeepTheirParts();
    void overlayNames_data();
    void overlayNames();
    void seekFollowsTheTimeline_data();
    void seekFollowsTheTimeline();
    void elementsOfOneFileShareOneReader();
    void outroClosesTheStory_data();
    void outroClosesTheStory();
    void endsOnceAndRestsOnTheFirstPicture();
    void playRestartsAtTheFirstElement();
    void stopWhileTheThirdElementPlays();
    void pauseAtAnElementsEndStaysPaused();
    void pauseWhileTheNextElementWaits();
    void unplayableElementEndsTheStory_data();
    void unplayableElementEndsTheStory();
    void addingKeepsTheStoryTime();
    void insertingKeepsTheShownElement();
    void deletingFollowsTheCurrentElement_data();
    void deletingFollowsTheCurrentElement();
    void reorderingShowsTheMovedElements();
    void outroRefusesEditsOfHighlights();
    void elementsWithSoundAreFound();
    void volumesFollowMuteAndSoundtrack();
    void soundtrackSynchronisesWhilePlaying();
    void soundtrackSynchronisationKeepsAPausedStory();
    void soundtrackRemovalEndsAtOnce();
    void soundtrackThatIsNoAudioIsGivenUp();
    void soundtrackFollowsSeeksAndStopsUnderTheOutro();
    void cutsLeaveNoGap();
    void soundtrackKeepsTimeOverALongStory();
    void soundtrackSoundsAsExported();
    void clipWithoutSoundCarriesTheSoundtrack();
    void soundtrackSoundsAsExportedOverAClipWithoutSound();
    void manyFilesOpenWithoutStallingTheWindow();
    void sensorDataFollowsTheElements();
    void editsWhileFilesOpen();
    void cutsTakePreparedDecoders();
    void jumpsOpenDecodersOnAWorker_data();
    void jumpsOpenDecodersOnAWorker();
    void callsRightAfterAJump_data();
    void callsRightAfterAJump();
    void jumpLoadsWhileAnotherFileLands();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A camera file of that length with sound and a seeded ride.
    QString CameraFile(const QString& name, int seconds, quint32 seed, int frameRate = 10, QSize size = {160, 90});
    // Waits until the files are open and, unless told otherwise, their sensor data read.
    StoryStreamer* Load(QVector<StoryHighlight*> highlights, const QString& music = QString(),
                        const QString& outro = QString(), bool untilSensorData = true);
    // The soundtrack's synchronisation begun by the last Load has ended, or ends in time.
    bool MusicSynchronised(int ms = 10000) { return !m_musicSynced->isEmpty() || m_musicSynced->wait(VarneskTest::ScaledMs(ms)); }
    // Waits until the player shows the picture of its last seek.
    static bool Shown(StoryStreamer* story, int ms = 10000);
    // The soundtrack frame last mixed in less the one of that sound's story time (looped),
    // in frames: 0 when the soundtrack lies at the story time to the frame.
    static qint64 MixedFrameError(StoryStreamer* story)
    {
        const SoundtrackMixer* mix = story->Soundtrack();
        const qint64 expected = Varnesk::SoundtrackMix::SoundtrackFrameAt(
            std::llround(mix->LastMixedStorySeconds() * SoundtrackMixer::KRate), mix->Frames());
        qint64 error = std::abs(mix->LastMixedFrame() - expected);
        // Either side of the soundtrack's loop point.
        return std::min(error, std::abs(mix->Frames() - error));
    }
    // How far the story time of the sound last mixed is ahead of the pictures, in seconds.
    static double MixLead(StoryStreamer* story)
    {
        return story->Soundtrack()->LastMixedStorySeconds() - story->CurrentTime();
    }
    // Movie files of picture and sound made by ffmpeg: 160x90 at 10 pictures per second, AAC
    // at 48000 Hz; audio is an lavfi source.
    static bool MakeClip(const QString& path, const QString& audio, double seconds);
    // The clip's own gain under a soundtrack, as the engine's volume (0 to 256).
    static int VolumeUnderSoundtrack() { return qRound(Varnesk::SoundtrackMix::StoryGains(true, false).clip * 256); }

    QTemporaryDir m_dir;
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    std::unique_ptr<StoryStreamer> m_story;
    std::unique_ptr<PlaybackDriver> m_driver;
    std::unique_ptr<QSignalSpy> m_musicSynced;
    QString m_a, m_b, m_c, m_silent, m_music, m_outro, m_noise, m_long;
};

QString TestStoryPlayer::CameraFile(const QString& name, int seconds, quint32 seed, int frameRate, QSize size)
{
    CameraMp4Fixture::Options options;
    options.seconds = seconds;
    options.seed = seed;
    options.frameRate = frameRate;
    options.videoWidth = size.width();
    options.videoHeight = size.height();
    options.previewTrack = false;
    QString error;
    if (!CameraMp4Fixture::Write(Path(name), options, nullptr, &error))
        qWarning() << "camera file" << name << error;
    return Path(name);
}

void TestStoryPlayer::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    m_a = CameraFile("a.mp4", 12, 7);
    m_b = CameraFile("b.mp4", 8, 11);
    m_c = CameraFile("c.mp4", 8, 13);
    m_long = CameraFile("long.mp4", 16, 17);
    for (const QString& path : {m_a, m_b, m_c, m_long})
        QVERIFY2(QFile::exists(path), qPrintable(path));
    m_silent = Path("silent.mp4");
    QVERIFY(VarneskTest::MakeMovie(m_silent, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10", "-t", "6", "-an",
                                              "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt",
                                              "yuv420p"}));
    // The outro stand-in: a short movie with picture and sound.
    m_outro = Path("outro.mp4");
    QVERIFY(VarneskTest::MakeMovie(m_outro, {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi", "-i",
                                             "sine=frequency=660:sample_rate=48000", "-t", "6", "-c:v", "libx264",
                                             "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    // The soundtrack: a tone with a click at each second.
    m_music = Path("music.mp3");
    QVERIFY(VarneskTest::MakeMovie(m_music, {"-f", "lavfi", "-i",
                                             "aevalsrc=0.2*sin(2*PI*330*t)+0.8*lt(mod(t\\,1)\\,0.01):s=44100",
                                             "-t", "70", "-c:a", "libmp3lame", "-b:a", "96k"}));
    m_noise = Path("noise.mp3");
    QFile noise(m_noise);
    QVERIFY(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(4096, 'x'));
    noise.close();
}

StoryStreamer* TestStoryPlayer::Load(QVector<StoryHighlight*> highlights, const QString& music, const QString& outro,
                                     bool untilSensorData)
{
    m_driver.reset();
    m_musicSynced.reset();
    m_story.reset(StoryStreamer::LoadStory(std::move(highlights), music, outro));
    // The wait cursor as the story's view shows it.
    Varnesk::MusicSyncCursor::Follow(m_story.get());
    // The soundtrack's synchronisation may end while the files open below.
    m_musicSynced = std::make_unique<QSignalSpy>(m_story.get(), &StoryStreamer::MusicSeekDone);
    m_driver = std::make_unique<PlaybackDriver>(m_story.get());
    // The files open on a worker; the cases below start from a story whose files are open.
    if (m_story->IsOpeningFiles()) {
        QSignalSpy opened(m_story.get(), &StoryStreamer::FilesOpened);
        if (!opened.wait(VarneskTest::ScaledMs(20000)))
            qWarning() << "the story's files did not open";
    }
    if (untilSensorData && !QTest::qWaitFor([this] { return !m_story->IsReadingSensorData(); },
                                            VarneskTest::ScaledMs(20000)))
        qWarning() << "the story's sensor data was not read";
    return m_story.get();
}

bool TestStoryPlayer::Shown(StoryStreamer* story, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < VarneskTest::ScaledMs(ms)) {
        QTest::qWait(10);
        if (story->Engine() && !story->SeekPending() && story->CurrentTime() >= 0)
            return true;
    }
    return false;
}

void TestStoryPlayer::elementsKeepTheirParts()
{
    using namespace KVSkinLib;
    const PositionedOverlays overlays{{OTSpeed, TopLeft, {}}};
    StoryHighlight highlight("a.mp4", 2.0, 5.0, false, overlays, HighlightType(3));
    QCOMPARE(highlight.GetType(), StoryPlayableElem::PETHighlight);
    QCOMPARE(highlight.GetStartOffsetSeconds(), 0.0);
    QCOMPARE(highlight.GetDurationSeconds(), 3.0);
    // No setter checks: an end before the start gives a negative duration.
    highlight.SetEndTimeSeconds(1.5);
    QCOMPARE(highlight.GetDurationSeconds(), -0.5);

    StoryOutroVideoElem outro("outro.mp4", 6.5);
    QCOMPARE(outro.GetType(), StoryPlayableElem::PETOutro);
    QVERIFY(outro.IsMuted());
    QCOMPARE(outro.GetStartTimeSeconds(), 0.0);
    QCOMPARE(outro.GetEndTimeSeconds(), 6.5);
    QCOMPARE(outro.GetStartOffsetSeconds(), 0.0);

    // The base part is taken over; the target keeps its overlays and highlight type.
    StoryHighlight other("b.mp4", 7.0, 9.0, true, {}, HTManual);
    other.SetStartOffsetSeconds(4.0);
    static_cast<StoryPlayableElem&>(highlight) = other;
    QCOMPARE(highlight.GetMoviePath(), QString("b.mp4"));
    QCOMPARE(highlight.GetStartTimeSeconds(), 7.0);
    QCOMPARE(highlight.GetEndTimeSeconds(), 9.0);
    QVERIFY(highlight.IsMuted());
    QCOMPARE(highlight.GetStartOffsetSeconds(), 4.0);
    QCOMPARE(highlight.GetOverlays(), overlays);
    QCOMPARE(int(highlight.GetHighlightType()), 3);
}

void TestStoryPlayer::overlayNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    const QStringList names{"None", "Speed", "G-Force", "Altitude", "HeartRate", "3D G-Force", "GPS Trace"};
    for (int i = 0; i < names.count(); ++i)
        QTest::addRow("%d", i) << i << names[i];
    QTest::newRow("group") << 7 << "Unknown";
    QTest::newRow("group background") << 8 << "Unknown";
    QTest::newRow("beyond") << 42 << "Unknown";
}

void TestStoryPlayer::overlayNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(StoryHighlight::GetOverlayName(KVSkinLib::OverlayType(type)), name);
}

void TestStoryPlayer::seekFollowsTheTimeline_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("element");    // -1: refused
    QTest::addColumn<double>("movieTime");

    QTest::newRow("third element's start") << 10.0 << 2 << 1.0;
    QTest::newRow("inside the second") << 9.5 << 1 << 7.5;
    QTest::newRow("on the first border") << 4.0 << 1 << 2.0;
    QTest::newRow("story end") << 15.0 << 2 << 6.0;
    QTest::newRow("end within a millisecond") << 15.0005 << 2 << 6.0;
    QTest::newRow("beyond the end") << 15.01 << -1 << 0.0;
    QTest::newRow("before the start") << -0.01 << -1 << 0.0;
}

void TestStoryPlayer::seekFollowsTheTimeline()
{
    QFETCH(double, target);
    QFETCH(int, element);
    QFETCH(double, movieTime);
    // Highlights of 4, 6 and 5 seconds.
    StoryStreamer* story = Load({new StoryHighlight(m_a, 3.0, 7.0), new StoryHighlight(m_a, 2.0, 8.0),
                                 new StoryHighlight(m_b, 1.0, 6.0)});
    QCOMPARE(story->GetPlayableItemsCount(), 3);
    QCOMPARE(story->GetPlayableItemOffset(0), 0.0);
    QCOMPARE(story->GetPlayableItemOffset(1), 4.0);
    QCOMPARE(story->GetPlayableItemOffset(2), 10.0);
    QCOMPARE(story->Duration(), 15.0);
    QCOMPARE(story->EndTime(), 15.0);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QCOMPARE(story->CurrentTime(), -1.0);

    m_log.Clear();
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    story->Seek(target);
    if (element < 0) {
        QVERIFY(m_log.Contains(QString("Cannot seek out of story bounds. Seek requested %1s, duration 15s.")
                                   .arg(target, 0, 'g', 6)));
        QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
        QVERIFY(!story->IsRunning());
        return;
    }
    QVERIFY(!m_log.Contains("Cannot seek out of story bounds"));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), element);
    // Another element is loaded once its decoders are open.
    QVERIFY(story->Engine() || loaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), element);
    QVERIFY(Near(story->Engine()->PositionTime(), movieTime, 1e-9));
    if (target < 15.0) {
        QVERIFY(Shown(story));
        QVERIFY2(Near(story->CurrentTime(), target, 0.11), qPrintable(QString::number(story->CurrentTime())));
        QVERIFY(story->Paused());
    }
}

void TestStoryPlayer::elementsOfOneFileShareOneReader()
{
    Load({new StoryHighlight(m_a, 0.0, 1.0)});
    m_driver.reset();
    m_story.reset();
    QVector<StoryHighlight*> many;
    for (int i = 0; i < 8; ++i)
        many.append(new StoryHighlight(m_a, i, i + 1.0));
    many.append(new StoryHighlight(m_b, 0.0, 1.0));
    StoryStreamer* story = Load(many);
    QCOMPARE(story->GetMovieReadersCount(), 2);
    // Eight elements of one file open it once, and the second file once: its reader's is all
    // that stays once the camera-file layer has let go of the files its sensor-data reads
    // (this story's and the one before) opened.
    QTRY_COMPARE_WITH_TIMEOUT(DescriptorsOn(m_a), 1, VarneskTest::ScaledMs(Varnesk::VideoFilesManager::KIdleCloseMs * 5));
    QTRY_COMPARE_WITH_TIMEOUT(DescriptorsOn(m_b), 1, VarneskTest::ScaledMs(Varnesk::VideoFilesManager::KIdleCloseMs * 5));

    // Switching elements does not open the file again (the first run has opened the sound
    // output, which each engine's run makes anew).
    story->SeekToPlayableItem(3);
    QVERIFY(Shown(story));
    const int running = OpenDescriptors();
    story->SeekToPlayableItem(5);
    QVERIFY(Shown(story));
    story->SeekToPlayableItem(8);
    QVERIFY(Shown(story));
    story->SeekToPlayableItem(1);
    QVERIFY(Shown(story));
    QCOMPARE(OpenDescriptors(), running);

    // Deleting some elements of a file keeps its reader; the last one closes it.
    story->DeleteStoryPlayableElems({7, 2});
    QCOMPARE(story->GetMovieReadersCount(), 2);
    story->DeleteStoryPlayableElems({6});
    QCOMPARE(story->GetMovieReadersCount(), 1);
    QCOMPARE(story->GetPlayableItemsCount(), 6);
}

void TestStoryPlayer::outroClosesTheStory_data()
{
    QTest::addColumn<bool>("validOutro");
    QTest::newRow("outro") << true;
    QTest::newRow("outro that is no movie") << false;
}

void TestStoryPlayer::outroClosesTheStory()
{
    QFETCH(bool, validOutro);
    const QString outro = validOutro ? m_outro : m_noise;
    m_log.Clear();
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0), new StoryHighlight(m_b, 2.0, 5.0)}, QString(), outro);
    if (!validOutro) {
        QVERIFY(m_log.Contains(QString("Invalid outro movie reader created for file %1. Continue without outro.").arg(outro)));
        QCOMPARE(story->GetPlayableItemsCount(), 2);
        QCOMPARE(story->Duration(), 5.0);
        QCOMPARE(story->GetMovieReadersCount(), 2);
        return;
    }
    QCOMPARE(story->GetPlayableItemsCount(), 3);
    const StoryPlayableElem* last = story->GetPlayableItem(2);
    QCOMPARE(last->GetType(), StoryPlayableElem::PETOutro);
    QCOMPARE(last->GetStartOffsetSeconds(), 5.0);
    QVERIFY(Near(last->GetDurationSeconds(), 6.0, 0.1));
    QCOMPARE(story->Duration(), 5.0 + last->GetDurationSeconds());
    story->SeekToPlayableItem(2);
    QVERIFY(Shown(story));
    QVERIFY(story->GetActionDataManager() == nullptr);
    QCOMPARE(int(story->GetHighlightType()), 0);
    QCOMPARE(story->Engine()->Volume(), 0);

    // A story of the outro alone plays it muted and without the soundtrack.
    story = Load({}, m_music, m_outro);
    QCOMPARE(story->GetPlayableItemsCount(), 1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    story->Play();
    QVERIFY(story->IsRunning());
    QCOMPARE(story->Engine()->Volume(), 0);
    QTRY_VERIFY(story->CurrentTime() > 0.5);
    QVERIFY(story->Soundtrack()->HasPcm());
    QCOMPARE(story->Soundtrack()->Gain(), 0.0);
}

void TestStoryPlayer::endsOnceAndRestsOnTheFirstPicture()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 1.8), new StoryHighlight(m_b, 3.0, 3.8),
                                 new StoryHighlight(m_a, 5.0, 5.8)});
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    story->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(10000)));
    // The first element comes back once its decoders are open.
    QTRY_COMPARE(loaded.count(), 3);
    QTRY_VERIFY(!story->SeekPending());
    // At rest on the first picture: the end was told once.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toInt(), 1);
    QCOMPARE(loaded.at(1).at(0).toInt(), 2);
    QCOMPARE(loaded.at(2).at(0).toInt(), 0);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QVERIFY(story->Paused());
    QVERIFY(story->IsRunning());
    QTRY_VERIFY(!story->SeekPending() && story->CurrentTime() >= 0);
    QVERIFY(story->CurrentTime() < 0.05);
    // The story time of the pictures shown rose through all three elements.
    double highest = 0;
    for (const PlaybackDriver::Shown& shown : qAsConst(m_driver->shown))
        highest = std::max(highest, shown.pts);
    QVERIFY2(highest > 2.2, qPrintable(QString::number(highest)));
}

void TestStoryPlayer::playRestartsAtTheFirstElement()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0), new StoryHighlight(m_b, 1.0, 3.0),
                                 new StoryHighlight(m_c, 1.0, 3.0)});
    story->SeekToPlayableItem(2);
    QVERIFY(Shown(story));
    story->Engine()->Stop(false);
    QVERIFY(!story->IsRunning());
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    story->Play();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QVERIFY(story->IsRunning() && !story->Paused());
    QTRY_VERIFY(story->CurrentTime() > 0.2);
    QVERIFY(story->CurrentTime() < 2.0);
    // Play while running changes nothing.
    story->Play();
    QCOMPARE(loaded.count(), 1);
}

void TestStoryPlayer::stopWhileTheThirdElementPlays()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 1.5), new StoryHighlight(m_b, 1.0, 1.5),
                                 new StoryHighlight(m_c, 1.0, 4.0)},
                                m_music);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    story->Play();
    QTRY_VERIFY_WITH_TIMEOUT(story->GetCurrentPlayableItemIndex() == 2 && story->CurrentTime() > 1.2, VarneskTest::ScaledMs(10000));
    story->Stop();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(3000)));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QTRY_VERIFY(story->Paused() && story->IsRunning());
    QTRY_VERIFY(!story->SeekPending() && Near(story->CurrentTime(), 0.0));
    QCOMPARE(stopped.count(), 1);
}

void TestStoryPlayer::pauseAtAnElementsEndStaysPaused()
{
    // An element's end can be on its way to the player when the user pauses: the story then
    // stays paused, at the next element's first picture, its soundtrack held.
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_b, 1.0, 2.0),
                                 new StoryHighlight(m_c, 1.0, 2.0)},
                                m_music);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    story->Play();
    QTRY_VERIFY_WITH_TIMEOUT(story->CurrentTime() > 0.3, VarneskTest::ScaledMs(10000));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    story->Pause();
    QVERIFY(story->Paused());
    // The first element's end, arriving after the pause.
    story->OnMovieStopped(MovieStreamerBase::SREndOfStream);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    // Played on instead, it would reach the story's end within the wait and rest paused at 0.
    QTRY_VERIFY(!story->SeekPending() && story->Paused() && story->IsRunning());
    QVERIFY2(Near(story->CurrentTime(), 1.0), qPrintable(QString::number(story->CurrentTime())));
    // Resumed, it plays on from there, the soundtrack with it.
    story->Pause();
    QTRY_VERIFY_WITH_TIMEOUT(!story->Paused() && story->CurrentTime() > 1.2, VarneskTest::ScaledMs(10000));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() > 1.2);
    QCOMPARE(MixedFrameError(story), 0);
}

void TestStoryPlayer::pauseWhileTheNextElementWaits()
{
    // The next element's file is not open yet when the one before it ends: the story runs on,
    // waiting for it. A play there does not start the story over, a pause holds it (the
    // element comes up paused at its first picture, the soundtrack held) and a second pause
    // resumes it.
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 1.6), new StoryHighlight(m_b, 1.0, 2.0)}, m_music);
    QVERIFY(MusicSynchronised());
    // The second element now comes from a file the workers cannot open until released.
    const QString other = Path("waiting.mp4");
    QVERIFY(QFile::exists(other) || QFile::link(m_b, other));
    QThreadPool* pool = Varnesk::StoryReaderOpener::Pool();
    QVERIFY(pool->waitForDone(VarneskTest::ScaledMs(10000)));
    QSemaphore held;
    const int workers = pool->maxThreadCount();
    const auto releaseWorkers = qScopeGuard([&] { held.release(workers); });
    for (int i = 0; i < workers; ++i)
        pool->start([&held] { held.acquire(); });
    story->UpdateStoryHighlight(1, StoryHighlight(other, 1.0, 2.0));
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);

    story->Play();
    QTRY_VERIFY_WITH_TIMEOUT(story->GetCurrentPlayableItemIndex() == -1, VarneskTest::ScaledMs(10000));
    QVERIFY(story->IsRunning());
    QVERIFY(!story->Paused());
    story->Play();
    story->Pause();
    QVERIFY(story->Paused());
    QVERIFY(story->IsRunning());

    held.release(workers);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), VarneskTest::ScaledMs(10000));
    QCOMPARE(loaded.last().at(0).toInt(), 1);
    QVERIFY(Shown(story));
    QVERIFY(story->Paused() && story->IsRunning());
    QVERIFY2(Near(story->CurrentTime(), 0.6), qPrintable(QString::number(story->CurrentTime())));

    story->Pause();
    QTRY_VERIFY_WITH_TIMEOUT(!story->Paused() && story->CurrentTime() > 0.8, VarneskTest::ScaledMs(10000));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() > 0.8);
    QCOMPARE(MixedFrameError(story), 0);
    QVERIFY(pool->waitForDone(VarneskTest::ScaledMs(10000)));
}

void TestStoryPlayer::unplayableElementEndsTheStory_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("missing file") << "missing.mp4";
    QTest::newRow("not a movie") << "noise.mp3";
}

void TestStoryPlayer::unplayableElementEndsTheStory()
{
    QFETCH(QString, second);
    m_log.Clear();
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 1.8), new StoryHighlight(Path(second), 0.0, 1.0),
                                 new StoryHighlight(m_b, 1.0, 1.8)},
                                m_music);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    story->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(m_log.Contains(QString("StoryStreamer::LoadPlayableItem: invalid movie reader for %1").arg(Path(second))));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QTRY_VERIFY(story->Paused());
    QTRY_VERIFY(!story->SeekPending() && Near(story->CurrentTime(), 0.0));
    QCOMPARE(stopped.count(), 1);

    // Jumping to it leaves no element loaded and nothing valid to play.
    story->SeekToPlayableItem(1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), -1);
    QVERIFY(!story->IsValid());
    QCOMPARE(story->GetVideoFPS(), 60.0);
    QVERIFY(story->SeekPending());
    QVERIFY(m_log.Contains("NULL != _movieStreamerPvt"));
}

void TestStoryPlayer::addingKeepsTheStoryTime()
{
    // [A 5 s, outro 6 s], shown at 7.0: two seconds into the outro.
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 6.0)}, m_music, m_outro);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    const double outro = story->GetPlayableItem(1)->GetDurationSeconds();
    story->Seek(7.0);
    QVERIFY(Shown(story));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);

    story->AddStoryHighlights({new StoryHighlight(m_b, 1.0, 4.0), new StoryHighlight(m_c, 2.0, 6.0)});
    // The time now falls in the first added element, shown once its file is open.
    QSignalSpy opened(story, &StoryStreamer::FilesOpened);
    QVERIFY(opened.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(story->GetPlayableItemsCount(), 4);
    const QVector<double> offsets{0.0, 5.0, 8.0, 12.0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(story->GetPlayableItemOffset(i), offsets[i]);
    QCOMPARE(story->GetPlayableItem(3)->GetType(), StoryPlayableElem::PETOutro);
    QVERIFY(Near(story->Duration(), 12.0 + outro, 1e-9));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QVERIFY(Shown(story));
    QVERIFY(Near(story->Engine()->PositionTime(), 3.0, 0.11));
    QVERIFY(story->Paused());
    QVERIFY(Near(story->CurrentTime(), 7.0, 0.11));
    // The soundtrack under the element shown is placed at its new place in the story.
    QCOMPARE(story->Soundtrack()->Shift(), story->GetPlayableItemOffset(1) - 1.0);
}

// Elements that join at their own places (items of the story that came back from a disk):
// the element shown stays loaded and shown, at its new place, and the timeline grows around
// it; the new elements' files are opened as the story's are.
void TestStoryPlayer::insertingKeepsTheShownElement()
{
    // [A 2 s, C 3 s, outro], shown at 2.5: half a second into C.
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0), new StoryHighlight(m_c, 1.0, 4.0)}, QString(), m_outro);
    QCOMPARE(story->GetPlayableItemsCount(), 3);
    story->Seek(2.5);
    QVERIFY(Shown(story));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    const Varnesk::MovieStreamerPrivate* engine = story->Engine();
    const double outro = story->GetPlayableItem(2)->GetDurationSeconds();

    // B (4 s) first, the long file's 1 s between A and C, and A again past the highlights
    // (before the outro): [B, A, long, C, A, outro].
    QSignalSpy opened(story, &StoryStreamer::FilesOpened);
    story->InsertStoryHighlights({{0, new StoryHighlight(m_b, 2.0, 6.0)},
                                  {2, new StoryHighlight(m_long, 3.0, 4.0)},
                                  {9, new StoryHighlight(m_a, 5.0, 6.0)}});
    const QStringList paths{m_b, m_a, m_long, m_c, m_a, m_outro};
    QCOMPARE(story->GetPlayableItemsCount(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(story->GetPlayableItem(i)->GetMoviePath(), paths[i]);
    QCOMPARE(story->GetPlayableItem(5)->GetType(), StoryPlayableElem::PETOutro);
    const QVector<double> offsets{0.0, 4.0, 6.0, 7.0, 10.0, 11.0};
    for (int i = 0; i < offsets.size(); ++i)
        QVERIFY2(Near(story->GetPlayableItemOffset(i), offsets[i], 1e-9), qPrintable(QString::number(i)));
    QVERIFY(Near(story->Duration(), 11.0 + outro, 1e-9));
    // C is still the one shown, by the same engine, half a second in: 7.5 on the new timeline.
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 3);
    QCOMPARE(story->Engine(), engine);
    QVERIFY2(Near(story->CurrentTime(), 7.5, 0.11), qPrintable(QString::number(story->CurrentTime())));
    QVERIFY(opened.wait(VarneskTest::ScaledMs(20000)));
    QCOMPARE(story->GetMovieReadersCount(), 5);
}

void TestStoryPlayer::deletingFollowsTheCurrentElement_data()
{
    QTest::addColumn<QVector<int>>("positions");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("currentPath");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("around the current") << QVector<int>{3, 1} << 1 << "c" << false;
    QTest::newRow("the current one") << QVector<int>{2, 1} << 1 << "d" << true;
}

void TestStoryPlayer::deletingFollowsTheCurrentElement()
{
    QFETCH(QVector<int>, positions);
    QFETCH(int, current);
    QFETCH(QString, currentPath);
    QFETCH(bool, reloaded);
    const QString d = CameraFile("d.mp4", 6, 19);
    const QHash<QString, QString> paths{{"c", m_c}, {"d", d}};
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_b, 1.0, 2.0),
                                 new StoryHighlight(m_c, 1.0, 2.0), new StoryHighlight(d, 1.0, 2.0)},
                                QString(), m_outro);
    story->SeekToPlayableItem(2);
    QVERIFY(Shown(story));
    story->Pause();
    // Watched by a guard: a new engine may take the old one's address.
    const QPointer<Varnesk::MovieStreamerPrivate> engine = story->Engine();
    story->DeleteStoryPlayableElems(positions);
    QCOMPARE(story->GetPlayableItemsCount(), 3);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), current);
    QCOMPARE(story->GetPlayableItem(current)->GetMoviePath(), paths.value(currentPath));
    QCOMPARE(engine.isNull(), reloaded);
    QCOMPARE(story->GetPlayableItemOffset(2), 2.0);
    QCOMPARE(story->GetMovieReadersCount(), 3);
    if (reloaded) {
        QVERIFY(Shown(story));
        QVERIFY(story->Paused());
        QVERIFY(Near(story->CurrentTime(), 1.0, 0.11));
    }
    // Deleting the outro takes no statistics entry and closes its file.
    story->DeleteStoryPlayableElems({2});
    QCOMPARE(story->GetPlayableItemsCount(), 2);
    QCOMPARE(story->GetMovieReadersCount(), 2);
}

void TestStoryPlayer::reorderingShowsTheMovedElements()
{
    QVector<StoryHighlight*> highlights;
    for (int i = 0; i < 5; ++i)
        highlights.append(new StoryHighlight(m_long, 2.0 * i, 2.0 * i + 1.0));
    StoryStreamer* story = Load(highlights);
    story->ReorderHighlights({3, 1}, 1);
    QVector<double> starts;
    for (int i = 0; i < story->GetPlayableItemsCount(); ++i)
        starts.append(story->GetPlayableItem(i)->GetStartTimeSeconds());
    // [A, B, C, D, E] becomes [A, B, D, C, E]; B shows from its start.
    QCOMPARE(starts, (QVector<double>{0.0, 2.0, 6.0, 4.0, 8.0}));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QVERIFY(Shown(story));
    QVERIFY(Near(story->CurrentTime(), 1.0, 0.11));

    // Positions in rising order are out of order: each says so.
    m_log.Clear();
    story->ReorderHighlights({0, 4}, 0);
    QVERIFY(m_log.Contains("lastIdx == -1 || lastIdx > idx"));
    QCOMPARE(story->GetPlayableItemsCount(), 5);
}

void TestStoryPlayer::outroRefusesEditsOfHighlights()
{
    using namespace KVSkinLib;
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0)}, QString(), m_outro);
    const double duration = story->Duration();
    m_log.Clear();
    story->UpdateStoryHighlight(1, StoryHighlight(m_a, 0.0, 1.0));
    QVERIFY(m_log.Contains("_playableItems[position]->GetType() == StoryPlayableElem::PETHighlight"));
    QCOMPARE(story->Duration(), duration);

    m_log.Clear();
    QVERIFY(!story->SetHighlightOverlays(1, {}));
    QVERIFY(!m_log.Contains("Assertion"));
    QVERIFY(!story->SetHighlightOverlays(1, {{OTSpeed, TopLeft, {}}}));
    QVERIFY(m_log.Contains("(StoryPlayableElem::PETHighlight == _playableItems[index]->GetType()) || (overlays.isEmpty())"));
    QVERIFY(story->GetHighlightOverlays(1).isEmpty());
    m_log.Clear();
    QVERIFY(story->GetHighlightOverlays(5).isEmpty());
    QVERIFY(m_log.Contains("Assertion 'false'"));
    story->MuteHighlight(1, false);
    QVERIFY(story->GetPlayableItem(1)->IsMuted());

    // The current highlight's overlays are announced; the player's statistics follow them.
    QVERIFY(story->SetHighlightOverlays(0, {{OTSpeed, TopLeft, {}}}));
    QVERIFY(story->CurrentCamDataStats().MaxSpeed > 0);

    // Updating the current highlight reloads it, paused at its new start.
    story->UpdateStoryHighlight(0, StoryHighlight(m_a, 4.0, 6.0, true));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QVERIFY(Shown(story));
    QVERIFY(story->Paused());
    QVERIFY(Near(story->Engine()->CurrentTime(), 4.0, 0.11));
    QCOMPARE(story->GetHighlightOverlays(0).count(), 1);
}

void TestStoryPlayer::elementsWithSoundAreFound()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_silent, 1.0, 2.0),
                                 new StoryHighlight(m_b, 1.0, 2.0)},
                                QString(), m_outro);
    QCOMPARE(story->FilterElementsWithAudio({3, 2, 1, 0}), (QList<int>{3, 2, 0}));
    QCOMPARE(story->FilterElementsWithAudio({1}), QList<int>());
}

void TestStoryPlayer::volumesFollowMuteAndSoundtrack()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_b, 1.0, 2.0, true)});
    QCOMPARE(story->Engine()->Volume(), 256);
    story->MuteHighlight(0, true);
    QCOMPARE(story->Engine()->Volume(), 0);
    story->MuteHighlight(0, false);
    // Another element's flag changes no volume until it is loaded.
    story->MuteHighlight(1, false);
    QCOMPARE(story->Engine()->Volume(), 256);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    story->SetBackgroundMusic(m_music);
    QCOMPARE(story->Engine()->Volume(), VolumeUnderSoundtrack());
    QVERIFY(done.wait(VarneskTest::ScaledMs(3000)));
    story->MuteHighlight(0, true);
    QCOMPARE(story->Engine()->Volume(), 0);
}

void TestStoryPlayer::soundtrackSynchronisesWhilePlaying()
{
    StoryStreamer* story = Load({new StoryHighlight(m_long, 0.0, 15.0)});
    story->Seek(12.4);
    QVERIFY(Shown(story));
    story->Pause();
    QVERIFY(story->IsRunning() && !story->Paused());
    QTRY_VERIFY(story->CurrentTime() >= 12.5);

    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QSignalSpy paused(story, &StoryStreamer::MoviePaused);
    story->SetBackgroundMusic(m_music);
    const double held = story->CurrentTime();
    QVERIFY(story->Paused());
    QCOMPARE(paused.count(), 1);
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    QCOMPARE(story->Engine()->Volume(), VolumeUnderSoundtrack());
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!story->Paused());
    QVERIFY(story->Soundtrack()->HasPcm());
    QCOMPARE(story->Soundtrack()->Gain(), Varnesk::SoundtrackMix::StoryGains(true, false).soundtrack);
    // The story goes on from where it was held, the soundtrack under it at its story time.
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() > held);
    QCOMPARE(MixedFrameError(story), 0);
    QVERIFY2(story->Soundtrack()->LastMixedStorySeconds() < held + 1.0,
             qPrintable(QString("%1 %2").arg(story->Soundtrack()->LastMixedStorySeconds()).arg(held)));
}

void TestStoryPlayer::soundtrackSynchronisationKeepsAPausedStory()
{
    StoryStreamer* story = Load({new StoryHighlight(m_long, 0.0, 15.0)});
    story->Seek(6.0);
    QVERIFY(Shown(story));
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    story->SetBackgroundMusic(m_music);
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(story->Paused());
    QVERIFY(story->Soundtrack()->HasPcm());
    QVERIFY(!QGuiApplication::overrideCursor());

    // A second request while one runs pushes no second cursor and ends once.
    done.clear();
    story->SetBackgroundMusic(m_music);
    story->SetBackgroundMusic(m_music);
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(done.count(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());
    // A further request ends once more: the reads of the earlier ones, if late, are dropped.
    story->SetBackgroundMusic(m_music);
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(done.count(), 2);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestStoryPlayer::soundtrackRemovalEndsAtOnce()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0)}, m_music);
    // Set anew: its file is being read, its synchronisation runs (the load's may have ended).
    story->SetBackgroundMusic(m_music);
    QVERIFY(QGuiApplication::overrideCursor());
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    story->SetBackgroundMusic(QString());
    QCOMPARE(done.count(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(story->BackgroundMusic().isEmpty());
    QVERIFY(!story->Soundtrack()->HasPcm());
    // The reads of the earlier requests are dropped: a request made now ends first and alone.
    story->SetBackgroundMusic(m_music);
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(done.count(), 2);
    QVERIFY(!QGuiApplication::overrideCursor());

    // Without an element engine the synchronisation cannot start, but says it ended.
    m_log.Clear();
    story = Load({new StoryHighlight(Path("missing.mp4"), 0.0, 1.0)});
    QSignalSpy none(story, &StoryStreamer::MusicSeekDone);
    story->SetBackgroundMusic(m_music);
    QCOMPARE(none.count(), 1);
    QVERIFY(m_log.Contains("StoryStreamer::SyncMusicToVideo not proceeded"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestStoryPlayer::soundtrackThatIsNoAudioIsGivenUp()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 3.0)});
    story->Seek(1.0);
    QVERIFY(Shown(story));
    m_log.Clear();
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    story->SetBackgroundMusic(m_noise);
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(m_log.Contains("StoryStreamer: could not load soundtrack: "));
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(story->BackgroundMusic(), m_noise);
    QVERIFY(!story->Soundtrack()->HasPcm());
}

void TestStoryPlayer::soundtrackFollowsSeeksAndStopsUnderTheOutro()
{
    StoryStreamer* story = Load({new StoryHighlight(m_long, 0.0, 5.0)}, m_music, m_outro);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised());
    story->Seek(3.2567);
    QVERIFY(Shown(story));
    story->Pause();
    QVERIFY(!story->Paused());
    // The first sound mixed after the seek lies at its story time.
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() >= 3.2567);
    QCOMPARE(MixedFrameError(story), 0);
    QVERIFY(story->Soundtrack()->Gain() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(story->GetCurrentPlayableItemIndex() == 1, VarneskTest::ScaledMs(5000));
    QCOMPARE(story->Soundtrack()->Gain(), 0.0);
    QCOMPARE(story->Engine()->Volume(), 0);
    // Pausing and resuming under the outro leaves the soundtrack silent.
    story->Pause();
    story->Pause();
    QCOMPARE(story->Soundtrack()->Gain(), 0.0);
}

// A story of six elements from three files (two consecutive elements of one file, then the
// outro) at 30 pictures per second: at every cut the first picture of the next element comes
// at its start, without a hole longer than a few picture intervals.
void TestStoryPlayer::cutsLeaveNoGap()
{
    const QString x = CameraFile("x30.mp4", 8, 23, 30, {640, 360});
    const QString y = CameraFile("y30.mp4", 8, 29, 30, {640, 360});
    const QString z = CameraFile("z30.mp4", 8, 31, 30, {640, 360});
    StoryStreamer* story = Load({new StoryHighlight(x, 1.0, 3.0), new StoryHighlight(y, 2.0, 4.0),
                                 new StoryHighlight(y, 5.0, 7.0), new StoryHighlight(z, 1.0, 3.0),
                                 new StoryHighlight(x, 4.0, 6.0)},
                                QString(), m_outro);
    QCOMPARE(story->GetPlayableItemsCount(), 6);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    QVector<int> indexOfPicture;
    QVector<qint64> wallOfPicture;
    QElapsedTimer wall;
    m_driver->onShown = [&](double) {
        indexOfPicture.append(story->GetCurrentPlayableItemIndex());
        wallOfPicture.append(wall.elapsed());
    };
    // What the null sink plays, recorded from its monitor.
    const QString recordingPath = Path("cuts.raw");
    QProcess recorder;
    recorder.setProcessEnvironment(m_sink->Environment());
    recorder.setStandardOutputFile(recordingPath);
    wall.start();
    recorder.start("parec", {"-d", m_sink->MonitorSource(), "--raw", "--rate=48000", "--channels=1",
                             "--format=s16le", "--latency-msec=10"});
    QVERIFY(recorder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordingPath).size() > 0, VarneskTest::ScaledMs(10000));
    story->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(30000)));
    const qint64 recordingEnd = wall.elapsed();
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(VarneskTest::ScaledMs(5000)));
    QFile recordingFile(recordingPath);
    QVERIFY(recordingFile.open(QIODevice::ReadOnly));
    const QByteArray recording = recordingFile.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(recording.constData());
    const int sampleCount = recording.size() / 2;
    // The longest silence (no sample above a small level) within 400 ms either side of a
    // wall time, in milliseconds; the recording's last sample is the one played at its end.
    const auto silenceAround = [&](qint64 wallMs) {
        const qint64 centre = sampleCount - (recordingEnd - wallMs) * 48;
        int longest = 0, run = 0;
        for (qint64 k = std::max<qint64>(0, centre - 400 * 48); k < std::min<qint64>(sampleCount, centre + 400 * 48); ++k) {
            run = std::abs(int(samples[k])) < 300 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest / 48.0;
    };
    const QVector<PlaybackDriver::Shown> shown = m_driver->shown;
    QCOMPARE(indexOfPicture.count(), shown.count());
    const double frame = 1.0 / 30;
    QStringList report;
    QVector<double> gaps;
    for (int i = 0; i + 1 < 6; ++i) {
        int last = -1, first = -1;
        for (int k = 0; k < shown.count(); ++k) {
            if (indexOfPicture[k] == i)
                last = k;
            if (indexOfPicture[k] == i + 1 && first < 0 && last >= 0)
                first = k;
        }
        QVERIFY2(last >= 0 && first > last, qPrintable(QString("boundary %1").arg(i)));
        const double offset = story->GetPlayableItemOffset(i + 1);
        // The first picture is the next element's first, and the last the element's last.
        QVERIFY2(Near(shown[first].pts, offset, frame + 0.001),
                 qPrintable(QString("boundary %1: first at %2, offset %3").arg(i).arg(shown[first].pts).arg(offset)));
        QVERIFY2(offset - shown[last].pts < 2 * frame + 0.001,
                 qPrintable(QString("boundary %1: last at %2").arg(i).arg(shown[last].pts)));
        const double gap = (shown[first].wallMs - shown[last].wallMs) / 1000.0 - frame;
        gaps.append(gap);
        report << QString("%1:%2ms(silence %3ms)").arg(i).arg(gap * 1000, 0, 'f', 0)
                      .arg(silenceAround(wallOfPicture[first]), 0, 'f', 0);
    }
    qInfo() << "cut gaps beyond one picture interval:" << report.join(' ') << "median"
            << Median(gaps) * 1000 << "ms worst" << *std::max_element(gaps.begin(), gaps.end()) * 1000 << "ms";
    QVERIFY2(*std::max_element(gaps.begin(), gaps.end()) < 1.0, qPrintable(report.join(' ')));
}

// A 60 s story of twelve 5 s clips with a pause, a resume and a seek: the soundtrack mixed
// under the clips' sound lies at the story time of that sound to the frame, looked at every
// 100 ms and at the first picture after every cut; and that sound is the sound of the
// pictures shown (its story time a little ahead of theirs, by what the output holds).
void TestStoryPlayer::soundtrackKeepsTimeOverALongStory()
{
    const QStringList files{m_long, m_a, m_b, m_c};
    QVector<StoryHighlight*> clips;
    for (int i = 0; i < 12; ++i)
        clips.append(new StoryHighlight(files[i % files.count()], 1.0, 6.0));
    StoryStreamer* story = Load(clips, m_music);
    QCOMPARE(story->Duration(), 60.0);
    QSignalSpy done(story, &StoryStreamer::MusicSeekDone);
    QVERIFY(MusicSynchronised(VarneskTest::ScaledMs(20000)));
    QVERIFY(story->Soundtrack()->HasPcm());

    // The lead of the mixed sound per phase (from the start to the pause, from the resume to
    // the seek, after the seek), sampled from 500 ms after each event; the frame errors of all.
    QVector<double> leads[3];
    QVector<qint64> frameErrors;
    int phase = 0;
    QElapsedTimer sinceEvent;
    bool cutPending = false;
    int cuts = 0;
    connect(story, &StoryStreamer::HighlightLoaded, this, [&] { cutPending = true; });
    m_driver->onShown = [&](double t) {
        if (t < 0 || story->Paused() || !cutPending)
            return;
        cutPending = false;
        ++cuts;
        frameErrors.append(MixedFrameError(story));
    };
    QTimer sampler;
    sampler.setInterval(100);
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (story->Soundtrack()->LastMixedFrame() < 0)
            return;
        frameErrors.append(MixedFrameError(story));
        if (sinceEvent.elapsed() >= 500 && story->IsRunning() && !story->Paused() && story->CurrentTime() >= 0)
            leads[phase].append(MixLead(story));
    });
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    sinceEvent.start();
    sampler.start();
    story->Play();
    QTRY_VERIFY_WITH_TIMEOUT(story->CurrentTime() >= 17.0, VarneskTest::ScaledMs(30000));
    story->Pause();
    QTest::qWait(1500);
    phase = 1;
    story->Pause();
    sinceEvent.restart();
    QTRY_VERIFY_WITH_TIMEOUT(story->CurrentTime() >= 28.0, VarneskTest::ScaledMs(30000));
    phase = 2;
    story->Seek(41.5);
    sinceEvent.restart();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(40000)));
    sampler.stop();
    QVERIFY(cuts >= 6);
    QStringList medians;
    for (const QVector<double>& samples : leads) {
        QVERIFY(samples.count() > 20);
        medians << QString::number(Median(samples) * 1000, 'f', 0);
    }
    const qint64 worstFrameError = *std::max_element(frameErrors.begin(), frameErrors.end());
    qInfo() << "mixed sound ahead of the pictures, medians" << medians.join(" / ")
            << "ms (start, resume, seek); soundtrack frame errors over" << frameErrors.count() << "looks: worst"
            << worstFrameError;
    QCOMPARE(worstFrameError, 0);
    // A soundtrack placed for another clip or another time is seconds off; the output holds
    // a few tenths of a second at most.
    for (const QVector<double>& samples : leads)
        QVERIFY2(std::abs(Median(samples)) < 0.5, qPrintable(medians.join(" / ")));
}

// A 10 s story of two clips with a 440 Hz tone (off for the first 100 ms of each of their
// seconds) under a 3.7 s soundtrack of 660 Hz (off from 0.5 s to 0.6 s, looped), played into
// the null sink and exported: both tones are heard, each at the level of the exported movie,
// and the soundtrack's gaps fall where the export has them on the clips' time.
void TestStoryPlayer::soundtrackSoundsAsExported()
{
    QStringList clips;
    for (const char* name : {"tone1.mp4", "tone2.mp4"}) {
        clips << Path(name);
        QVERIFY(VarneskTest::MakeMovie(
            clips.last(), {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*440*t)*gte(mod(t\\,1)\\,0.1)|0.5*sin(2*PI*440*t)*gte(mod(t\\,1)\\,0.1):s=48000",
                           "-t", "5", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p",
                           "-c:a", "aac", "-b:a", "192k"}));
    }
    const QString music = Path("tone660.wav");
    QVERIFY(VarneskTest::MakeMovie(
        music, {"-f", "lavfi", "-i",
                "aevalsrc=0.5*sin(2*PI*660*t)*(1-between(t\\,0.5\\,0.6)):s=44100:c=stereo", "-t", "3.7"}));
    const QString exported = Path("tone-story.mp4");
    QList<Varnesk::HlTranscodeAnalysisData> pieces;
    for (const QString& clip : clips) {
        Varnesk::HlTranscodeAnalysisData piece;
        piece.outputPath = clip;
        pieces << piece;
    }
    const Varnesk::ExportControl control(nullptr);
    QVERIFY(Varnesk::VideoUtils::ConcatHighlights(pieces, QFile::encodeName(exported).constData(), music, false,
                                                  &control, 0));

    StoryStreamer* story = Load({new StoryHighlight(clips[0], 0.0, 5.0), new StoryHighlight(clips[1], 0.0, 5.0)}, music);
    QVERIFY(MusicSynchronised(VarneskTest::ScaledMs(10000)));
    QVERIFY(story->Soundtrack()->HasPcm());
    const QString recordingPath = Path("tone-story.raw");
    QProcess recorder;
    recorder.setProcessEnvironment(m_sink->Environment());
    recorder.setStandardOutputFile(recordingPath);
    recorder.start("parec", {"-d", m_sink->MonitorSource(), "--raw", "--rate=48000", "--channels=2",
                             "--format=s16le", "--latency-msec=10"});
    QVERIFY(recorder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordingPath).size() > 0, VarneskTest::ScaledMs(10000));
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    story->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(30000)));
    // The output's last sound reaches the sink after the end.
    QTest::qWait(VarneskTest::ScaledMs(500));
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(VarneskTest::ScaledMs(5000)));
    QFile recordingFile(recordingPath);
    QVERIFY(recordingFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = recordingFile.readAll();
    Stereo played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.constData(), size_t(played.size()) * 2);
    const Stereo reference = DecodedSound(exported);
    QVERIFY(reference.size() > 9 * KSinkRate * 2);

    // The story's start in each: the clips' tone comes on 0.1 s into it.
    const auto storyStart = [](const Stereo& sound) {
        const QVector<double> edges = ToneEdges(sound, 440, true);
        return edges.isEmpty() ? std::nan("") : edges.first() - 0.1;
    };
    const double playedStart = storyStart(played), referenceStart = storyStart(reference);
    QVERIFY2(!std::isnan(playedStart) && !std::isnan(referenceStart),
             qPrintable(QString("%1 %2").arg(playedStart).arg(referenceStart)));
    // Levels over story seconds 1 to 9: the median of 100 ms windows, so that the sound
    // server's hiccups on a busy machine and the tones' gaps do not count.
    const auto level = [](const Stereo& sound, double start, double frequency) {
        QVector<double> amplitudes;
        for (int w = 10; w < 90; ++w)
            amplitudes.append(ToneLevel(sound, qint64((start + w / 10.0) * KSinkRate), KSinkRate / 10, frequency));
        return 20 * std::log10(std::max(1e-6, Median(amplitudes)));
    };
    QStringList report;
    for (double frequency : {440.0, 660.0}) {
        report << QString("%1 Hz: %2 dB played, %3 dB exported")
                      .arg(frequency)
                      .arg(level(played, playedStart, frequency), 0, 'f', 2)
                      .arg(level(reference, referenceStart, frequency), 0, 'f', 2);
    }
    // The soundtrack's gaps (at 0.5 s, 4.2 s and 7.9 s of story) against the clips' tone: how
    // far each begins from the nearest place where the clips' tone comes on or goes off. The
    // sound server's hiccups (on a busy machine) and the cuts stop and move the preview's sound
    // as a whole: an edge that both tones have within 15 ms is such a hiccup, not a tone's own.
    struct Edges
    {
        QVector<double> clipRises, clipFalls, soundtrackFalls;
    };
    const auto edgesOf = [](const Stereo& sound) {
        const auto own = [](const QVector<double>& edges, const QVector<double>& others) {
            QVector<double> kept;
            for (double edge : edges)
                if (std::none_of(others.begin(), others.end(), [edge](double o) { return std::abs(o - edge) < 0.015; }))
                    kept.append(edge);
            return kept;
        };
        return Edges{own(ToneEdges(sound, 440, true), ToneEdges(sound, 660, true)),
                     own(ToneEdges(sound, 440, false), ToneEdges(sound, 660, false)),
                     own(ToneEdges(sound, 660, false), ToneEdges(sound, 440, false))};
    };
    const auto nearest = [](const QVector<double>& edges, double at) {
        double best = 1e9;
        for (double edge : edges)
            if (std::abs(edge - at) < std::abs(best - at))
                best = edge;
        return best;
    };
    const Edges playedEdges = edgesOf(played), referenceEdges = edgesOf(reference);
    QStringList offsets;
    double worstOffset = 0;
    int referenceGaps = 0;
    for (double gap : referenceEdges.soundtrackFalls) {
        if (gap - referenceStart < 0.2 || gap - referenceStart > 9.8)
            continue;
        ++referenceGaps;
        // The clips' nearest edge in the export, and the same edge and gap in the preview.
        const double rise = nearest(referenceEdges.clipRises, gap), fall = nearest(referenceEdges.clipFalls, gap);
        const bool byRise = std::abs(rise - gap) < std::abs(fall - gap);
        const double clipEdge = byRise ? rise : fall;
        const double playedGap = nearest(playedEdges.soundtrackFalls, gap - referenceStart + playedStart);
        const double playedClipEdge = nearest(byRise ? playedEdges.clipRises : playedEdges.clipFalls,
                                              playedGap - (gap - clipEdge));
        const double offset = (playedGap - playedClipEdge) - (gap - clipEdge);
        offsets << QString("%1 s: %2").arg(gap - referenceStart, 0, 'f', 2).arg(offset * 1000, 0, 'f', 1);
        worstOffset = std::max(worstOffset, std::abs(offset));
    }
    qInfo() << report.join("; ") << "; soundtrack gaps against the export's (ms):" << offsets.join(", ");
    for (double frequency : {440.0, 660.0}) {
        const double heard = level(played, playedStart, frequency);
        QVERIFY2(heard > -40, qPrintable(report.join("; ")));
        QVERIFY2(std::abs(heard - level(reference, referenceStart, frequency)) <= 1.0, qPrintable(report.join("; ")));
    }
    QCOMPARE(referenceGaps, 3);
    QVERIFY2(worstOffset <= 0.020, qPrintable(offsets.join(", ")));
}

bool TestStoryPlayer::MakeClip(const QString& path, const QString& audio, double seconds)
{
    return VarneskTest::MakeMovie(path, {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi", "-i", audio,
                                         "-t", QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                                         "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"});
}

// A story of a clip without sound between two with sound, under a soundtrack: the clip
// without sound plays silence at its pictures' times, into which the soundtrack is mixed at its
// story time, and whose clock leads the pictures; a seek into it and the cuts in and out of it
// go as with any clip, and the story runs to its end.
void TestStoryPlayer::clipWithoutSoundCarriesTheSoundtrack()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_silent, 1.0, 4.0),
                                 new StoryHighlight(m_b, 1.0, 2.0)},
                                m_music);
    QVERIFY(MusicSynchronised());
    QVERIFY(story->Soundtrack()->HasPcm());
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    story->Play();
    QTRY_VERIFY_WITH_TIMEOUT(story->GetCurrentPlayableItemIndex() == 1 && story->CurrentTime() >= 2.0,
                             VarneskTest::ScaledMs(10000));
    Varnesk::MovieStreamerPrivate* engine = story->Engine();
    QVERIFY(engine->GetAudioDecoder());
    QVERIFY(engine->GetAudioDecoder()->CarriesSilence());
    // The sound's clock leads the pictures, and the soundtrack mixed lies at its story time,
    // a little ahead of the pictures by what the output holds.
    QTRY_VERIFY_WITH_TIMEOUT(engine->AudioMaster() != nullptr, VarneskTest::ScaledMs(3000));
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() > 2.0);
    QCOMPARE(MixedFrameError(story), 0);
    QVERIFY2(std::abs(MixLead(story)) < 0.5, qPrintable(QString::number(MixLead(story))));

    // A seek back into the clip: the first soundtrack mixed after it lies at the target.
    story->Seek(1.5);
    QVERIFY(Shown(story));
    QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() >= 1.5);
    QCOMPARE(MixedFrameError(story), 0);
    QVERIFY2(story->Soundtrack()->LastMixedStorySeconds() < 2.5,
             qPrintable(QString::number(story->Soundtrack()->LastMixedStorySeconds())));
    QTRY_VERIFY_WITH_TIMEOUT(story->CurrentTime() >= 2.0, VarneskTest::ScaledMs(5000));
    QTRY_VERIFY_WITH_TIMEOUT(engine->AudioMaster() != nullptr, VarneskTest::ScaledMs(3000));

    // Its end is a cut as any other: the last clip plays and the story ends.
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(15000)));
    QVERIFY(loaded.contains(QVariantList{2}));
}

// Clips of 5 s with a 440 Hz tone and without sound, then an outro, under the 3.7 s soundtrack
// of 660 Hz: played into the null sink and exported as the export joins a story (a clip
// without sound gets a silent track, the soundtrack is mixed into the clips, then the outro is
// appended): the soundtrack is heard under the clip without sound at the level of the export,
// its gaps fall at the export's places to 20 ms up to the outro, and the outro has none.
void TestStoryPlayer::soundtrackSoundsAsExportedOverAClipWithoutSound()
{
    const QString toned = Path("carrier-tone.mp4"), quiet = Path("carrier-quiet.mp4");
    const QString silentTrack = Path("carrier-silent-track.mp4"), outro = Path("carrier-outro.mp4");
    QVERIFY(MakeClip(toned, "aevalsrc=0.5*sin(2*PI*440*t)*gte(mod(t\\,1)\\,0.1):c=stereo:s=48000", 5));
    QVERIFY(MakeClip(silentTrack, "anullsrc=channel_layout=stereo:sample_rate=48000", 5));
    QVERIFY(MakeClip(outro, "aevalsrc=0.3*sin(2*PI*880*t):c=stereo:s=48000", 2));
    QVERIFY(VarneskTest::MakeMovie(quiet, {"-i", silentTrack, "-an", "-c:v", "copy"}));
    const QString music = Path("carrier-tone660.wav");
    QVERIFY(VarneskTest::MakeMovie(
        music, {"-f", "lavfi", "-i",
                "aevalsrc=0.5*sin(2*PI*660*t)*(1-between(t\\,0.5\\,0.6)):s=44100:c=stereo", "-t", "1.3"}));
    const QString joined = Path("carrier-story.mp4"), exported = Path("carrier-export.mp4");
    QList<Varnesk::HlTranscodeAnalysisData> pieces;
    for (const QString& clip : {toned, silentTrack}) {
        Varnesk::HlTranscodeAnalysisData piece;
        piece.outputPath = clip;
        pieces << piece;
    }
    const Varnesk::ExportControl control(nullptr);
    QVERIFY(Varnesk::VideoUtils::ConcatHighlights(pieces, QFile::encodeName(joined).constData(), music, false,
                                                  &control, 0));
    Varnesk::HlTranscodeAnalysisData story, ending;
    story.outputPath = joined;
    ending.outputPath = outro;
    QVERIFY(Varnesk::VideoUtils::ConcatHighlights({story, ending}, QFile::encodeName(exported).constData(), QString(),
                                                  false, &control, 0));

    StoryStreamer* player = Load({new StoryHighlight(toned, 0.0, 5.0), new StoryHighlight(quiet, 0.0, 5.0)}, music, outro);
    QCOMPARE(player->GetPlayableItemsCount(), 3);
    QVERIFY(MusicSynchronised());
    QVERIFY(player->Soundtrack()->HasPcm());
    // What the sink plays, with the moment each sample was played, and the moment each picture
    // was shown, on one clock.
    VarneskTest::PulseRecorder recorder(*m_sink);
    QVERIFY(recorder.Start());
    QVector<QPair<double, qint64>> pictures; // (story time, when shown)
    m_driver->onShown = [&](double t) { pictures.append({t, VarneskTest::PulseRecorder::MonotonicUs()}); };
    QSignalSpy stopped(player, &StoryStreamer::MovieStopped);
    player->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(30000)));
    // The output's last sound reaches the sink after the end.
    QTest::qWait(VarneskTest::ScaledMs(500));
    recorder.Stop();
    const QByteArray mono = recorder.Samples();
    Stereo played(mono.size());
    const auto* samples = reinterpret_cast<const qint16*>(mono.constData());
    for (int k = 0; k < mono.size() / 2; ++k)
        played[2 * k] = played[2 * k + 1] = samples[k];
    const Stereo reference = DecodedSound(exported);
    QVERIFY(reference.size() > 11 * KSinkRate * 2);

    // The story's start in the export: the first clip's tone comes on 0.1 s into it.
    const QVector<double> referenceRises = ToneEdges(reference, 440, true);
    QVERIFY(!referenceRises.isEmpty());
    const double referenceStart = referenceRises.first() - 0.1;
    // Where each story time was played: at the picture of that time, which the sound follows.
    const auto shownAt = [&pictures](double storyTime) {
        for (const auto& picture : pictures)
            if (picture.first >= storyTime - 0.001)
                return picture.second;
        return qint64(-1);
    };
    // The recorded sample played at a moment, in seconds from the recording's start.
    const auto playedSecond = [&](double storyTime) {
        const qint64 at = shownAt(storyTime);
        qint64 low = 0, high = mono.size() / 2;
        while (low < high) {
            const qint64 middle = (low + high) / 2;
            if (recorder.PlayedAtUs(middle) < at)
                low = middle + 1;
            else
                high = middle;
        }
        return double(low) / KSinkRate;
    };
    // The soundtrack's level over a stretch of story seconds: the median of 100 ms windows.
    const auto level = [](const Stereo& sound, double start, double from, double to) {
        QVector<double> amplitudes;
        for (double t = from; t + 0.1 <= to; t += 0.1)
            amplitudes.append(ToneLevel(sound, qint64((start + t) * KSinkRate), KSinkRate / 10, 660));
        return 20 * std::log10(std::max(1e-6, Median(amplitudes)));
    };
    struct Stretch
    {
        const char* name;
        double from, to;
    };
    QStringList report;
    QVector<double> playedLevels, referenceLevels;
    for (const Stretch& stretch : {Stretch{"clip with sound", 0.5, 4.5}, Stretch{"clip without sound", 5.5, 9.5},
                                   Stretch{"outro", 10.3, 11.7}}) {
        // The played sound's stretch starts where the picture of its first second was shown.
        playedLevels << level(played, playedSecond(stretch.from) - stretch.from, stretch.from, stretch.to);
        referenceLevels << level(reference, referenceStart, stretch.from, stretch.to);
        report << QString("%1: %2 dB played, %3 dB exported")
                      .arg(stretch.name)
                      .arg(playedLevels.last(), 0, 'f', 2)
                      .arg(referenceLevels.last(), 0, 'f', 2);
    }
    // The soundtrack's gaps (0.5 s into each of its loops) from the second second of each clip
    // on: how far each is played from the moment the picture of its story time was shown,
    // against how far it lies from its story time in the export. The median of each clip's: a
    // late picture or a hiccup of the sound server moves one gap, not the clip's sound.
    // A gap is a fall with a rise 100 ms after it: a hiccup, which silences the soundtrack a
    // moment too, is not taken for one.
    const auto fallNear = [](const Stereo& sound, double at) {
        const QVector<double> rises = ToneEdges(sound, 660, true);
        double best = 1e9;
        for (double edge : ToneEdges(sound, 660, false)) {
            const bool gap = std::any_of(rises.begin(), rises.end(), [edge](double rise) {
                return std::abs(rise - edge - 0.1) < 0.015;
            });
            if (gap && std::abs(edge - at) < std::abs(best - at))
                best = edge;
        }
        return best;
    };
    QStringList offsets;
    QVector<double> clipOffsets[2];
    for (int loop = 0; loop < 8; ++loop) {
        const double gap = 0.5 + 1.3 * loop;
        const int clip = gap < 5.0 ? 0 : 1;
        if (gap - 5.0 * clip < 1.0)
            continue;
        const double picture = playedSecond(gap);
        const double playedOffset = fallNear(played, picture) - picture;
        const double referenceOffset = fallNear(reference, referenceStart + gap) - referenceStart - gap;
        clipOffsets[clip].append(playedOffset - referenceOffset);
        offsets << QString("%1 s: %2").arg(gap, 0, 'f', 1).arg((playedOffset - referenceOffset) * 1000, 0, 'f', 1);
    }
    qInfo() << report.join("; ") << "; soundtrack's gaps against the export's (ms):" << offsets.join(", ");
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(playedLevels[i] > -40, qPrintable(report.join("; ")));
        QVERIFY2(std::abs(playedLevels[i] - referenceLevels[i]) <= 1.0, qPrintable(report.join("; ")));
    }
    // Neither has the soundtrack under the outro.
    QVERIFY2(playedLevels[2] < -40 && referenceLevels[2] < -40, qPrintable(report.join("; ")));
    for (const QVector<double>& clip : clipOffsets) {
        QCOMPARE(clip.count(), 3);
        QVERIFY2(std::abs(Median(clip)) <= 0.020, qPrintable(offsets.join(", ")));
    }
}

void TestStoryPlayer::manyFilesOpenWithoutStallingTheWindow()
{
    // Sixty files (links to one movie, each opened by a reader of its own), loaded as the
    // story editor does: the window keeps turning while they open, the first element comes
    // first and plays.
    constexpr int KFiles = 60;
    QDir().mkpath(Path("many"));
    QVector<StoryHighlight*> highlights;
    for (int i = 0; i < KFiles; ++i) {
        const QString link = Path(QString("many/%1.mp4").arg(i));
        QVERIFY(QFile::exists(link) || QFile::link(m_a, link));
        highlights.append(new StoryHighlight(link, 1.0, 1.5));
    }
    m_driver.reset();
    m_story.reset();
    VarneskTest::GuiStallProbe probe;
    probe.Start();
    m_story.reset(StoryStreamer::LoadStory(highlights, QString(), QString()));
    StoryStreamer* story = m_story.get();
    m_driver = std::make_unique<PlaybackDriver>(story);
    story->SeekToPlayableItem(0);
    QVERIFY(story->IsOpeningFiles());
    QCOMPARE(story->GetPlayableItemsCount(), KFiles);
    QCOMPARE(story->Duration(), KFiles * 0.5);
    QSignalSpy opened(story, &StoryStreamer::FilesOpened);
    QVERIFY(opened.wait(VarneskTest::ScaledMs(30000)));
    QVERIFY(Shown(story));
    probe.Stop();
    // The GUI thread's own time: a busy machine's waits for a processor are not the story's.
    const qint64 stall = probe.LongestOwnGapMs();
    qInfo() << "longest stall while" << KFiles << "files opened:" << stall << "ms of own time, wall"
            << probe.LongestGapMs() << "ms";
    QVERIFY2(stall < 100, qPrintable(QString("%1 ms").arg(stall)));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(story->GetMovieReadersCount(), KFiles);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QVERIFY(Near(story->CurrentTime(), 0.0, 0.11));
}

void TestStoryPlayer::editsWhileFilesOpen()
{
    // Elements whose files are not open yet: a jump to one waits for its file, and deleting
    // the awaited element shows its neighbour once that one's file is open; the reader of the
    // deleted element's file is dropped when it arrives.
    constexpr int KFiles = 20;
    QDir().mkpath(Path("edits"));
    QVector<StoryHighlight*> highlights;
    for (int i = 0; i < KFiles; ++i) {
        const QString link = Path(QString("edits/%1.mp4").arg(i));
        QVERIFY(QFile::exists(link) || QFile::link(m_b, link));
        highlights.append(new StoryHighlight(link, 1.0, 2.0));
    }
    m_driver.reset();
    m_story.reset(StoryStreamer::LoadStory(highlights, QString(), QString()));
    StoryStreamer* story = m_story.get();
    m_driver = std::make_unique<PlaybackDriver>(story);
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    story->SeekToPlayableItem(KFiles - 1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), -1);
    QVERIFY(!story->IsValid());
    QCOMPARE(story->CurrentTime(), -1.0);
    story->DeleteStoryPlayableElems({KFiles - 1});
    QCOMPARE(story->GetPlayableItemsCount(), KFiles - 1);
    QCOMPARE(story->Duration(), double(KFiles - 1));
    QSignalSpy opened(story, &StoryStreamer::FilesOpened);
    QVERIFY(opened.wait(VarneskTest::ScaledMs(30000)));
    QCOMPARE(story->GetMovieReadersCount(), KFiles - 1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), KFiles - 2);
    QTRY_COMPARE(loaded.count(), 1);
    QVERIFY(Shown(story));
    QVERIFY(Near(story->CurrentTime(), KFiles - 2.0, 0.11));
    QVERIFY(story->Paused());
}

// A story played to its end opens no codec on the GUI thread: the first element's decoders
// come with its file, each next element's are prepared during the one before, and the
// rewind at the end prepares the first element's again on a worker. Each element plays with
// its sound.
void TestStoryPlayer::cutsTakePreparedDecoders()
{
    CountGuiCodecOpens(true);
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 1.8), new StoryHighlight(m_b, 1.0, 1.8),
                                 new StoryHighlight(m_c, 1.0, 1.8)});
    QVERIFY(story->Engine() && story->Engine()->GetAudioDecoder());
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    int withSound = 0;
    connect(story, &StoryStreamer::HighlightLoaded, this, [&] {
        withSound += story->Engine() && story->Engine()->GetAudioDecoder() ? 1 : 0;
    });
    story->Play();
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(15000)));
    QTRY_COMPARE(loaded.count(), 3);
    QVERIFY(Shown(story));
    CountGuiCodecOpens(false);
    QCOMPARE(withSound, 3);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QVERIFY(story->Paused());
    QCOMPARE(gGuiAudioOpens.load(), 0);
    QCOMPARE(gGuiVideoOpens.load(), 0);
}

// Jumps to elements other than the next, in a paused and in a running story: the element's
// decoders open on a worker while the window turns. The element jumped to is the current one
// at once and the soundtrack stands at its time at once; the element is shown from there once
// it has loaded, paused or running as the story was, and the soundtrack follows. (The media
// player's own seek may hold the window for a while on a loaded machine: the window's stall
// is bounded without a soundtrack.)
void TestStoryPlayer::jumpsOpenDecodersOnAWorker_data()
{
    QTest::addColumn<bool>("withSoundtrack");
    QTest::newRow("without soundtrack") << false;
    QTest::newRow("with soundtrack") << true;
}

void TestStoryPlayer::jumpsOpenDecodersOnAWorker()
{
    QFETCH(bool, withSoundtrack);
    const QStringList files{m_a, m_b, m_c, m_long};
    QVector<StoryHighlight*> clips;
    for (int i = 0; i < 8; ++i)
        clips.append(new StoryHighlight(files[i % files.count()], 1.0, 3.0));
    StoryStreamer* story = Load(clips, withSoundtrack ? m_music : QString());
    QVERIFY(!withSoundtrack || MusicSynchronised());
    story->SeekToPlayableItem(0);
    QVERIFY(Shown(story));
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);

    VarneskTest::GuiStallProbe probe;
    probe.Start();
    CountGuiCodecOpens(true);
    // Paused: the element shows its first picture and stays paused, the soundtrack too.
    story->SeekToPlayableItem(6);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 6);
    // Decoders that open at once on the worker may be ready before the jump looks.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), VarneskTest::ScaledMs(5000));
    QCOMPARE(loaded.first().at(0).toInt(), 6);
    QVERIFY(Shown(story));
    QVERIFY(story->Paused());
    QVERIFY(Near(story->CurrentTime(), 12.0, 0.11));
    // The soundtrack goes under the element at its place in the story.
    QCOMPARE(story->Soundtrack()->Shift(), 11.0);

    // Running: a seek into another element goes on playing there, with the soundtrack.
    story->Pause();
    QTRY_VERIFY(story->IsRunning() && !story->Paused() && story->CurrentTime() > 12.2);
    loaded.clear();
    story->Seek(2.5);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), VarneskTest::ScaledMs(5000));
    QCOMPARE(loaded.first().at(0).toInt(), 1);
    QTRY_VERIFY(story->CurrentTime() > 2.6);
    QVERIFY(story->IsRunning() && !story->Paused());
    QCOMPARE(story->Soundtrack()->Shift(), 1.0);
    if (withSoundtrack) {
        QTRY_VERIFY(story->Soundtrack()->LastMixedStorySeconds() > 2.6);
        QCOMPARE(MixedFrameError(story), 0);
    }
    CountGuiCodecOpens(false);
    probe.Stop();
    // The GUI thread's own time: a busy machine's waits for a processor are not the story's.
    const qint64 stall = probe.LongestOwnGapMs();
    qInfo() << "longest stall over two jumps:" << stall << "ms of own time, wall" << probe.LongestGapMs() << "ms";
    QCOMPARE(gGuiVideoOpens.load(), 0);
    QCOMPARE(gGuiAudioOpens.load(), 0);
    // The codec opens are counted above; the bound only catches a window held for long, with
    // room for a busy machine's page faults and cache misses in the GUI thread's own time.
    if (!withSoundtrack)
        QVERIFY2(stall < 300, qPrintable(QString("%1 ms").arg(stall)));
}

// What a caller may do right after a jump, before the element jumped to has loaded, while the
// driver keeps asking for pictures: jump again, change that element, seek on the timeline or
// delete the player. Only the last wish is loaded, and nothing reads a dropped engine.
void TestStoryPlayer::callsRightAfterAJump_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("element");
    QTest::addColumn<double>("storyTime");
    QTest::newRow("jump again") << "jump" << 3 << 3.0;
    QTest::newRow("change the element") << "update" << 2 << 2.0;
    QTest::newRow("seek on the timeline") << "seek" << 3 << 3.5;
    QTest::newRow("delete the player") << "delete" << -1 << -1.0;
}

void TestStoryPlayer::callsRightAfterAJump()
{
    QFETCH(QString, then);
    QFETCH(int, element);
    QFETCH(double, storyTime);
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_b, 1.0, 2.0),
                                 new StoryHighlight(m_c, 1.0, 2.0), new StoryHighlight(m_long, 1.0, 2.0)},
                                m_music);
    QVERIFY(MusicSynchronised());
    story->SeekToPlayableItem(0);
    QVERIFY(Shown(story));
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    story->SeekToPlayableItem(2);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 2);
    if (!story->Engine()) {
        QVERIFY(!story->IsValid());
        QVERIFY(story->SeekPending());
        QCOMPARE(story->CurrentTime(), -1.0);
    }
    if (then == "delete") {
        m_driver.reset();
        m_story.reset();
        // The decoders still being prepared land with no one to take them.
        QVERIFY(Varnesk::StoryReaderOpener::Pool()->waitForDone(VarneskTest::ScaledMs(10000)));
        QCoreApplication::sendPostedEvents();
        return;
    }
    if (then == "jump")
        story->SeekToPlayableItem(3);
    else if (then == "update")
        story->UpdateStoryHighlight(2, StoryHighlight(m_c, 3.0, 4.0));
    else if (then == "seek")
        story->Seek(3.5);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), element);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toInt() == element, VarneskTest::ScaledMs(5000));
    QVERIFY(Shown(story));
    QVERIFY(Near(story->CurrentTime(), storyTime, 0.11));
    // The soundtrack lies under the element loaded last, at its place (and trim) in the story.
    QCOMPARE(story->Soundtrack()->Shift(),
             story->GetPlayableItemOffset(element) - story->GetPlayableItem(element)->GetStartTimeSeconds());
    QVERIFY(story->Paused());
    // The element given up is not loaded late.
    QVERIFY(Varnesk::StoryReaderOpener::Pool()->waitForDone(VarneskTest::ScaledMs(10000)));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loaded.last().at(0).toInt(), element);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), element);
}

// A jump to an element whose file is open, made while the file an earlier jump asked for is
// on its way with its own decoders: that file's arrival does not take the place of the
// decoders the later jump waits for, and the element jumped to last is loaded.
void TestStoryPlayer::jumpLoadsWhileAnotherFileLands()
{
    StoryStreamer* story = Load({new StoryHighlight(m_a, 1.0, 2.0), new StoryHighlight(m_b, 1.0, 2.0),
                                 new StoryHighlight(m_c, 1.0, 2.0)});
    const QString other = Path("landing.mp4");
    QVERIFY(QFile::exists(other) || QFile::link(m_c, other));
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    // The third element now comes from a file not open yet, and a jump asks for it at once:
    // the worker opens it with its decoders while the window is busy.
    story->DeleteCurrentItemStreamer();
    story->UpdateStoryHighlight(2, StoryHighlight(other, 1.0, 2.0));
    story->SeekToPlayableItem(2);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), -1);
    // The window stays busy until the worker has the file open with its decoders.
    QVERIFY(Varnesk::StoryReaderOpener::Pool()->waitForDone(VarneskTest::ScaledMs(20000)));
    story->SeekToPlayableItem(0);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), VarneskTest::ScaledMs(5000));
    QCOMPARE(loaded.last().at(0).toInt(), 0);
    QVERIFY(Shown(story));
    QVERIFY(Near(story->CurrentTime(), 0.0, 0.11));
}

namespace {

// The statistics of a stretch of a file's sensor data (the whole file: end < 0), read
// directly.
KVSkinLib::CamDataStats FileStats(const QString& path, double start = 0, double end = -1)
{
    KVSkinLib::CamDataStats stats;
    stats.Reset();
    const std::unique_ptr<Varnesk::ActionDataManager> data(Varnesk::ActionDataManager::CreateInstance(path));
    if (data)
        data->GetActionDataStats(start, end < 0 ? data->GetLastTimeStamp() / 1000.0 : end, stats);
    return stats;
}

} // namespace

// A file's sensor data is read after the file has opened: an element comes up without it, and
// once it is read the story's statistics, the engine's and the data it gives the gauges and
// the pictures follow, also for the element shown meanwhile.
void TestStoryPlayer::sensorDataFollowsTheElements()
{
    using namespace KVSkinLib;
    gGuiThread = QThread::currentThreadId();
    // Files of their own: nothing has read the held one's sensor data before.
    const QString first = CameraFile("sensor-first.mp4", 6, 23);
    const QString late = CameraFile("sensor-late.mp4", 6, 29);
    HoldWritableOpens(late);
    auto release = qScopeGuard([] { ReleaseWritableOpens(); });
    // Only the second element has gauges: the story's statistics are its stretch's.
    const PositionedOverlays gauges{{OTSpeed, TopLeft, {}}, {OTHeartRate, TopRight, {}}};
    StoryStreamer* story = Load({new StoryHighlight(first, 1.0, 3.0), new StoryHighlight(late, 2.0, 5.0, false, gauges)},
                                QString(), QString(), false);
    QCOMPARE(story->GetMovieReadersCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(HeldWritableOpens() > 0, VarneskTest::ScaledMs(10000));
    QVERIFY(story->IsReadingSensorData());

    // The first element's data is read first, and nothing waits for the other file's.
    QTRY_VERIFY_WITH_TIMEOUT(story->GetActionDataManager() != nullptr, VarneskTest::ScaledMs(10000));
    const CamDataStats firstStats = FileStats(first);
    QVERIFY(firstStats.MaxSpeed > 0);
    QCOMPARE(story->Engine()->Statistics().MaxSpeed, firstStats.MaxSpeed);
    QCOMPARE(story->GetActionDataManager(), story->Engine()->ActionData());
    QCOMPARE(story->CurrentCamDataStats().MaxSpeed, 0.0);

    // The second element comes up while its file's data is still being read.
    story->SeekToPlayableItem(1);
    QVERIFY(Shown(story));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QVERIFY(story->IsReadingSensorData());
    QVERIFY(story->GetActionDataManager() == nullptr);
    QCOMPARE(story->Engine()->Statistics().MaxSpeed, 0.0);
    QCOMPARE(story->CurrentCamDataStats().MaxSpeed, 0.0);

    QSignalSpy read(story, &StoryStreamer::SensorDataRead);
    ReleaseWritableOpens();
    QTRY_VERIFY_WITH_TIMEOUT(!story->IsReadingSensorData(), VarneskTest::ScaledMs(10000));
    QCOMPARE(read.count(), 1);
    QCOMPARE(read.at(0).at(0).toString(), late);
    const CamDataStats lateStats = FileStats(late);
    const CamDataStats stretchStats = FileStats(late, 2.0, 5.0);
    QVERIFY(stretchStats.MaxSpeed > 0 && stretchStats.MaxHeartRate > 0);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QVERIFY(story->GetActionDataManager() != nullptr);
    QCOMPARE(story->GetActionDataManager(), story->Engine()->ActionData());
    QCOMPARE(story->GetActionDataManager()->GetLastTimeStamp(), 6000u);
    QCOMPARE(story->Engine()->Statistics().MaxSpeed, lateStats.MaxSpeed);
    QCOMPARE(story->CurrentCamDataStats().MaxSpeed, stretchStats.MaxSpeed);
    QCOMPARE(story->CurrentCamDataStats().MaxHeartRate, stretchStats.MaxHeartRate);
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStoryPlayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_storyplayer.moc"
