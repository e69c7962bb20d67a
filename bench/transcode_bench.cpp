// A plain cut through the clip transcoder: 30 s from 10 s into a 1080p30 H.264 + AAC movie,
// beside ffmpeg making the same cut with the same encoders and settings
// (`ffmpeg -ss 10 -t 30 -i IN -c:v libx264 -preset ultrafast -bf 0 -c:a aac -ar 48000 -ac 2`)
// on the same input in the same run: ffmpeg's own real time (-benchmark's rtime) is the
// reference (target: at most 1.2 x), its wall time with the start-up the tool-started one.
//   bench_transcode [FILE]   (without FILE the movie is made with ffmpeg first)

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
#include <QTemporaryDir>

#include <cstdio>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = GivenOrMadeMovie1080p30(app.arguments().value(1), dir, 45, 30, true);
    if (path.isEmpty())
        return 1;
    VideoUtils::Initialize();

    HlTranscodeAnalysisData clip;
    clip.sourcePath = path;
    clip.start = clip.startOriginal = 10.0;
    clip.end = clip.endOriginal = 40.0;
    const QString ours = dir.filePath("ours.mp4");
    QElapsedTimer wall;
    wall.start();
    const bool ok = VideoUtils::CutHighlight(QFile::encodeName(path).constData(), QFile::encodeName(ours).constData(),
                                             clip);
    const double ourSeconds = wall.elapsed() / 1000.0;
    if (!ok) {
        std::fprintf(stderr, "the cut failed\n");
        return 1;
    }

    const QString theirs = dir.filePath("ffmpeg.mp4");
    const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
        {"-nostdin", "-v", "error", "-y", "-ss", "10", "-t", "30", "-i", path, "-c:v", "libx264", "-preset",
         "ultrafast", "-bf", "0", "-c:a", "aac", "-ar", "48000", "-ac", "2", theirs});
    if (!ffmpeg.ok)
        return 1;
    std::printf("cut 30 s of 1080p30: ours %.2f s (%d pictures), ffmpeg %.2f s of its own (%.2f s with its start-up; "
                "%d pictures)\n",
                ourSeconds, VarneskTest::CountFrames(ours), ffmpeg.ownSeconds, ffmpeg.wallSeconds,
                VarneskTest::CountFrames(theirs));
    VarneskBench::Result result;
    result.name = "transcode";
    result.ours = ourSeconds;
    result.reference = ffmpeg.ownSeconds;
    result.tool = ffmpeg.wallSeconds;
    result.target = 1.2;
    VarneskBench::Print(result);
    return 0;
}
