// Loads a library of camera videos (hard links to a few fixture files, seeded into the
// database) into the VIDEOS page as the library emits them, and prints the load time (first
// LibraryMediaLoaded to the grid laid out and painted) and the paint time per frame while the
// page scrolls one row at a time, 60 rows a second, with the events between the frames taken
// (thumbnails landing from the grid's threads repaint their cells then). The same figures for
// a plain QListView in icon mode over a QStandardItemModel with the same thumbnails, loaded
// from the same library in the same run. Both start alike: the library loaded, no thumbnail
// decoded; the plain view decodes a thumbnail on the GUI thread when it first paints it and
// keeps the picture (it has nothing to decode ahead), so its frames of rows seen before are
// those of a view that only draws pictures. For the pages the bench also counts the frames
// whose visible cells include thumbnails not decoded yet when the frame is painted (painted
// as placeholders, or decoded by the paint itself in a grid that does that), and the most
// frames one cell was among them.
//
// With VARNESK_BENCH_BUSY_CPUS set to a list of processors (such as 4-7) a thread spins on
// each of them during the scrolls: run the bench pinned to the others (taskset -c 0-3).
//
//   bench_library_grid            5000 and 10000 videos, each in a process of its own
//   bench_library_grid VIDEOS     one library of that many videos
//
// With VARNESK_BENCH_HIGHLIGHTS set, the HIGHLIGHTS page's frames follow, scrolled the same
// way once every highlight is loaded. With VARNESK_BENCH_SHOTS set to a folder, each page is
// saved there as a picture at the start, a quarter and half-way through its scroll.

#include "BenchResult.h"
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "HighlightListView.h"
#include "HighlightViewGroup.h"
#include "HighlightsModelItem.h"
#include "HighlightsView.h"
#include "DbManager.h"
#include "LibrarySeed.h"
#include "LibraryMediaListView.h"
#include "LocalLibrary.h"
#include "MediaFileModelItem.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

constexpr int KDistinctVideos = 4;
constexpr int KScrollSteps = 200;
// 60 rows a second.
constexpr qint64 KStepNs = 1000000000 / 60;
const QSize KWindowSize(1280, 800);

struct Frames
{
    double median = 0;
    double p95 = 0;
    // The GUI thread's own processor time per frame: the work of a frame without the waits
    // of a busy machine.
    double cpuMedian = 0;
    double cpuP95 = 0;
    // Frames with visible thumbnails not decoded yet, rows scrolled, and the most such
    // frames of one cell.
    int placeholderFrames = 0;
    int steps = 0;
    int mostPerCell = 0;
};

// The rows of a grid whose cells reach into the part of its viewport that is on screen
// (rows lie in order, top to bottom).
QVector<int> VisibleRows(const QListView* grid, const QRect& shown)
{
    QVector<int> rows;
    const QAbstractItemModel* model = grid->model();
    const int count = model ? model->rowCount() : 0;
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (grid->visualRect(model->index(middle, 0)).bottom() < shown.top())
            low = middle + 1;
        else
            high = middle;
    }
    for (int row = low; row < count && grid->visualRect(model->index(row, 0)).top() <= shown.bottom(); ++row)
        rows << row;
    return rows;
}

// The visible cells of the grids whose thumbnails are not decoded (by a key of the cell).
QVector<quintptr> UndecodedCells(const QList<QListView*>& grids, QWidget* screen,
                                 const std::function<bool(const QModelIndex&)>& decoded)
{
    QVector<quintptr> cells;
    for (QListView* grid : grids) {
        if (!grid->isVisible())
            continue;
        const QRect shown =
            QRect(grid->viewport()->mapFrom(screen, QPoint(0, 0)), screen->size()).intersected(grid->viewport()->rect());
        if (shown.isEmpty())
            continue;
        for (int row : VisibleRows(grid, shown)) {
            if (!decoded(grid->model()->index(row, 0)))
                cells << (quintptr(grid) ^ (quintptr(row) << 1));
        }
    }
    return cells;
}

