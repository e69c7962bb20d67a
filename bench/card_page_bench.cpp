// The card page over a card of 2000 recordings against a library of 10,000 videos: the time
// the page's handlers of the finder's batches take to sort the found media into its two grids
// (summed over every batch), beside the finder's own scan and media building of the same card
// in the same run, alone and under the page. Then the time the shown page takes to lay out and
// paint both grids once the search is over. The card and the library are hard links to a few
// fixture files; a part of the card's videos is in the library, so both grids fill. Target:
// the handlers take at most 0.2 of the finder's time alone.
//
//   bench_card_page [ROUNDS]   (default 3; the library is loaded once for all rounds)

#include "BenchResult.h"
#include "BenchCard.h"
#include "CameraCardFixture.h"
#include "CameraMediaListView.h"
#include "CameraMp4Fixture.h"
#include "CameraView.h"
#include "DCIMMediaFinder.h"
#include "DbManager.h"
#include "LibrarySeed.h"
#include "LocalLibrary.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QVBoxLayout>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

// Distinct files behind the hard links: videos with their own ids and dates, photos with
// their own dates; the library holds the first KImportedVideos of the card's videos.
constexpr int KDistinctVideos = 8;
constexpr int KImportedVideos = 4;
constexpr int KDistinctPhotos = 8;
constexpr int KLibraryVideos = 10000;
const QSize KWindowSize(1280, 800);

CameraMp4Fixture::Options VideoSource(int index)
{
    CameraMp4Fixture::Options options =
        CameraCardFixture::VideoOptions("normal", QUuid(QString("{7a1e0c3b-52d4-4f6e-8b19-%1}").arg(index + 1, 12, 10, QChar('0'))));
    options.seed = quint32(21 + index);
    options.creationTime += quint32(index * 3600);
    return options;
}

