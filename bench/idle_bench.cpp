// The program at rest: the main window over a library of 1000 camera videos (hard links to a
// few fixture files, with their highlights), a small camera card and a saved story, under an X
// server with a window manager (openbox, started by the bench when it is installed and the
// display has none). Each page in turn (VIDEOS, PHOTOS, HIGHLIGHTS, the card page, a video page
// paused after a second of play, MY STORY with its story paused after a second of play,
// SETTINGS) is left alone KSettleMs, then the process's processor time (every thread) is
// measured over KMeasureMs. Then the window takes the next size and the pages come again, now
// after playing. Target: at most 1% of a core on every page; the result is the busiest page.
// The busiest threads of each page (by processor time and by wake-ups) are printed beside its
// figure.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench_idle [WxH ...]   (default 1280x800 1600x1000)
//
// VARNESK_BENCH_WM=none leaves the window manager out.

#include "BenchResult.h"
#include "CameraMediaListView.h"
#include "CameraView.h"
#include "DbManager.h"
#include "DeviceManager.h"
#include "FolderDiskService.h"
#include "HighlightTestMedia.h"
#include "LibrarySeed.h"
#include "LocalLibrary.h"
#include "MainWindow.h"
#include "MyMovieView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PulseNullSink.h"
#include "SDCardSideMenuButton.h"
#include "StoryView.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"
#include "VideoView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

constexpr int KLibraryVideos = 1000;
constexpr int KDistinctVideos = 4;
constexpr int KSettleMs = 5000;
constexpr int KMeasureMs = 10000;
constexpr int KPlayMs = 1000;
constexpr double KTargetPercent = 1.0;
const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct ThreadUse
{
    QString name;
    qint64 ticks = 0;   // processor time in clock ticks
    qint64 wakeups = 0; // voluntary and forced context switches
};

// Processor time and wake-ups per thread of this process, by thread id, with the names.
std::map<QString, ThreadUse> ThreadTicks()
{
    std::map<QString, ThreadUse> threads;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file("/proc/self/task/" + task + "/stat");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const int open = stat.indexOf('(');
        const int close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        ThreadUse use;
        use.name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
        // After the name: state is field 3, utime 14 and stime 15 of the whole line.
        use.ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        QFile status("/proc/self/task/" + task + "/status");
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    use.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        threads[task] = use;
    }
    return threads;
}

// The threads that used most between two readings, as "name amount, ...": by processor time
// (ticks) or by wake-ups.
QString BusiestThreads(const std::map<QString, ThreadUse>& before, const std::map<QString, ThreadUse>& after,
                       bool byWakeups)
{
    QList<QPair<qint64, QString>> used;
    for (const auto& entry : after) {
        const auto it = before.find(entry.first);
        const ThreadUse& now = entry.second;
        const qint64 amount = byWakeups ? now.wakeups - (it == before.end() ? 0 : it->second.wakeups)
                                        : now.ticks - (it == before.end() ? 0 : it->second.ticks);
        if (amount > 0)
            used << qMakePair(amount, now.name);
    }
    std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (int i = 0; i < std::min(byWakeups ? 5 : 3, int(used.size())); ++i)
        parts << QString("%1 %2").arg(used.at(i).second).arg(used.at(i).first);
    return parts.isEmpty() ? QString("-") : parts.join(", ");
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts openbox on the display unless one runs or it is not installed; true when it runs.
bool StartWindowManager(QProcess* manager)
{
    auto running = []() {
        QProcess xprop;
        xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().contains("window id");
    };
    if (qEnvironmentVariable("VARNESK_BENCH_WM") == "none" || QStandardPaths::findExecutable("xprop").isEmpty())
        return false;
    if (running())
        return true;
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        return false;
    manager->start("openbox", {"--sm-disable"});
    return manager->waitForStarted(5000) && QTest::qWaitFor(running, 10000);
}

// Counts the paint events of each kind of widget and the timer events of each kind of object
// while it is on, to tell what a page at rest still does.
class EventCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_on && (event->type() == QEvent::Paint || event->type() == QEvent::Timer)) {
            const QString kind = QString(event->type() == QEvent::Paint ? "paint " : "timer ")
                                 + watched->metaObject()->className()
                                 + (watched->objectName().isEmpty() ? QString() : "/" + watched->objectName());
            ++m_counts[kind];
        }
        return false;
    }
    void Start()
    {
        m_counts.clear();
        m_on = true;
    }
    // The most frequent events since Start, as "kind count, ...".
    QString Stop()
    {
        m_on = false;
        QList<QPair<int, QString>> counts;
        for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
            counts << qMakePair(it.value(), it.key());
        std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList parts;
        for (int i = 0; i < std::min(4, int(counts.size())); ++i)
            parts << QString("%1 %2").arg(counts.at(i).second).arg(counts.at(i).first);
        return parts.isEmpty() ? QString("-") : parts.join(", ");
    }

