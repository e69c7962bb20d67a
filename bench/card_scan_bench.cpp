// Scans a generated camera card of 2000 recordings (mostly photos, some small videos and
// photo series) and prints the time of the folder scan alone and of the scan with the
// building of every media, beside `find` with an `ffprobe` loop over the same files.
//
//   bench_card_scan [FOLDER]   (default: a temporary folder; the card is written once
//                               into FOLDER/card and reused when it is already there)

#include "CameraCardFixture.h"
#include "DCIMMediaFinder.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;

namespace {

constexpr int KFolders = 10;
constexpr int KPhotosPerFolder = 150;
constexpr int KVideosPerFolder = 40;
constexpr int KSeriesPerFolder = 10; // three photos each
constexpr int KSeriesLength = 3;
constexpr int KRecordings = KFolders * (KPhotosPerFolder + KVideosPerFolder + KSeriesPerFolder);

struct CardCounts
{
    int recordings = 0;
    int files = 0;
};

bool WriteCard(const QString& volume, CardCounts& counts)
{
    CameraCardFixture card(volume);
    QString error;
    const QByteArray photo = CameraCardFixture::CameraPhoto(1).Jpeg();
    for (int f = 0; f < KFolders; ++f) {
        const QString folder = QString("%1KVCAM").arg(100 + f);
        for (int i = 1; i <= KPhotosPerFolder; ++i) {
            if (!card.AddFile(folder, QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0')), photo))
                return false;
        }
        for (int i = 1; i <= KVideosPerFolder; ++i) {
            const QString name = QString("M%1%2.MP4").arg(100 + f).arg(i, 4, 10, QChar('0'));
            if (!card.AddVideo(folder, name, CameraCardFixture::VideoOptions(), &error)) {
                printf("cannot write a video: %s\n", qPrintable(error));
                return false;
            }
        }
        for (int s = 0; s < KSeriesPerFolder; ++s) {
            for (int i = 1; i <= KSeriesLength; ++i) {
                const QString name = QString("I%1%2.JPG").arg(200 + f * KSeriesPerFolder + s).arg(i, 4, 10, QChar('0'));
                if (!card.AddFile(folder, name, photo))
                    return false;
            }
        }
    }
    counts.recordings = KRecordings;
    counts.files = KFolders * (KPhotosPerFolder + KVideosPerFolder + KSeriesPerFolder * KSeriesLength);
    return true;
}

double RunShell(const QString& script)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start("bash", {"-c", script});
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString base = app.arguments().size() > 1 ? app.arguments()[1] : temporary.path();
    const QString volume = QDir(base).filePath("card");

    CardCounts counts;
    QElapsedTimer timer;
    timer.start();
    if (QDir(volume + "/DCIM").exists()) {
        counts.recordings = KRecordings;
        counts.files = KFolders * (KPhotosPerFolder + KVideosPerFolder + KSeriesPerFolder * KSeriesLength);
        printf("reusing the card in %s\n", qPrintable(volume));
    } else if (!WriteCard(volume, counts)) {
        printf("cannot write the card into %s\n", qPrintable(volume));
        return 1;
    } else {
        printf("card written into %s in %.0f ms\n", qPrintable(volume), timer.nsecsElapsed() / 1e6);
    }
    printf("%d recordings in %d files (%d folders)\n", counts.recordings, counts.files, KFolders);

    VideoFilesManager::Instance();

    timer.restart();
    const int scanned = DCIMMediaFinder::Search(volume).count();
    const double scanMs = timer.nsecsElapsed() / 1e6;

    DCIMMediaFinder finder(nullptr);
    int reported = 0;
    int batches = 0;
    double firstBatchMs = -1;
    QEventLoop loop;
    QObject::connect(&finder, &DCIMMediaFinder::MediaFilesFound, [&](const MediaFileList& media) {
        if (firstBatchMs < 0)
            firstBatchMs = timer.nsecsElapsed() / 1e6;
        reported += media.count();
        ++batches;
    });
    QObject::connect(&finder, &DCIMMediaFinder::Finished, &loop, &QEventLoop::quit);
    timer.restart();
    finder.Start(volume);
    loop.exec();
    const double buildMs = timer.nsecsElapsed() / 1e6;
    VideoFilesManager::Release();

    const QString files = QString("find '%1/DCIM' -type f \\( -name '*.MP4' -o -name '*.JPG' \\)").arg(volume);
    const double findMs = RunShell(files + " > /dev/null");
    const QString probe = "ffprobe -v error -show_entries format=duration:format_tags=creation_time -of csv=p=0";
    const double probeMs = RunShell(files + " -print0 | xargs -0 -n1 " + probe + " > /dev/null 2>&1");
    const double probeParallelMs = RunShell(files + " -print0 | xargs -0 -n1 -P8 " + probe + " > /dev/null 2>&1");

    printf("folder scan (Search)           : %9.1f ms, %d recordings\n", scanMs, scanned);
    printf("scan + media building (finder) : %9.1f ms, %d media in %d batches, first batch after %.1f ms\n",
           buildMs, reported, batches, firstBatchMs);
    printf("find                           : %9.1f ms\n", findMs);
    printf("find + ffprobe, one at a time  : %9.1f ms\n", probeMs);
    printf("find + ffprobe, 8 in parallel  : %9.1f ms\n", probeParallelMs);
    return reported == scanned ? 0 : 1;
}
