// Scans a generated camera card of 2000 recordings (mostly photos, some small videos and
// photo series) and prints the time of the folder scan alone and of the scan with the
// building of every media. The reference does what ffprobe would do for each file, without
// ffprobe's start-ups: it walks the card's folders in this process and opens and probes every
// file (`avformat_open_input`, `avformat_find_stream_info`) with the same FFmpeg library, one
// after the other. The tool-started column is `find` with an `ffprobe` loop over the files
// (one at a time, and eight at once, printed): an ffprobe start costs 0.1-0.4 s here, so the
// loops probe an even sample of about a hundred of the files and their wall times are scaled
// to all of them (VARNESK_BENCH_PROBE_ALL=1 probes every file). Subtracting the start-ups from
// such a loop left a few milliseconds of work in seconds of noise, scaled twentyfold.
//
//   bench_card_scan [FOLDER]   (default: a temporary folder; the card is written once
//                               into FOLDER/card and reused when it is already there)

#include "BenchResult.h"
#include "BenchTools.h"
#include "BenchCard.h"
#include "CameraCardFixture.h"
#include "DCIMMediaFinder.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
}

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

// ffprobe over each file, `parallel` at a time: the wall time in milliseconds.
double ProbeEach(const QStringList& files, int parallel)
{
    const QStringList probe{"-v", "error", "-show_entries", "format=duration:format_tags=creation_time", "-of",
                            "csv=p=0"};
    QElapsedTimer timer;
    timer.start();
    QList<QProcess*> running;
    int next = 0;
    while (next < files.size() || !running.isEmpty()) {
        while (running.size() < parallel && next < files.size()) {
            auto* process = new QProcess;
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start("ffprobe", probe + QStringList{files.at(next++)});
            running << process;
        }
        QProcess* first = running.takeFirst();
        first->waitForFinished(-1);
        delete first;
    }
    return timer.nsecsElapsed() / 1e6;
}

// The card's files found and probed one after the other in this process: milliseconds, and
// in *probed the files that opened.
double ProbeInProcess(const QString& volume, int* probed)
{
    av_log_set_level(AV_LOG_QUIET);
    *probed = 0;
    QElapsedTimer timer;
    timer.start();
    QDirIterator files(volume + "/DCIM", {"*.MP4", "*.JPG"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray path = QFile::encodeName(files.next());
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0)
            continue;
        if (avformat_find_stream_info(context, nullptr) >= 0)
            ++*probed;
        avformat_close_input(&context);
    }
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

    const VarneskBench::ToolRun find = VarneskBench::RunTool(
        "find", {volume + "/DCIM", "-type", "f", "(", "-name", "*.MP4", "-o", "-name", "*.JPG", ")"});
    const QStringList files = QString::fromLocal8Bit(find.output).split('\n', Qt::SkipEmptyParts);
    const double findMs = find.wallSeconds * 1e3;
    QStringList sample;
    const int stride = qEnvironmentVariableIntValue("VARNESK_BENCH_PROBE_ALL") ? 1 : std::max(1, int(files.size()) / 100);
    for (int i = 0; i < files.size(); i += stride)
        sample << files.at(i);
    const double scale = sample.isEmpty() ? 1.0 : double(files.size()) / sample.size();
    const double sampleProbeMs = ProbeEach(sample, 1);
    const double probeMs = sampleProbeMs * scale;
    const double probeParallelMs = ProbeEach(sample, 8) * scale;
    int probed = 0;
    const double inProcessMs = ProbeInProcess(volume, &probed);
    printf("ffprobe sample                 : %d of %d files (times below scaled by %.2f)\n", int(sample.size()),
           int(files.size()), scale);

    printf("folder scan (Search)           : %9.1f ms, %d recordings\n", scanMs, scanned);
    printf("scan + media building (finder) : %9.1f ms, %d media in %d batches, first batch after %.1f ms\n",
           buildMs, reported, batches, firstBatchMs);
    printf("find                           : %9.1f ms\n", findMs);
    printf("find + ffprobe, one at a time  : %9.1f ms\n", probeMs);
    printf("find + ffprobe, 8 in parallel  : %9.1f ms\n", probeParallelMs);
    printf("the same probes in this process: %9.1f ms, %d of %d files\n", inProcessMs, probed, int(files.size()));
    VarneskBench::Result result;
    result.name = "card_scan";
    result.ours = buildMs;
    result.reference = inProcessMs;
    result.tool = findMs + probeMs;
    result.unit = "ms";
    result.note = std::to_string(reported) + " media";
    VarneskBench::Print(result);
    return reported == scanned ? 0 : 1;
}
