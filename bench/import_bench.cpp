// Imports 2 GiB of camera recordings (eight 256 MiB camera videos whose media data is
// filled with pseudo-random bytes) into a fresh library and prints the throughput beside
// `cp` of the same files into a folder on the same disk, in the same run: once until the
// copier returns, once until the copies are on disk (syncfs after it), each the median of
// three alternating runs. The import flushes every copy before the library records it. The
// reference is cp's own work (less its start-up, measured in the same run), the tool-started
// one its whole time; the target is an import at least as fast as cp to the same disk.
// Each side starts on a quiet disk (WaitForQuietDisk): the disk goes on writing for tens of
// seconds after a flush of gigabytes has returned, and whichever side came right after the
// sources were written or after the other side's copies paid for it.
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

#include <QThread>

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

// Seconds a write of 8 MiB and its flush take in the folder's file system.
double ProbeWrite(const QString& folder)
{
    static const QByteArray block(8 * 1024 * 1024, '\x5a');
    const QByteArray path = QFile::encodeName(folder + "/disk-probe");
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const bool ok = ::write(fd, block.constData(), size_t(block.size())) == block.size() && ::fdatasync(fd) == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    ::close(fd);
    ::unlink(path.constData());
    return ok ? seconds : -1;
}

// The probe's time on the disk before the bench wrote anything (the best of five).
double gQuietProbe = -1;

// Waits until the disk has caught up with what was written before: a flush (syncfs, fsync)
// returns once the data has left this system, while the virtual disk underneath still writes
// it out. Measured outside the bench, pinned, at load 20: cp -r of the 2 GiB of sources and
// sync -f took 3.0 s on a quiet disk, 30.5 s right after 2 GiB of other files had been written
// and flushed, 15.4 s after that and 10.1 s twenty seconds later. The sources are written just
// before the first round and each side writes 2 GiB just before the other, so without the
// wait the first cp took 8.3-9.9 s and the later ones 5.05-6.74 s against 4.91-4.93 s for the
// same cp outside the bench. Quiet: three probes in a row within 1.5 times the first
// probes' best (at most 90 s). Returns the seconds waited.
double WaitForQuietDisk(const QString& folder)
{
    QElapsedTimer waited;
    waited.start();
    int quietInRow = 0;
    while (quietInRow < 3 && waited.elapsed() < 90000) {
        const double probe = ProbeWrite(folder);
        quietInRow = probe >= 0 && probe <= 1.5 * gQuietProbe ? quietInRow + 1 : 0;
        QThread::msleep(200);
    }
    return waited.nsecsElapsed() / 1e9;
}

struct Timing
{
    double returned = -1; // seconds until the copier returned
    double onDisk = -1;   // seconds until the copies were on disk
    double waited = 0;    // seconds waited for a quiet disk before
};

// cp of the sources into a fresh folder.
Timing RunCp(const QStringList& sources, const QString& target)
{
    Timing timing;
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    SyncDisk(target);
    timing.waited = WaitForQuietDisk(target);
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
    const double waited = WaitForQuietDisk(originals);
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
    timing.waited = waited;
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

    QDir().mkpath(root);
    for (int i = 0; i < 5; ++i) {
        const double probe = ProbeWrite(root);
        if (probe >= 0 && (gQuietProbe < 0 || probe < gQuietProbe))
            gQuietProbe = probe;
    }
    if (gQuietProbe < 0) {
        std::printf("cannot write in %s\n", qPrintable(root));
        return 1;
    }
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
        std::printf("run %d: cp %.2f s (%.2f s on disk), import %.2f s (%.2f s on disk); waited for a quiet disk "
                    "%.1f s before cp, %.1f s before the import (8 MiB probe %.3f s when quiet)\n",
                    run + 1, cp.returned, cp.onDisk, import.returned, import.onDisk, cp.waited, import.waited,
                    gQuietProbe);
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
