// The cost of one scrub frame of a highlight thumbnail (HighlightLoader::GetHighlightThumbnail
// on a camera file, as the highlight lists call it on the GUI thread for every mouse move),
// beside ffmpeg extracting the frame of the same moment from the same file: its own real time
// (-benchmark's rtime, after it opened the file and sought) is the reference, its wall time
// with the start-up the tool-started one.
//
//   bench_highlight_scrub [FOLDER]   (default: a temporary folder)
//
// Prints the median and 95th percentile per frame over a sweep across a highlight, the cold
// first frame (file opened), ffmpeg's median, the ratio ours / ffmpeg and the load average.
// Targets: at most 16 ms per frame and a ratio below 1.

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "HighlightLoader.h"
#include "MediaFile.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

constexpr int KFrames = 400;
constexpr int KToolRuns = 15;
constexpr double KStart = 5.0;
constexpr double KEnd = 20.0;

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5));
    return values.at(index);
}

QString LoadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString("?");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath("KV_0001.MP4");

    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
    options.seconds = 30;
    options.videoWidth = 1280;
    options.videoHeight = 720;
    options.previewCount = 30;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        std::fprintf(stderr, "cannot write the camera file: %s\n", qPrintable(error));
        return 1;
    }
    Varnesk::VideoFilesManager::Instance();
    const Varnesk::MediaFile video(path, false);
    if (video.GetDuration() <= 0) {
        std::fprintf(stderr, "the camera file has no duration\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QImage frame = Varnesk::HighlightLoader::GetHighlightThumbnail(video, KStart, KEnd, 0.0);
    const double coldMs = clock.nsecsElapsed() / 1e6;
    if (frame.isNull()) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }

    // One mouse sweep from the left edge to the right edge of a 144 px thumbnail, repeated.
    std::vector<double> ours;
    for (int i = 0; i < KFrames; ++i) {
        const double position = (i % 144) / 144.0;
        clock.restart();
        frame = Varnesk::HighlightLoader::GetHighlightThumbnail(video, KStart, KEnd, position);
        ours.push_back(clock.nsecsElapsed() / 1e6);
    }

    std::vector<double> tool;
    std::vector<double> toolOwn;
    const QString out = QDir(folder).filePath("frame.jpg");
    for (int i = 0; i < KToolRuns; ++i) {
        const double moment = KStart + (KEnd - KStart) * (i % 144) / 144.0;
        const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
            {"-nostdin", "-v", "error", "-y", "-ss", QString::number(moment, 'f', 3), "-i", path, "-frames:v", "1", out});
        if (!ffmpeg.ok)
            return 1;
        tool.push_back(ffmpeg.wallSeconds * 1e3);
        toolOwn.push_back(ffmpeg.ownSeconds * 1e3);
    }

    const double median = Percentile(ours, 0.5);
    const double toolMedian = Percentile(tool, 0.5);
    std::printf("camera file: %s (30 s, 1280x720, 30 previews)\n", qPrintable(path));
    std::printf("scrub frame: median %.3f ms, p95 %.3f ms, max %.3f ms over %d frames; first (cold) %.3f ms\n", median,
                Percentile(ours, 0.95), Percentile(ours, 1.0), KFrames, coldMs);
    const double ownMedian = Percentile(toolOwn, 0.5);
    std::printf("ffmpeg -ss T -i FILE -frames:v 1: median %.1f ms of its own, %.1f ms with its start-up, over %d "
                "runs\n",
                ownMedian, toolMedian, KToolRuns);
    std::printf("frame target <= 16 ms: %s\n", Percentile(ours, 0.95) <= 16.0 ? "met" : "missed");
    VarneskBench::Result result;
    // Ours hands out a preview picture the camera stored, the reference decodes and encodes a
    // frame: their ratio says little, the target is the 95th percentile frame in a 60 Hz frame.
    result.name = "highlight_scrub";
    result.ours = Percentile(ours, 0.95);
    result.reference = ownMedian;
    result.tool = toolMedian;
    result.unit = "ms";
    result.limit = 16.0;
    result.note = "p95 frame against ffmpeg's median decode; median " + std::to_string(median).substr(0, 5) + " ms";
    VarneskBench::Print(result);
    std::printf("load average: %s\n", qPrintable(LoadAverage()));
    Varnesk::VideoFilesManager::Release();
    return 0;
}