bool Link(const QString& source, const QString& target)
{
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

// The card: hard links to a few distinct videos and photos.
bool WriteCard(const QString& volume, const QString& sources)
{
    QDir().mkpath(sources);
    QStringList videos;
    QStringList photos;
    QString error;
    for (int i = 0; i < KDistinctVideos; ++i) {
        videos << QDir(sources).filePath(QString("video%1.MP4").arg(i));
        if (!CameraMp4Fixture::Write(videos.last(), VideoSource(i), nullptr, &error)) {
            printf("cannot write a video: %s\n", qPrintable(error));
            return false;
        }
    }
    for (int i = 0; i < KDistinctPhotos; ++i) {
        photos << QDir(sources).filePath(QString("photo%1.JPG").arg(i));
        if (!CameraCardFixture::CameraPhoto(i * 7 + 1).Save(photos.last()))
            return false;
    }
    CameraCardFixture card(volume);
    int n = 0;
    return VarneskBench::ForEachCardFile([&](const QString& folder, const QString& name, bool video) {
        const QString& source = video ? videos.at(++n % KDistinctVideos) : photos.at(++n % KDistinctPhotos);
        return Link(source, QDir(card.Folder(folder)).filePath(name));
    });
}

// The library's rows: KLibraryVideos hard links to the first KImportedVideos card videos.
bool WriteLibrary(DbManager& db, const QString& originals)
{
    const QString folder = QDir(originals).filePath("2024-01-01 10-00-00");
    QDir().mkpath(folder);
    QStringList sources;
    for (int i = 0; i < KImportedVideos; ++i) {
        sources << QDir(folder).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        if (!CameraMp4Fixture::Write(sources.last(), VideoSource(i)))
            return false;
    }
    QStringList paths = sources;
    for (int i = KImportedVideos; i < KLibraryVideos; ++i) {
        paths << QDir(folder).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        if (!Link(sources.at(i % KImportedVideos), paths.last()))
            return false;
    }
    return VarneskBench::SeedRows(db.GetDbFilepath(), paths);
}

double Ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The processor time of the calling thread: the handlers' own work, without the time other
// programs on a busy machine take the processor away.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The finder alone over the card: start to Finished.
double FinderAlone(const QString& volume, int* found)
{
    DCIMMediaFinder finder(nullptr);
    QEventLoop loop;
    *found = 0;
    QObject::connect(&finder, &DCIMMediaFinder::MediaFilesFound, [&](const MediaFileList& media) { *found += media.count(); });
    QObject::connect(&finder, &DCIMMediaFinder::Finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    finder.Start(volume);
    loop.exec();
    return Ms(timer);
}

struct PageRound
{
    double handlersMs = 0;
    double handlersCpuMs = 0;
    double slowestBatchMs = 0;
    int batches = 0;
    double finderMs = 0; // the page's finder: page construction to Finished
    double settleMs = 0; // after the search: both grids laid out, the window painted
    int fresh = 0;
    int imported = 0;
};

bool RunPage(LocalLibrary* library, const Camera& camera, PageRound& round)
{
    QWidget window;
    window.resize(KWindowSize);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();

    QElapsedTimer timer;
    timer.start();
    auto* page = new CameraView(nullptr, library, camera);
    layout->addWidget(page);
    // The page's search has started; its batches come through the event loop. The page's own
    // handler is called from here instead, timed.
    auto* finder = page->findChild<DCIMMediaFinder*>();
    if (!finder)
        return false;
    // Checked: a page that still handled the batches itself would take every media twice.
    if (!QObject::disconnect(finder, &DCIMMediaFinder::MediaFilesFound, page, &CameraView::OnMediaFilesFound)) {
        std::fprintf(stderr, "the page's own handler of the found media could not be taken out\n");
        return false;
    }
    QObject::connect(finder, &DCIMMediaFinder::MediaFilesFound, page, [&](const MediaFileList& media) {
        const double cpuStart = ThreadCpuMs();
        QElapsedTimer handler;
        handler.start();
        page->OnMediaFilesFound(media);
        const double ms = Ms(handler);
        round.handlersCpuMs += ThreadCpuMs() - cpuStart;
        round.handlersMs += ms;
        round.slowestBatchMs = std::max(round.slowestBatchMs, ms);
        ++round.batches;
    });
    QObject::connect(finder, &DCIMMediaFinder::Finished, [&]() { round.finderMs = Ms(timer); });
    QEventLoop loop;
    QObject::connect(page, &CameraView::Initialized, &loop, &QEventLoop::quit);
    loop.exec();

    timer.restart();
    QCoreApplication::processEvents();
    auto* fresh = page->findChild<CameraMediaListView*>("newFilesView");
    auto* imported = page->findChild<CameraMediaListView*>("importedFilesView");
    fresh->doItemsLayout();
    imported->doItemsLayout();
    window.repaint();
    round.settleMs = Ms(timer);
    round.fresh = fresh->ItemCount();
    round.imported = imported->ItemCount();
    delete page;
    QThreadPool::globalInstance()->waitForDone();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    const int rounds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;

    const QString volume = QDir(environment.Root()).filePath("card/KV_CAM");
    if (!WriteCard(volume, QDir(environment.Root()).filePath("card-sources")))
        return 1;
    DbManager db(app.GetSettings()->AppDataPath());
    if (!db.InitDBManager() || !WriteLibrary(db, app.GetSettings()->OriginalsPath())) {
        printf("cannot write the library\n");
        return 1;
    }
    LocalLibrary library(&db, nullptr);
    QEventLoop loop;
    QObject::connect(&library, &LocalLibrary::LibraryInitialized, &loop, &QEventLoop::quit);
    if (!library.InitPath() || !library.StartInitialize())
        return 1;
    loop.exec();
    printf("card: %d recordings (hard links to %d videos and %d photos); library: %d videos\n",
           VarneskBench::KCardRecordings, KDistinctVideos, KDistinctPhotos, KLibraryVideos);

    Camera camera;
    camera.setVolumePath(volume);
    camera.setVolumeName("KV_CAM");

    // The first scan decodes every video's picture; later scans find them in the video files
    // manager's cache. The rounds compare with the faster, cached scan.
    int status = 0;
    int coldFound = 0;
    const double coldMs = FinderAlone(volume, &coldFound);
    printf("first scan of the card (video pictures decoded): %.1f ms (%d media)\n", coldMs, coldFound);
    for (int r = 1; r <= rounds; ++r) {
        int found = 0;
        const double aloneMs = FinderAlone(volume, &found);
        PageRound round;
        if (!RunPage(&library, camera, round))
            return 1;
        printf("round %d: finder alone %6.1f ms (%d media), under the page %6.1f ms; page handlers %5.1f ms "
               "(processor %5.1f ms) in %d batches, slowest %.2f ms: %.3f of the finder alone; grids %d new + %d "
               "imported, laid out and painted after the search in %.1f ms\n",
               r, aloneMs, found, round.finderMs, round.handlersMs, round.handlersCpuMs, round.batches,
               round.slowestBatchMs, round.handlersMs / std::max(0.001, aloneMs), round.fresh, round.imported,
               round.settleMs);
        fflush(stdout);
        if (round.fresh + round.imported != found || round.imported == 0 || round.fresh == 0)
            status = 1;
        // The handlers against the finder alone, both in this process.
        VarneskBench::Result result;
        result.name = "card_page_handlers_round" + std::to_string(r);
        result.ours = round.handlersMs;
        result.reference = aloneMs;
        result.unit = "ms";
        result.target = 0.2;
        result.note = "reference: the card finder alone";
        VarneskBench::Print(result);
    }
    library.CancelInitialize();
    VideoFilesManager::Release();
    return status;
}
