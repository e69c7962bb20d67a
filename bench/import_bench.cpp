// Imports 2 GiB of camera recordings (eight 256 MiB camera videos whose media data is
// filled with pseudo-random bytes) into a fresh library and prints the throughput beside
// `cp` of the same files into a folder on the same disk, in the same run: once until the
// copier returns, once until the copies are on disk (syncfs after it), each the median of
// three alternating runs. The import flushes every copy before the library records it. The
// reference is cp's own work (less its start-up, measured in the same run), the tool-started
// one its whole time; the target is an import at least as fast as cp to the same disk.
//
//   bench_import [FOLDER]   (default: a temporary folder; the sources are written once into
//                            FOLDER/sources and reused when they are already there)

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "LibraryImporter.h"
#include "LocalLibrary.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Varnesk;

namespace {

using VarneskBench::Median;

constexpr int KVideos = 8;
constexpr quint32 KPaddingBytes = 256u * 1024u * 1024u;
constexpr int KRuns = 3;

// Replaces the holes of a sparse file by pseudo-random bytes, so that the file is fully
// written on disk and no copier can skip or compress anything.
bool FillHoles(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(42);
    bool ok = true;
    off_t position = 0;
    while (ok && position < size) {
        const off_t hole = ::lseek(fd, position, SEEK_HOLE);
        if (hole < 0 || hole >= size)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0)
            data = size;
        for (off_t at = hole; ok && at < data; at += chunk.size()) {
            random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            const size_t count = size_t(qMin<off_t>(chunk.size(), data - at));
            ok = ::pwrite(fd, chunk.constData(), count, at) == ssize_t(count);
        }
        position = data;
    }
    ::fsync(fd);
    ::close(fd);
    return ok;
}

QStringList WriteSources(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList sources;
    const QString first = folder + "/M0010001.MP4";
    if (!QFileInfo::exists(first)) {
        VarneskTest::CameraMp4Fixture::Options options;
        options.seconds = 2;
        options.mdatPadding = KPaddingBytes;
        QString error;
        const QString sparse = folder + "/sparse.mp4";
        if (!VarneskTest::CameraMp4Fixture::Write(sparse, options, nullptr, &error) || !FillHoles(sparse)
            || !QFile::rename(sparse, first)) {
            std::printf("cannot write the source video: %s\n", qPrintable(error));
            return {};
        }
    }
    sources << first;
    for (int i = 2; i <= KVideos; ++i) {
        const QString path = folder + QString("/M001%1.MP4").arg(i, 4, 10, QChar('0'));
        if (!QFileInfo::exists(path) && !QFile::copy(first, path))
            return {};
        sources << path;
    }
    return sources;
}

void SyncDisk(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

struct Timing
{
    double returned = -1; // seconds until the copier returned
    double onDisk = -1;   // seconds until the copies were on disk
};

// cp of the sources into a fresh folder.
Timing RunCp(const QStringList& sources, const QString& target)
{
    Timing timing;
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    SyncDisk(target);
    QElapsedTimer timer;
    timer.start();
    if (!VarneskBench::RunTool("cp", sources + QStringList{target}).ok)
        return timing;
    timing.returned = timer.nsecsElapsed() / 1e9;
    SyncDisk(target);
    timing.onDisk = timer.nsecsElapsed() / 1e9;
    QDir(target).removeRecursively();
    return timing;
}

// An import of the sources into the library.
Timing RunImport(LocalLibrary* library, const QStringList& sources)
{
    Timing timing;
    MediaFileList media;
    for (const QString& path : sources)
        media << MediaFile(path);
    const QString originals = OstrelMorvelApp::Instance()->GetSettings()->OriginalsPath();
    SyncDisk(originals);
    QEventLoop loop;
    int result = -1;
    QElapsedTimer timer;
    timer.start();
    LibraryImporter* importer = library->CreateImporter("BENCH");
    QObject::connect(importer, &LibraryImporter::Finished, &loop, [&](LibraryImporter::ImportResult value) {
        result = value;
        loop.quit();
    });
    importer->Import(media);
    loop.exec();
    timing.returned = timer.nsecsElapsed() / 1e9;
    SyncDisk(originals);
    timing.onDisk = timer.nsecsElapsed() / 1e9;
    delete importer;
    VideoFilesManager::Release();
    if (result != LibraryImporter::ImportSucceeded)
        return Timing();
    // Deleted again through the library, so that every run starts from the same state.
    library->RemoveFromDB(library->GetLibraryMediaList());
    QDir(originals).removeRecursively();
    QDir().mkpath(originals);
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.bench", "Korvane", "Korvane Ostrel Morvel");
    QTemporaryDir temporary;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    // The library lies on the same disk as the sources and cp's target.
    // Its folders are made here: the library does not make the folders of a chosen library
    // that are missing.
    OstrelMorvelSettings* settings = app.GetSettings();
    settings->SetLibraryPath(root + "/library");
    for (const QString& folder : {settings->LibraryPath(), settings->OriginalsPath(), settings->HighlightsPath(),
                                  settings->StoriesPath(), settings->LogsPath()})
        QDir().mkpath(folder);

    const QStringList sources = WriteSources(root + "/sources");
    if (sources.isEmpty())
        return 1;
    qint64 bytes = 0;
    for (const QString& path : sources)
        bytes += QFileInfo(path).size();

    DbManager db(app.GetSettings()->AppDataPath());
    LocalLibrary library(&db, nullptr);
    if (!db.InitDBManager() || !library.InitPath() || !library.StartInitialize()) {
        std::printf("cannot open the library\n");
        return 1;
    }

    QList<double> cpReturned, cpOnDisk, importReturned, importOnDisk;
    for (int run = 0; run < KRuns; ++run) {
        const Timing cp = RunCp(sources, root + "/cp-target");
        const Timing import = RunImport(&library, sources);
        if (cp.onDisk <= 0 || import.onDisk <= 0) {
            std::printf("run %d failed\n", run + 1);
            return 1;
        }
        std::printf("run %d: cp %.2f s (%.2f s on disk), import %.2f s (%.2f s on disk)\n", run + 1, cp.returned,
                    cp.onDisk, import.returned, import.onDisk);
        std::fflush(stdout);
        cpReturned << cp.returned;
        cpOnDisk << cp.onDisk;
        importReturned << import.returned;
        importOnDisk << import.onDisk;
    }
    const double mib = bytes / (1024.0 * 1024.0);
    std::printf("%d files, %.0f MiB (chunk %lld KiB)\n", int(sources.size()), mib,
                LibraryImporter::KCopyChunkBytes / 1024);
    std::printf("                 cp MiB/s   import MiB/s   import/cp\n");
    std::printf("until returned  %9.1f  %13.1f  %10.2f\n", mib / Median(cpReturned), mib / Median(importReturned),
                Median(cpReturned) / Median(importReturned));
    std::printf("until on disk   %9.1f  %13.1f  %10.2f\n", mib / Median(cpOnDisk), mib / Median(importOnDisk),
                Median(cpOnDisk) / Median(importOnDisk));
    const double cpStart = VarneskBench::ToolStartSeconds("cp");
    VarneskBench::Result result;
    result.name = "import_on_disk";
    result.ours = Median(importOnDisk);
    result.reference = Median(cpOnDisk) - cpStart;
    result.tool = Median(cpOnDisk);
    result.target = 1.0;
    result.note = QString::number(mib, 'f', 0).toStdString() + " MiB";
    VarneskBench::Print(result);
    return 0;
}
