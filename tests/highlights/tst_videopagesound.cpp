// The sound of a playing camera video while the video page does its own work on the GUI
// thread: thumbnails of 50 other camera videos read as a scrub does, the highlights of all
// of them read again as a reload of the HIGHLIGHTS row does, and highlights written into
// the playing file. What the sound server plays is recorded from the null sink's monitor:
// while the page works, the tone has no gap longer than 20 ms, or than twice what the idle
// page's run shows, or than a thread of this process was kept waiting for a processor in the
// same run on a busy machine, and none the page's own work would make if it held up the
// sound.

#include "CameraMp4Fixture.h"
#include "KVTag.h"
#include "LatenessProbe.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"
#include "private/SoundOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <memory>
#include <thread>

using Varnesk::SoundOutput;
using Varnesk::VideoFilesManager;
using Varnesk::VideoSurface;
using VarneskTest::CameraMp4Fixture;

namespace {

constexpr int KRate = 48000;
constexpr int KOtherVideos = 50;
constexpr int KPlaySeconds = 20;

// Longest run of samples below `level` from `from` to `to` (seconds of the recording), in ms;
// `at` is where it ends, in seconds of the recording. The tone plays all through that time:
// silence at either end counts too.
double LongestGapMs(const QByteArray& recording, int level, double from, double to, double* at)
{
    const auto* samples = reinterpret_cast<const qint16*>(recording.constData());
    const int count = recording.size() / 2;
    const int first = std::max(0, int(from * KRate));
    const int last = std::min(count - 1, int(to * KRate));
    int longest = 0, run = 0;
    for (int i = first; i <= last; ++i) {
        run = std::abs(samples[i]) < level ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            *at = double(i) / KRate;
        }
    }
    return longest * 1000.0 / KRate;
}

// Seconds recorded so far.
double RecordedSeconds(const QString& path)
{
    return QFileInfo(path).size() / 2.0 / KRate;
}

} // namespace

class TestVideoPageSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundGoesOnWhileThePageWorks_data();
    void soundGoesOnWhileThePageWorks();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    QStringList m_others;
};

void TestVideoPageSound::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(KRate));
    // As the program does at its start, the sound server connection is made aside before the
    // first movie.
    QTRY_VERIFY_WITH_TIMEOUT(SoundOutput::IsServerReady(), VarneskTest::ScaledMs(20000));
    CameraMp4Fixture::Options playing;
    playing.seconds = KPlaySeconds + 3;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(Path("playing.mp4"), playing, nullptr, &error), qPrintable(error));
    CameraMp4Fixture::Options other;
    for (int i = 0; i < KOtherVideos; ++i) {
        other.fileId = QUuid::createUuid();
        m_others << Path(QString("other-%1.mp4").arg(i));
        QVERIFY2(CameraMp4Fixture::Write(m_others.last(), other, nullptr, &error), qPrintable(error));
    }
}

void TestVideoPageSound::soundGoesOnWhileThePageWorks_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("the page idle") << false;
    QTest::newRow("the page at work") << true;
}

