// A plain cut through the clip transcoder: 30 s from 10 s into a 1080p30 H.264 + AAC movie,
// beside ffmpeg making the same cut with the same encoders and settings
// (`ffmpeg -ss 10 -t 30 -i IN -c:v libx264 -preset ultrafast -bf 0 -c:a aac -ar 48000 -ac 2`)
// on the same input in the same run; printed as a ratio (target: at most 1.2).
//   bench_transcode [FILE]   (without FILE the movie is made with ffmpeg first)

#include "BenchMovies.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "TestEnvironment.h"
#include "VideoUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using Varnesk::HlTranscodeAnalysisData;
using Varnesk::VideoUtils;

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
                                             clip, false);
    const double ourSeconds = wall.elapsed() / 1000.0;
    if (!ok) {
        std::fprintf(stderr, "the cut failed\n");
        return 1;
    }

    const QString theirs = dir.filePath("ffmpeg.mp4");
    wall.restart();
    const int status = VarneskTest::RunProcess(
        "ffmpeg", {"-nostdin", "-v", "error", "-y", "-ss", "10", "-t", "30", "-i", path, "-c:v", "libx264", "-preset",
                   "ultrafast", "-bf", "0", "-c:a", "aac", "-ar", "48000", "-ac", "2", theirs},
        nullptr, 600000);
    const double theirSeconds = wall.elapsed() / 1000.0;
    if (status != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    std::printf("cut 30 s of 1080p30: ours %.2f s (%d pictures), ffmpeg %.2f s (%d pictures), ratio %.2f (target <= 1.2)\n",
                ourSeconds, VarneskTest::CountFrames(ours), theirSeconds, VarneskTest::CountFrames(theirs),
                ourSeconds / theirSeconds);
    return 0;
}