private:
    bool m_on = false;
    QHash<QString, int> m_counts;
};

// The processor time, in milliseconds, of the threads that ran between two readings but were
// gone at the second (pool workers that finished): the process's time less that of the
// threads still there.
double EndedThreadsMs(const std::map<QString, ThreadUse>& before, const std::map<QString, ThreadUse>& after,
                      double processMs)
{
    const double tickMs = 1000.0 / sysconf(_SC_CLK_TCK);
    double liveMs = 0;
    for (const auto& entry : after) {
        const auto it = before.find(entry.first);
        liveMs += (entry.second.ticks - (it == before.end() ? 0 : it->second.ticks)) * tickMs;
    }
    return std::max(0.0, processMs - liveMs);
}

struct Page
{
    QString name;
    std::function<bool()> show;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        printf("bench_idle needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    QList<QSize> sizes;
    for (int i = 1; i < argc; ++i) {
        const QStringList parts = QString(argv[i]).split('x');
        if (parts.size() == 2)
            sizes << QSize(parts.at(0).toInt(), parts.at(1).toInt());
    }
    if (sizes.isEmpty())
        sizes = {QSize(1280, 800), QSize(1600, 1000)};

    // The card fixture tool lies in the build's bin folder beside bench-bin.
    if (qEnvironmentVariableIsEmpty("VARNESK_TEST_BIN_DIR"))
        qputenv("VARNESK_TEST_BIN_DIR", QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/../bin"));
    VarneskTest::TestEnvironment environment;
    QTemporaryDir sinkFolder("/tmp/kvidle-XXXXXX"); // short: the sound server's socket path has a limit
    VarneskTest::PulseNullSink sink(sinkFolder.path() + "/pulse");
    const bool sound = sink.Start(48000);
    int appArgc = 1;
    OstrelMorvelApp app(appArgc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    OstrelMorvelSettings* settings = app.GetSettings();
    QProcess windowManager;
    const bool managed = StartWindowManager(&windowManager);

    // The library: a few distinct camera videos with two highlights each, hard-linked to
    // KLibraryVideos files; a story of three of their highlights.
    VarneskTest::HighlightTestMedia media;
    if (!media.SetFolder(QDir(settings->OriginalsPath()).filePath("2024-01-01 10-00-00")))
        return 1;
    QList<QList<CameraHighlight>> highlights;
    QStringList paths;
    for (int i = 0; i < KDistinctVideos; ++i) {
        highlights << QList<CameraHighlight>{CameraHighlight::Make(0, 2, 1.0f, 3.0f), CameraHighlight::Make(1, 2, 5.0f, 8.0f)};
        paths << media.Write(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')), KJan2024 + quint32(i * 3600),
                             highlights.last());
    }
    for (int i = KDistinctVideos; i < KLibraryVideos; ++i) {
        const QString path = QDir(media.Folder()).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        if (::link(QFile::encodeName(paths.at(i % KDistinctVideos)).constData(), QFile::encodeName(path).constData()) != 0)
            return 1;
        paths << path;
    }
    {
        DbManager db(settings->AppDataPath());
        if (!db.InitDBManager() || !VarneskBench::SeedRows(db.GetDbFilepath(), paths)) {
            printf("cannot seed the database\n");
            return 1;
        }
        DbManager::StoryDbEntry story;
        story.id = QUuid::createUuid();
        story.storyName = "Idle";
        for (int i = 0; i < 3; ++i) {
            DbManager::StoryHighlightDbEntry item;
            item.id = QUuid::createUuid();
            item.order = i;
            item.moviePath = paths.at(i);
            item.highlightId = highlights.at(i).at(i % 2).id;
            item.highlightStart = highlights.at(i).at(i % 2).start;
            item.highlightEnd = highlights.at(i).at(i % 2).end;
            item.audioVolume = 1.0f;
            story.highlights << item;
        }
        if (!db.SaveStory(story))
            return 1;
    }

    // The card: a few videos, photos and a photo series.
    QTemporaryDir cards;
    const QString volume = cards.filePath("KV_CAM");
    QByteArray output;
    if (VarneskTest::RunProcess(VarneskTest::TestEnvironment::BinPath("card-fixture"),
                                {volume, "--videos", "3", "--photos", "4", "--burst", "1"}, &output) != 0) {
        printf("cannot write the card: %s\n", output.constData());
        return 1;
    }

    auto* disks = new FolderDiskService;
    QSharedPointer<DeviceManager> devices(new DeviceManager(disks, false));
    MainWindow window(devices, nullptr);
    settings->SetTermsAndConditionAccepted(true);
    window.resize(sizes.first());
    window.Show();
    QSignalSpy highlightsLoaded(window.GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    if (!QTest::qWaitForWindowExposed(&window) || !highlightsLoaded.wait(120000)
        || !QTest::qWaitFor([&] { return devices->IsMonitoring(); }, 30000)) {
        printf("the window or its library did not come up\n");
        return 1;
    }
    DiskDescription disk;
    disk.volumeDevice = "sdb1";
    disk.wholeDisk = "sdb";
    disk.volumePath = volume;
    disk.volumeName = "KV_CAM";
    disk.vendor = "Generic";
    disk.fileSystem = "ExFAT";
    disks->AddVolume(disk);
    SDCardSideMenuButton* cardButton = nullptr;
    if (!QTest::qWaitFor([&] { return (cardButton = window.findChild<SDCardSideMenuButton*>()) != nullptr; }, 20000)
        || !QTest::qWaitFor([&] { return cardButton->GetEjectAction()->isEnabled(); }, 30000)) {
        printf("the card page did not come up\n");
        return 1;
    }
    printf("library: %d videos (hard links to %d files), a card of 3 videos, 4 photos and a series; window "
           "manager: %s; sound: %s\n",
           KLibraryVideos, KDistinctVideos, managed ? "openbox" : "none", sound ? "null sink" : "none");

    auto click = [&](const char* name) {
        auto* button = window.findChild<QPushButton*>(name);
        if (!button)
            return false;
        button->click();
        return true;
    };
    // Plays a second and pauses.
    auto playAndPause = [&](VideoSurface* surface) {
        if (!surface || !QTest::qWaitFor([&] { return surface->IsFirstFrameRefreshed(); }, 30000))
            return false;
        surface->PlayMovie();
        Wait(KPlayMs);
        surface->PauseMovie();
        return QTest::qWaitFor([&] { return surface->IsPaused(); }, 10000);
    };
    const QList<Page> pages = {
        {"VIDEOS", [&] { return click("buttonOriginalVideos"); }},
        {"PHOTOS", [&] { return click("buttonOriginalPhotos"); }},
        {"HIGHLIGHTS", [&] { return click("buttonHighlights"); }},
        {"card page", [&] {
             cardButton->click();
             return true;
         }},
        {"video page, paused", [&] {
             VideoView* page = window.GetVideoView();
             page->LoadAndPlayMovie(paths.first(), true);
             window.PushContentView(page);
             return playAndPause(page->findChild<VideoSurface*>());
         }},
        {"MY STORY, paused", [&] {
             if (!click("buttonMyStory"))
                 return false;
             MyMovieView* editor = window.GetStoryView()->GetMyMovieView();
             return editor && playAndPause(editor->findChild<VideoSurface*>("videoWidget"));
         }},
        {"SETTINGS", [&] { return click("buttonSettings"); }},
    };

    EventCounter counter;
    app.installEventFilter(&counter);
    double worst = 0;
    QString worstPage;
    for (const QSize& size : sizes) {
        window.resize(size);
        for (const Page& page : pages) {
            if (!page.show()) {
                printf("%s: could not be shown\n", qPrintable(page.name));
                return 1;
            }
            Wait(KSettleMs);
            const auto threadsBefore = ThreadTicks();
            const double before = ProcessCpuMs();
            QElapsedTimer clock;
            clock.start();
            counter.Start();
            Wait(KMeasureMs);
            const double usedMs = ProcessCpuMs() - before;
            const double percent = 100.0 * usedMs / clock.elapsed();
            const QString events = counter.Stop();
            const auto threadsAfter = ThreadTicks();
            printf("%4dx%-4d %-20s %6.2f %% of a core   busiest threads (ticks): %s\n", size.width(), size.height(),
                   qPrintable(page.name), percent, qPrintable(BusiestThreads(threadsBefore, threadsAfter, false)));
            printf("          wake-ups in 10 s: %s; threads ended meanwhile: %s ms\n",
                   qPrintable(BusiestThreads(threadsBefore, threadsAfter, true)),
                   qPrintable(QString::number(EndedThreadsMs(threadsBefore, threadsAfter, usedMs), 'f', 0)));
            printf("          events in 10 s: %s\n", qPrintable(events));
            fflush(stdout);
            if (percent > worst) {
                worst = percent;
                worstPage = QString("%1 at %2x%3").arg(page.name).arg(size.width()).arg(size.height());
            }
        }
    }

    VarneskBench::Result result;
    result.name = "idle: busiest page at rest";
    result.ours = worst;
    result.reference = KTargetPercent;
    result.unit = "%";
    result.target = 1.0;
    result.note = qPrintable(QString("processor time of a core, 10 s after 5 s at rest; reference: the 1% budget; "
                                     "busiest: %1")
                                 .arg(worstPage));
    VarneskBench::Print(result);

    // Closed without the question a window with work under way asks: nobody would answer it
    // here, and the bench would never end.
    window.CloseWithoutPrompt();
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished(5000);
    }
    return 0;
}
