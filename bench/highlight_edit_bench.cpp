// How long a user waits for a highlight edit (add, trim, delete) of a video on a camera card:
// an exFAT card image on a loop device, mounted through the FUSE exFAT driver as cards are
// here, holding one camera file; each edit through the camera-file manager, until it reports
// the edit done (on the card's disk). The reference, in turns with ours on the same file: the
// same changed record written in place with pwrite and made durable with fdatasync, the least
// any durable edit costs. The tool-started column: dd writing the record with conv=notrunc,fdatasync.
// The target is an absolute limit of the median edit: 100 ms.
//
//   bench_highlight_edit [FOLDER]   (default: a temporary folder; needs root, /dev/fuse, a loop
//                                    device, mkfs.exfat and mount.exfat-fuse)

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraMp4Fixture.h"
#include "KVTag.h"
#include "VideoFilesManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using Varnesk::VideoFilesManager;
using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr qint64 KImageBytes = 64ll * 1024 * 1024;

int Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

double Percentile(QVector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? NAN : values.at(std::min(int(values.size() * fraction), values.size() - 1));
}

// Writes `bytes` at `position` and waits for the disk: the least a durable edit costs.
bool WriteDurably(const QString& path, qint64 position, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), position) == bytes.size()
        && ::fdatasync(fd) == 0;
    ::close(fd);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    for (const QString& tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse", "dd"}) {
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
            std::fprintf(stderr, "bench_highlight_edit: %s is missing\n", qPrintable(tool));
            return 1;
        }
    }
    auto tool = [](const QString& name) {
        return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    };
    const QString image = QDir(folder).filePath("card.img");
    const QString mountPoint = QDir(folder).filePath("KV_CAM");
    QDir().mkpath(mountPoint);
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(KImageBytes))
            return 1;
    }
    if (Run(tool("mkfs.exfat"), {"-L", "KV_CAM", image}) != 0)
        return 1;
    QByteArray output;
    if (Run(tool("losetup"), {"--find", "--show", image}, &output) != 0)
        return 1;
    const QString loop = QString::fromLocal8Bit(output).trimmed();
    const auto cleanup = qScopeGuard([&] {
        VideoFilesManager::Release();
        umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        Run(tool("losetup"), {"-d", loop});
    });
    if (Run(tool("mount.exfat-fuse"), {loop, mountPoint}) != 0) {
        std::fprintf(stderr, "bench_highlight_edit: cannot mount the card image\n");
        return 1;
    }
    const QString cardFolder = QDir(mountPoint).filePath("DCIM/100KVCAM");
    QDir().mkpath(cardFolder);
    const QString path = QDir(cardFolder).filePath("GX010001.MP4");
    CameraMp4Fixture::Options options;
    options.previewCount = 8;
    options.seconds = 10;
    CameraMp4Fixture::Layout layout;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, &layout, &error)) {
        std::fprintf(stderr, "bench_highlight_edit: %s\n", qPrintable(error));
        return 1;
    }
    ::sync();

    VideoFilesManager* manager = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    if (!manager->GetHighlights(path, tags))
        return 1;
    const int rounds = VarneskBench::Rounds(20);
    QVector<double> ours;
    QVector<double> reference;
    // A record in the middle of the table: its first 30 bytes (id, type, times).
    const qint64 recordPosition = layout.highlightTableOffset + 100 * 1024;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        KVTag created;
        timer.start();
        if (!manager->CreateManualHighlight(path, 2.0f + round * 0.1f, created))
            return 1;
        ours << timer.nsecsElapsed() / 1e6;
        created.end = created.end - 0.5f;
        timer.start();
        if (!manager->UpdateHighlight(path, created))
            return 1;
        ours << timer.nsecsElapsed() / 1e6;
        timer.start();
        if (!manager->DeleteHighlight(path, created))
            return 1;
        ours << timer.nsecsElapsed() / 1e6;

        for (int i = 0; i < 3; ++i) {
            const QByteArray record(30, char('a' + (round + i) % 26));
            timer.start();
            if (!WriteDurably(path, recordPosition, record))
                return 1;
            reference << timer.nsecsElapsed() / 1e6;
        }
        // The reference's bytes go back to zero: that slot stays free for the next round.
        WriteDurably(path, recordPosition, QByteArray(30, '\0'));
    }
    VideoFilesManager::Release();

    QElapsedTimer ddTimer;
    ddTimer.start();
    Run(tool("dd"), {"if=/dev/zero", "of=" + path, "bs=30", "count=1", "seek=" + QString::number(recordPosition),
                     "oflag=seek_bytes", "conv=notrunc,fdatasync", "status=none"});
    const double dd = ddTimer.nsecsElapsed() / 1e6;

    VarneskBench::Result result;
    result.name = "highlight_edit_card";
    result.unit = "ms";
    result.ours = Median(ours);
    result.reference = Median(reference);
    result.limit = 100;
    result.tool = dd;
    char note[160];
    std::snprintf(note, sizeof note, "median of %d edits on exFAT through FUSE; p95 %.1f ms, worst %.1f ms",
                  int(ours.size()), Percentile(ours, 0.95), Percentile(ours, 1.0));
    result.note = note;
    VarneskBench::Print(result);
    return 0;
}
