// Loads a library of 1000 camera videos with 10 highlights each from a seeded database,
// as the program does at start, and prints the wall time of the media load and of the
// highlight load, the peak resident memory and the open files before, during and after.
//
//   bench_library_load [VIDEOS]   (default 1000)

#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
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

// One transaction for all rows, through the sqlite3 shell.
bool SeedRows(const QString& db, const QStringList& paths)
{
    QString sql = "BEGIN;\n";
    for (int i = 0; i < paths.size(); ++i) {
        sql += QString("INSERT INTO movie (id, filepath, type, import_camera_id) VALUES ('%1', '%2', 0, 'BENCH');\n")
                   .arg(i + 1, 32, 16, QChar('0'))
                   .arg(QString(paths.at(i)).replace("'", "''"));
    }
    sql += "COMMIT;\n";
    const QString script = db + ".seed.sql";
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(sql.toUtf8()) < 0)
        return false;
    file.close();
    return VarneskTest::RunProcess("sqlite3", {db, ".read \"" + script + "\""}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    const int videos = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 1000;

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
    if (!SeedRows(db.GetDbFilepath(), paths)) {
        printf("cannot seed the database\n");
        return 1;
    }
    printf("library: %d videos of %lld bytes, %d highlights each\n", videos, QFileInfo(first).size(),
           KHighlightsPerVideo);

    const int filesBefore = OpenFiles();
    const long rssBefore = PeakRssKb();
    int filesPeak = filesBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&filesPeak]() { filesPeak = std::max(filesPeak, OpenFiles()); });
    sampler.start(5);

    QElapsedTimer timer;
    qint64 mediaMs = -1;
    int highlightCount = 0;
    QEventLoop loop;
    QObject::connect(&library, &LocalLibrary::LibraryInitialized, [&]() { mediaMs = timer.elapsed(); });
    QObject::connect(&library, &LocalLibrary::HighlightsLoadedToLibrary,
                     [&](const MediaFile&, const LibraryHighlight::List& list) { highlightCount += list.size(); });
    QObject::connect(&library, &LocalLibrary::LibraryHighlightsInitialized, &loop, &QEventLoop::quit);
    timer.start();
    if (!library.StartInitialize())
        return 1;
    loop.exec();
    const qint64 totalMs = timer.elapsed();
    sampler.stop();

    printf("media loaded:      %d of %d in %lld ms\n", library.GetLibraryMediaList().size(), videos, mediaMs);
    printf("highlights loaded: %d in %lld ms after start (%lld ms after the media)\n", highlightCount, totalMs,
           totalMs - mediaMs);
    printf("peak RSS:          %ld MB before the load, %ld MB after\n", rssBefore / 1024, PeakRssKb() / 1024);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    printf("open files:        %d before, %d at most during (sampled every 5 ms), %d after (limit %llu)\n",
           filesBefore, filesPeak, OpenFiles(), static_cast<unsigned long long>(limit.rlim_cur));
    VideoFilesManager::Release();
    return 0;
}