void TestVideoPageSound::soundGoesOnWhileThePageWorks()
{
    QFETCH(bool, busy);
    const QString recordingPath = Path(QString("monitor-%1.raw").arg(busy));
    QProcess recorder;
    recorder.setProcessEnvironment(m_sink->Environment());
    recorder.setStandardOutputFile(recordingPath);
    recorder.start("parec", {"-d", m_sink->MonitorSource(), "--raw", QString("--rate=%1").arg(KRate),
                             "--channels=1", "--format=s16le", "--latency-msec=10"});
    QVERIFY(recorder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordingPath).size() > 0, VarneskTest::ScaledMs(10000));

    VideoSurface surface(nullptr, VideoSurface::STNone);
    surface.InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    surface.resize(480, 270);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QVERIFY(surface.LoadMovie(Path("playing.mp4"), 1.0));
    surface.PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(surface.CurrentTime() > 1.0, VarneskTest::ScaledMs(10000));

    // The page's own work, spread over the playing time on the GUI thread.
    VideoFilesManager* files = VideoFilesManager::Instance();
    int step = 0, thumbnails = 0, reloads = 0, written = 0;
    qint64 longestTick = 0;
    int longestStep = 0;
    QTimer work;
    work.setInterval(50);
    connect(&work, &QTimer::timeout, [&] {
        ++step;
        QElapsedTimer tick;
        tick.start();
        auto note = qScopeGuard([&] {
            if (tick.elapsed() > longestTick) {
                longestTick = tick.elapsed();
                longestStep = step;
            }
        });
        if (!busy) {
            thumbnails = 2 * KOtherVideos;
            reloads = written = 5;
            return;
        }
        if (thumbnails < 2 * KOtherVideos) {
            // A scrub over the row: each video's thumbnail at a moving place.
            files->GetVideoThumbnail(m_others[thumbnails % KOtherVideos], (thumbnails % 10) / 10.0);
            ++thumbnails;
        }
        if (step % 40 == 20 && reloads < 5) {
            for (const QString& path : m_others) {
                QVector<KVTag> tags;
                files->GetHighlights(path, tags);
            }
            ++reloads;
        }
        if (step % 40 == 0 && written < 5) {
            KVTag tag;
            if (files->CreateManualHighlight(Path("playing.mp4"), float(2 + 3 * written), tag))
                ++written;
        }
    });
    VarneskTest::LatenessProbe lateness;
    // The tone is judged while the page works only: the start of the playback and its stop
    // are not this page's work. The recorder writes with a short delay, so the work began a
    // little after the bytes on disk then, and the window starts a margin later.
    const double workFrom = RecordedSeconds(recordingPath) + 0.1;
    work.start();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(reloads == 5 && written == 5 && thumbnails == 2 * KOtherVideos
                                 && clock.elapsed() > (KPlaySeconds - 2) * 1000,
                             (KPlaySeconds + 20) * 1000);
    work.stop();
    const double workTo = RecordedSeconds(recordingPath);
    const double lateMs = lateness.Stop();
    surface.StopMovie();
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(VarneskTest::ScaledMs(5000)));

    QFile recording(recordingPath);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray recorded = recording.readAll();
    QVERIFY2(recorded.size() / 2 > KRate * (KPlaySeconds - 4),
             qPrintable(QString("%1 s recorded").arg(recorded.size() / 2.0 / KRate)));
    qInfo().noquote() << QString("the longest piece of work took %1 ms (step %2)").arg(longestTick).arg(longestStep);
    QVERIFY2(workTo - workFrom > KPlaySeconds - 4, qPrintable(QString("%1 s of work recorded").arg(workTo - workFrom)));
    double at = 0;
    const double gap = LongestGapMs(recorded, 300, workFrom, workTo, &at);
    qInfo().noquote() << QString("longest gap in the tone while the page worked (%1 s to %2 s of the recording): "
                                 "%3 ms, ending at %4 s")
                             .arg(workFrom, 0, 'f', 2).arg(workTo, 0, 'f', 2).arg(gap, 0, 'f', 1).arg(at, 0, 'f', 2);
    // The sound is fed from a thread of its own, with only the server's 30 ms latency
    // (PULSE_LATENCY_MSEC) ahead. Sound held up by the page's work would break for about its
    // longest piece less those 30 ms. A busy machine breaks it too, more than any one thread of
    // this process is kept waiting (the sound passes through several threads and the sound
    // server): the idle page's run, measured before in this process, shows how much; it is
    // judged only for playing the tone at all. The page at work's bound: 20 ms, twice the idle
    // gap or the longest wait for a processor, and less than half of what the page's longest
    // piece would make, all measured in this run.
    static double idleGap = 0;
    if (!busy) {
        idleGap = gap;
        QVERIFY2(gap < 1000.0, qPrintable(QString("no tone for %1 ms while the page was idle").arg(gap)));
        return;
    }
    const double allowed = std::max({20.0, 2 * idleGap, lateMs}) + qMax(0.0, double(longestTick) - 30.0) / 2;
    QVERIFY2(gap <= allowed,
             qPrintable(QString("a gap of %1 ms in the tone (idle: %2 ms, a thread kept waiting %3 ms, longest "
                                "piece of work %4 ms)")
                            .arg(gap)
                            .arg(idleGap)
                            .arg(lateMs)
                            .arg(longestTick)));
}

QTEST_MAIN(TestVideoPageSound)
#include "tst_videopagesound.moc"