// Threads spinning on the processors VARNESK_BENCH_BUSY_CPUS names ("4-7" or "4,5,6,7")
// while it lives.
class BusyCpus
{
public:
    BusyCpus()
    {
        for (const QString& part : qEnvironmentVariable("VARNESK_BENCH_BUSY_CPUS").split(',', Qt::SkipEmptyParts)) {
            const QStringList range = part.split('-');
            const int first = range.first().toInt();
            const int last = range.last().toInt();
            for (int cpu = first; cpu <= last; ++cpu)
                m_threads.emplace_back([this, cpu]() {
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(cpu, &set);
                    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                    volatile unsigned long spin = 0;
                    while (!m_stop.load(std::memory_order_relaxed))
                        ++spin;
                });
        }
    }
    ~BusyCpus()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int Count() const { return int(m_threads.size()); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void Summarize(QVector<double> ms, double* median, double* p95)
{
    if (ms.isEmpty())
        return;
    std::sort(ms.begin(), ms.end());
    *median = ms.at(ms.size() / 2);
    *p95 = ms.at(std::min(ms.size() - 1, int(ms.size() * 0.95)));
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Scrolls the bar one row at a time, 60 rows a second, and times each synchronous repaint of
// what scrolls (the scroll area's viewport), as the window system asks for it after a scroll
// step; the events in between are taken. `undecoded` (when given) tells the visible cells
// whose thumbnails are not decoded.
Frames ScrollFrames(QWidget* window, QScrollBar* bar, int rowHeight, const QString& shotName = QString(),
                    const std::function<QVector<quintptr>()>& undecoded = {})
{
    QHash<quintptr, int> perCell;
    BusyCpus busy;
    const QString shots = qEnvironmentVariable("VARNESK_BENCH_SHOTS");
    QVector<double> ms;
    QVector<double> cpu;
    QElapsedTimer timer;
    Frames frames;
    bar->setValue(0);
    window->repaint();
    QElapsedTimer pace;
    pace.start();
    for (int step = 0; step < KScrollSteps && bar->value() < bar->maximum(); ++step) {
        while (pace.nsecsElapsed() < step * KStepNs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        bar->setValue(bar->value() + rowHeight);
        if (undecoded) {
            const QVector<quintptr> cells = undecoded();
            frames.placeholderFrames += cells.isEmpty() ? 0 : 1;
            if (!cells.isEmpty() && qEnvironmentVariableIsSet("VARNESK_BENCH_TRACE"))
                printf("step %d (%.1f ms): %d cells not decoded\n", step, pace.nsecsElapsed() / 1e6, int(cells.size()));
            for (quintptr cell : cells)
                frames.mostPerCell = std::max(frames.mostPerCell, ++perCell[cell]);
        }
        timer.start();
        const double cpuStart = ThreadCpuMs();
        window->repaint();
        ms << timer.nsecsElapsed() / 1e6;
        cpu << ThreadCpuMs() - cpuStart;
        ++frames.steps;
        if (!shots.isEmpty() && !shotName.isEmpty() && step % (KScrollSteps / 4) == 0 && step <= KScrollSteps / 2)
            window->window()->grab().save(QDir(shots).filePath(QString("%1-%2.png").arg(shotName).arg(step)));
    }
    Summarize(ms, &frames.median, &frames.p95);
    Summarize(cpu, &frames.cpuMedian, &frames.cpuP95);
    return frames;
}

// Runs one load of the library from the database; `onLoaded` sees every media as it comes.
// Returns the milliseconds from the first media to the end of `settle` after the load.
qint64 Load(DbManager* db, const std::function<void(LocalLibrary*)>& attach, const std::function<void()>& settle)
{
    LocalLibrary library(db, nullptr);
    if (!library.InitPath())
        return -1;
    QElapsedTimer timer;
    bool started = false;
    QEventLoop loop;
    QObject::connect(&library, &LocalLibrary::LibraryMediaLoaded, [&]() {
        if (!started) {
            started = true;
            timer.start();
        }
    });
    attach(&library);
    QObject::connect(&library, &LocalLibrary::LibraryInitialized, &loop, &QEventLoop::quit);
    if (!library.StartInitialize())
        return -1;
    loop.exec();
    settle();
    const qint64 ms = started ? timer.elapsed() : -1;
    library.CancelInitialize();
    return ms;
}

// An item of the plain view: the media's thumbnail decoded when the view first asks for it
// (a paint), then kept as a pixmap.
class LazyThumbnailItem : public QStandardItem
{
public:
    explicit LazyThumbnailItem(const MediaFile& media)
        : m_media(media)
    {
    }
    QVariant data(int role) const override
    {
        if (role == Qt::DecorationRole && m_pixmap.isNull())
            m_pixmap = QPixmap::fromImage(m_media.GetThumbnail());
        if (role == Qt::DecorationRole)
            return m_pixmap;
        return QStandardItem::data(role);
    }

private:
    MediaFile m_media;
    mutable QPixmap m_pixmap;
};

// The items whose overlay is drawn and kept: the cells painted at least once.
int DrawnItems(const QAbstractItemModel* model)
{
    int drawn = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        drawn += model->index(row, 0).data().value<MediaFileModelItem>().GetThumbOverlay().isNull() ? 0 : 1;
    return drawn;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return VarneskBench::RunSizesInChildren(argv[0], {"5000", "10000"});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    const int videos = std::max(1, QString(argv[1]).toInt());

    DbManager db(app.GetSettings()->AppDataPath());
    if (!db.InitDBManager())
        return 1;
    const QString folder = QDir(app.GetSettings()->OriginalsPath()).filePath("2024-01-01 10-00-00");
    QDir().mkpath(folder);
    QStringList sources;
    for (int i = 0; i < KDistinctVideos; ++i) {
        CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
        options.seed = quint32(11 + i);
        options.creationTime += quint32(i * 3600);
        const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        QString error;
        if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
            printf("cannot write a video: %s\n", qPrintable(error));
            return 1;
        }
        sources << path;
    }
    QStringList paths = sources;
    for (int i = KDistinctVideos; i < videos; ++i) {
        const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        if (::link(QFile::encodeName(sources.at(i % KDistinctVideos)).constData(), QFile::encodeName(path).constData()) != 0)
            return 1;
        paths << path;
    }
    if (!VarneskBench::SeedRows(db.GetDbFilepath(), paths)) {
        printf("cannot seed the database\n");
        return 1;
    }
    printf("library: %d videos (hard links to %d files)\n", videos, KDistinctVideos);

    // Once without a view, so that both measured loads find the files in the page cache.
    const qint64 bare = Load(&db, [](LocalLibrary*) {}, []() {});

    // The VIDEOS page, in a window of its own, shown while the library loads: the load time.
    QWidget pageWindow;
    pageWindow.resize(KWindowSize);
    auto* pageLayout = new QVBoxLayout(&pageWindow);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    MyLibraryVideosView* page = nullptr;
    pageWindow.show();
    const qint64 pageMs = Load(
        &db,
        [&](LocalLibrary* library) {
            page = new MyLibraryVideosView(library, nullptr);
            pageLayout->addWidget(page);
        },
        [&]() {
            QCoreApplication::processEvents();
            page->findChild<LibraryMediaListView*>()->doItemsLayout();
            pageWindow.repaint();
        });
    const int rows = page->findChild<LibraryMediaListView*>()->ItemCount();
    pageWindow.hide();
    delete page;
    page = nullptr;

    // The frames, on a page that loads while its window is hidden: the window paints each
    // row as it first comes to the top of the grid, so the rows of the visible page would be
    // drawn during the load already. Shown after the load, it has drawn its first screen only.
    QWidget framesWindow;
    framesWindow.resize(KWindowSize);
    auto* framesLayout = new QVBoxLayout(&framesWindow);
    framesLayout->setContentsMargins(0, 0, 0, 0);
    Load(
        &db,
        [&](LocalLibrary* library) {
            page = new MyLibraryVideosView(library, nullptr);
            framesLayout->addWidget(page);
        },
        []() {});
    framesWindow.show();
    QCoreApplication::processEvents();
    LibraryMediaListView* grid = page->findChild<LibraryMediaListView*>();
    grid->doItemsLayout();
    framesWindow.repaint();
    const int rowHeight = grid->visualRect(grid->model()->index(0, 0)).height() + grid->spacing();
    auto* scrollArea = page->findChild<QScrollArea*>("scrollAreaLibraryList");
    const int drawnBefore = DrawnItems(grid->model());
    QWidget* screen = scrollArea->viewport();
    const Frames pageFrames =
        ScrollFrames(scrollArea->viewport(), scrollArea->verticalScrollBar(), rowHeight, "videos",
                     [grid, screen]() {
                         return UndecodedCells({grid}, screen, [](const QModelIndex& index) {
                             const MediaFileModelItem item = index.data().value<MediaFileModelItem>();
                             return !item.GetItemThumbnail().isNull() || item.GetMediaFile().IsThumbnailDecoded();
                         });
                     });
    const int mostPlaceholderPaints = pageFrames.mostPerCell;
    const int drawnFirstPass = DrawnItems(grid->model());
    // The same rows again: their thumbnails and overlays are drawn already.
    const Frames pageAgain = ScrollFrames(scrollArea->viewport(), scrollArea->verticalScrollBar(), rowHeight);

    // The plain list view with the same thumbnails.
    QListView plain;
    QStandardItemModel plainModel;
    plain.setViewMode(QListView::IconMode);
    plain.setResizeMode(QListView::Adjust);
    // The cells are alike: the layout asks the first for its size, not every item for its
    // picture (which would decode every thumbnail during the load).
    plain.setUniformItemSizes(true);
    plain.setSpacing(8);
    plain.setModel(&plainModel);
    plain.resize(KWindowSize);
    plain.show();
    const qint64 plainMs = Load(
        &db,
        [&](LocalLibrary* library) {
            QObject::connect(library, &LocalLibrary::LibraryMediaLoaded, [&](const LibraryMedia& media) {
                plainModel.appendRow(new LazyThumbnailItem(media.GetMediaFile()));
                if (plainModel.rowCount() == 1)
                    plain.setIconSize(media.GetMediaFile().GetThumbnailSize());
            });
        },
        [&]() {
            QCoreApplication::processEvents();
            plain.doItemsLayout();
            plain.repaint();
        });
    const int plainRowHeight = plain.visualRect(plainModel.index(0, 0)).height() + plain.spacing();
    const Frames plainFrames = ScrollFrames(plain.viewport(), plain.verticalScrollBar(), plainRowHeight);
    const Frames plainAgain = ScrollFrames(plain.viewport(), plain.verticalScrollBar(), plainRowHeight);

    printf("library load alone: %lld ms\n", bare);
    printf("VIDEOS page: %d rows, load %lld ms; frame median %.2f ms, 95th percentile %.2f ms; rows seen before: "
           "median %.2f ms, 95th percentile %.2f ms\n",
           rows, pageMs, pageFrames.median, pageFrames.p95, pageAgain.median, pageAgain.p95);
    printf("plain view:  %d rows, load %lld ms; frame median %.2f ms, 95th percentile %.2f ms; rows seen before: "
           "median %.2f ms, 95th percentile %.2f ms\n",
           plainModel.rowCount(), plainMs, plainFrames.median, plainFrames.p95, plainAgain.median, plainAgain.p95);
    printf("GUI-thread processor time per frame, first scroll: VIDEOS page median %.2f ms, 95th percentile %.2f ms; "
           "plain view median %.2f ms, 95th percentile %.2f ms\n",
           pageFrames.cpuMedian, pageFrames.cpuP95, plainFrames.cpuMedian, plainFrames.cpuP95);
    printf("VIDEOS page rows keeping an overlay of their own: %d before the first scroll, %d after it\n",
           drawnBefore, drawnFirstPass);
    printf("VIDEOS page first scroll at 60 rows a second%s: %d of %d frames with visible thumbnails not decoded, at "
           "most %d such frames for one cell\n",
           qEnvironmentVariableIsSet("VARNESK_BENCH_BUSY_CPUS") ? " with processors kept busy" : "",
           pageFrames.placeholderFrames, pageFrames.steps, mostPlaceholderPaints);
    VarneskBench::Result result;
    result.name = "library_grid_videos_p95_" + std::to_string(videos);
    result.ours = pageFrames.p95;
    result.reference = plainFrames.p95;
    result.tool = plainAgain.p95;
    result.unit = "ms";
    // The plain view decodes on the GUI thread by design: the target is the frame time itself.
    result.limit = 4.0;
    result.note = "p95 frame, first scroll; tool column: plain view's rows seen before; placeholder frames per "
                  "row " + QString::number(double(pageFrames.placeholderFrames) / std::max(1, pageFrames.steps), 'f', 2).toStdString()
                  + ", most per row " + std::to_string(mostPlaceholderPaints);
    VarneskBench::Print(result);
    printf("ratios: load %.2f x the plain view's, median frame %.2f x\n", double(pageMs) / std::max<qint64>(1, plainMs),
           pageFrames.median / std::max(0.001, plainFrames.median));
    delete page;

    if (qEnvironmentVariableIsSet("VARNESK_BENCH_HIGHLIGHTS")) {
        QWidget highlightsWindow;
        highlightsWindow.resize(KWindowSize);
        auto* highlightsLayout = new QVBoxLayout(&highlightsWindow);
        highlightsLayout->setContentsMargins(0, 0, 0, 0);
        LocalLibrary library(&db, nullptr);
        if (!library.InitPath())
            return 1;
        auto* highlightsPage = new HighlightsView(&library, nullptr);
        highlightsLayout->addWidget(highlightsPage);
        QEventLoop loop;
        QObject::connect(&library, &LocalLibrary::LibraryHighlightsInitialized, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        if (!library.StartInitialize())
            return 1;
        loop.exec();
        const qint64 highlightsMs = timer.elapsed();
        int highlightCount = 0;
        for (const LibraryHighlight::List& list : library.GetLocalHighlights())
            highlightCount += list.size();
        highlightsWindow.show();
        highlightsPage->OnShowingContentView();
        QCoreApplication::processEvents();
        auto* area = highlightsPage->findChild<QScrollArea*>("scrollAreaHighlightsLists");
        area->widget()->adjustSize();
        QCoreApplication::processEvents();
        QList<QListView*> grids;
        for (HighlightViewGroup* group : highlightsPage->GetGroups())
            grids << group->GetHighlightListView();
        QWidget* highlightsScreen = area->viewport();
        const Frames first =
            ScrollFrames(area->viewport(), area->verticalScrollBar(), 160, "highlights", [grids, highlightsScreen]() {
                return UndecodedCells(grids, highlightsScreen, [](const QModelIndex& index) {
                    return index.data().value<HighlightsModelItem>().GetLibraryHighlight().IsThumbnailDecoded();
                });
            });
        const int mostHighlightPlaceholders = first.mostPerCell;
        const Frames again = ScrollFrames(area->viewport(), area->verticalScrollBar(), 160);
        printf("HIGHLIGHTS page: %d highlights loaded in %lld ms, scroll range %d px; frame median %.2f ms, 95th "
               "percentile %.2f ms; rows seen before: median %.2f ms, 95th percentile %.2f ms\n",
               highlightCount, highlightsMs, area->verticalScrollBar()->maximum(), first.median,
               first.p95, again.median, again.p95);
        printf("HIGHLIGHTS page GUI-thread processor time per frame, first scroll: median %.2f ms, 95th percentile "
               "%.2f ms\n",
               first.cpuMedian, first.cpuP95);
        printf("HIGHLIGHTS page first scroll: %d of %d frames with visible thumbnails not decoded, at most %d such "
               "frames for one cell\n",
               first.placeholderFrames, first.steps, mostHighlightPlaceholders);
        VarneskBench::Result highlightsResult;
        highlightsResult.name = "library_grid_highlights_p95_" + std::to_string(videos);
        highlightsResult.ours = first.p95;
        highlightsResult.reference = plainFrames.p95;
        highlightsResult.tool = plainAgain.p95;
        highlightsResult.unit = "ms";
        highlightsResult.limit = 4.0;
        highlightsResult.note = "p95 frame, first scroll, against the plain view's; most placeholder frames per row "
                                + std::to_string(mostHighlightPlaceholders);
        VarneskBench::Print(highlightsResult);
        library.CancelInitialize();
        delete highlightsPage;
    }
    VideoFilesManager::Release();
    // The whole process: both pages (when asked for) and the plain view.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("peak RSS of the process: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
