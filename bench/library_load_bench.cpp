// Loads a library of camera videos with 10 highlights each from a seeded database, as the
// program does at start, and prints the wall time of the media load and of the highlight
// load, the peak and the remaining resident memory, and the open files before, during and
// after. Then it asks for the thumbnails as a page of the library does when it paints: one
// screenful of 60 for the first time and again, and every thumbnail once.
//
//   bench_library_load            1000, 5000 and 10,000 videos, each in a process of its own
//   bench_library_load VIDEOS     one library of that many videos
//
// The library of 10,000 videos has targets: loaded (media and highlights) within 3 s, and at
// most 250 MB resident after the load (two result rows).

#include "BenchResult.h"
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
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
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

namespace {

constexpr int KHighlightsPerVideo = 10;
constexpr int KScreenful = 60;

int OpenFiles()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of the whole process (every thread), in milliseconds.
double ProcessorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long CurrentRssKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Microseconds to get the thumbnails of the given highlights, each painted once.
double ThumbnailsUs(const LibraryHighlight::List& highlights, qint64* pixels)
{
    QElapsedTimer timer;
    timer.start();
    for (const LibraryHighlight& highlight : highlights)
        *pixels += highlight.GetThumbnail().width();
    return timer.nsecsElapsed() / 1000.0;
}

bool WriteVideo(const QString& path)
{
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
    options.highlights.clear();
    for (int i = 0; i < KHighlightsPerVideo; ++i) {
        CameraHighlight highlight;
        highlight.slot = i;
        highlight.id = QUuid::createUuid();
        highlight.start = 0.08f * i;
        highlight.end = highlight.start + 0.2f;
        options.highlights << highlight;
    }
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        printf("cannot write the video: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return VarneskBench::RunSizesInChildren(argv[0], {"1000", "5000", "10000"});

    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    const int videos = std::max(1, QString(argv[1]).toInt());

    DbManager db(app.GetSettings()->AppDataPath());
    if (!db.InitDBManager())
        return 1;
    LocalLibrary library(&db, nullptr);
    if (!library.InitPath())
        return 1;

    const QString folder = QDir(app.GetSettings()->OriginalsPath()).filePath("2024-01-01 10-00-00");
    QDir().mkpath(folder);
    const QString first = QDir(folder).filePath("KV_0001.MP4");
    if (!WriteVideo(first))
        return 1;
    QStringList paths{first};
    for (int i = 2; i <= videos; ++i) {
        const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(i, 4, 10, QChar('0')));
        if (!QFile::copy(first, path))
            return 1;
        paths << path;
    }
    if (!VarneskBench::SeedRows(db.GetDbFilepath(), paths)) {
        printf("cannot seed the database\n");
        return 1;
    }
    printf("library: %d videos of %lld bytes, %d highlights each\n", videos, QFileInfo(first).size(),
           KHighlightsPerVideo);

    const int filesBefore = OpenFiles();
    const long rssBefore = PeakRssKb();
    const long currentBefore = CurrentRssKb();
    int filesPeak = filesBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&filesPeak]() { filesPeak = std::max(filesPeak, OpenFiles()); });
    sampler.start(5);

    QElapsedTimer timer;
    qint64 mediaMs = -1;
    int highlightCount = 0;
    LibraryHighlight::List highlights;
    QEventLoop loop;
    QObject::connect(&library, &LocalLibrary::LibraryInitialized, [&]() { mediaMs = timer.elapsed(); });
    QObject::connect(&library, &LocalLibrary::HighlightsLoadedToLibrary,
                     [&](const MediaFile&, const LibraryHighlight::List& list) {
                         highlightCount += list.size();
                         highlights += list;
                     });
    QObject::connect(&library, &LocalLibrary::LibraryHighlightsInitialized, &loop, &QEventLoop::quit);
    const double processorBefore = ProcessorMs();
    timer.start();
    if (!library.StartInitialize())
        return 1;
    loop.exec();
    const qint64 totalMs = timer.elapsed();
    const double processorMs = ProcessorMs() - processorBefore;
    sampler.stop();

    printf("media loaded:      %d of %d in %lld ms\n", library.GetLibraryMediaList().size(), videos, mediaMs);
    printf("highlights loaded: %d in %lld ms after start (%lld ms after the media)\n", highlightCount, totalMs,
           totalMs - mediaMs);
    printf("processor time:    %.0f ms over all threads during the load\n", processorMs);
    const long currentAfter = CurrentRssKb();
    printf("peak RSS:          %ld MB before the load, %ld MB after\n", rssBefore / 1024, PeakRssKb() / 1024);
    // Per video: its media (with the media's own thumbnail) and its highlights.
    printf("resident:          %ld MB after the load, %.1f KB more per video with its %d highlights\n",
           currentAfter / 1024, double(currentAfter - currentBefore) / videos, KHighlightsPerVideo);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    printf("open files:        %d before, %d at most during (sampled every 5 ms), %d after (limit %llu)\n",
           filesBefore, filesPeak, OpenFiles(), static_cast<unsigned long long>(limit.rlim_cur));

    // As a page paints: the first screenful, the same screenful again, then every thumbnail.
    qint64 pixels = 0;
    const LibraryHighlight::List screen = highlights.mid(highlights.size() / 2, KScreenful);
    const double firstUs = ThumbnailsUs(screen, &pixels);
    const double againUs = ThumbnailsUs(screen, &pixels);
    const double allUs = ThumbnailsUs(highlights, &pixels);
    printf("thumbnails:        %d on screen first %.1f ms, again %.2f ms; all %d once %.0f ms (%.0f us each)\n",
           screen.size(), firstUs / 1000.0, againUs / 1000.0, highlights.size(), allUs / 1000.0,
           highlights.isEmpty() ? 0.0 : allUs / highlights.size());
    printf("peak RSS after painting every thumbnail: %ld MB\n", PeakRssKb() / 1024);
    // No reference: the absolute figures, with targets for the library of 10,000 videos.
    constexpr int KTargetVideos = 10000;
    VarneskBench::Result result;
    result.name = "library_load_" + std::to_string(videos);
    result.ours = double(totalMs);
    result.unit = "ms";
    result.note = "media and highlights; " + std::to_string(currentAfter / 1024) + " MB resident after";
    if (videos == KTargetVideos)
        result.limit = 3000;
    VarneskBench::Print(result);
    if (videos == KTargetVideos) {
        VarneskBench::Result resident;
        resident.name = "library_load_" + std::to_string(videos) + "_resident";
        resident.ours = currentAfter / 1024.0;
        resident.unit = "MB";
        resident.limit = 250;
        resident.note = "resident memory after the load";
        VarneskBench::Print(resident);
    }
    VideoFilesManager::Release();
    return 0;
}
