// Joining 20 story clips of 10 s at 1080p30 (H.264 + AAC) into one movie through
// VideoUtils::ConcatHighlights, beside ffmpeg's concat demuxer copying the same clips
// (`ffmpeg -f concat -safe 0 -i list.txt -c copy`) in the same run: ffmpeg's own real time
// (-benchmark's rtime) is the reference (target: at most 1.1 x), its wall time with the
// start-up the tool-started one.
//   bench_join

#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "TestEnvironment.h"
#include "ExportSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int count = 20;
    std::printf("making %d clips of 10 s at 1080p30...\n", count);
    std::fflush(stdout);
    QList<HlTranscodeAnalysisData> pieces;
    QByteArray list;
    // One clip made with the story export's settings, copied: joining copies packets, so
    // what they show does not matter.
    const QString made = dir.filePath("clip.mp4");
    if (!MakeMovie1080p30(made, 10, 30, true)) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QString("clip%1.mp4").arg(i, 2, 10, QChar('0')));
        if (!QFile::copy(made, path))
            return 1;
        HlTranscodeAnalysisData piece;
        piece.outputPath = path;
        pieces << piece;
        list += "file '" + QFile::encodeName(path) + "'\n";
    }
    const QString listPath = dir.filePath("list.txt");
    QFile listFile(listPath);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        return 1;
    listFile.close();
    VideoUtils::Initialize();

    // The best of three rounds of each, taken in turns, so that a busy machine weighs on both.
    const QString ours = dir.filePath("ours.mp4");
    const QString theirs = dir.filePath("ffmpeg.mp4");
    double ourSeconds = 1e9;
    double theirSeconds = 1e9;
    double toolSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(ours);
        QElapsedTimer wall;
        wall.start();
        const bool ok = VideoUtils::ConcatHighlights(pieces, QFile::encodeName(ours).constData(), QString(), false,
                                                     nullptr, 0);
        ourSeconds = std::min(ourSeconds, wall.elapsed() / 1000.0);
        if (!ok) {
            std::fprintf(stderr, "the join failed\n");
            return 1;
        }
        const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
            {"-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listPath, "-c", "copy", theirs});
        if (!ffmpeg.ok)
            return 1;
        theirSeconds = std::min(theirSeconds, ffmpeg.ownSeconds);
        toolSeconds = std::min(toolSeconds, ffmpeg.wallSeconds);
    }
    std::printf("join %d clips of 10 s at 1080p30 (%.0f MB): ours %.3f s, ffmpeg %.3f s of its own (%.3f s with its "
                "start-up)\n",
                count, QFileInfo(ours).size() / 1e6, ourSeconds, theirSeconds, toolSeconds);
    VarneskBench::Result result;
    result.name = "join";
    result.ours = ourSeconds;
    result.reference = theirSeconds;
    result.tool = toolSeconds;
    result.target = 1.1;
    VarneskBench::Print(result);
    return 0;
}
