// Scans a generated camera card of 2000 recordings (mostly photos, some small videos and
// photo series) and prints the time of the folder scan alone and of the scan with the
// building of every media, beside `find` with an `ffprobe` loop over the same files.
//
//   bench_card_scan [FOLDER]   (default: a temporary folder; the card is written once
//                               into FOLDER/card and reused when it is already there)

#include "BenchCard.h"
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

// Writes the card with a real photo and a small camera video for each of its files.
bool WriteCard(const QString& volume)
{
    CameraCardFixture card(volume);
    QString error;
    const QByteArray photo = CameraCardFixture::CameraPhoto(1).Jpeg();
    return VarneskBench::ForEachCardFile([&](const QString& folder, const QString& name, bool video) {
        if (!video)
            return card.AddFile(folder, name, photo);
        if (!card.AddVideo(folder, name, CameraCardFixture::VideoOptions(), &error)) {
            printf("cannot write a video: %s\n", qPrintable(error));
            return false;
        }
        return true;
    });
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

    QElapsedTimer timer;
    timer.start();
    if (QDir(volume + "/DCIM").exists()) {
        printf("reusing the card in %s\n", qPrintable(volume));
    } else if (!WriteCard(volume)) {
        printf("cannot write the card into %s\n", qPrintable(volume));
        return 1;
    } else {
        printf("card written into %s in %.0f ms\n", qPrintable(volume), timer.nsecsElapsed() / 1e6);
    }
    printf("%d recordings in %d files (%d folders)\n", VarneskBench::KCardRecordings, VarneskBench::KCardFiles,
           VarneskBench::KCardFolders);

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
