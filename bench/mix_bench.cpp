// Mixing a 20 s MP3 soundtrack under a 60 s 1080p30 H.264 + AAC movie through
// VideoUtils::AddMusicToVideo, beside ffmpeg running the same mix (the music as a looping
// input, the same filters, `-c:v copy -c:a aac`) on the same files in the same run: ffmpeg's
// own real time (-benchmark's rtime) is the reference (target: at most 1.0 x), its wall time
// with the start-up the tool-started one.
//   bench_mix

#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "MovieFixture.h"
#include "TestEnvironment.h"
#include "ExportSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace VideoUtils = Varnesk::VideoUtils;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString movie = dir.filePath("movie.mp4");
    const QString music = dir.filePath("music.mp3");
    std::printf("making a 60 s 1080p30 movie and 20 s of music...\n");
    std::fflush(stdout);
    if (!MakeMovie1080p30(movie, 60, 30, true)
        || !VarneskTest::MakeMovie(music, {"-f", "lavfi", "-i", "anoisesrc=duration=20:sample_rate=44100:seed=3", "-ac",
                                           "2", "-c:a", "libmp3lame", "-b:a", "192k"})) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    VideoUtils::Initialize();

    const QString graph = "[1:a]aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,volume=1[a1];"
                          "[0:a]aresample=async=1:min_hard_comp=0.001:first_pts=0,"
                          "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,volume=0.3[a2];"
                          "[a1][a2]amerge,pan=stereo|c0<c0+c2|c1<c1+c3[out]";
    // The best of three rounds of each, taken in turns, so that a busy machine weighs on both.
    const QString ours = dir.filePath("ours.mp4");
    const QString theirs = dir.filePath("ffmpeg.mp4");
    double ourSeconds = 1e9;
    double theirSeconds = 1e9;
    double toolSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer wall;
        wall.start();
        const bool ok = VideoUtils::AddMusicToVideo(movie, music, ours);
        ourSeconds = std::min(ourSeconds, wall.elapsed() / 1000.0);
        if (!ok) {
            std::fprintf(stderr, "the mix failed\n");
            return 1;
        }
        const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
            {"-nostdin", "-v", "error", "-y", "-i", movie, "-stream_loop", "-1", "-i", music, "-filter_complex", graph,
             "-map", "0:v", "-map", "[out]", "-c:v", "copy", "-c:a", "aac", theirs});
        if (!ffmpeg.ok)
            return 1;
        theirSeconds = std::min(theirSeconds, ffmpeg.ownSeconds);
        toolSeconds = std::min(toolSeconds, ffmpeg.wallSeconds);
    }
    std::printf("mix 60 s of 1080p30 with music: ours %.2f s, ffmpeg %.2f s of its own (%.2f s with its start-up)\n",
                ourSeconds, theirSeconds, toolSeconds);
    VarneskBench::Result result;
    result.name = "mix";
    result.ours = ourSeconds;
    result.reference = theirSeconds;
    result.tool = toolSeconds;
    result.target = 1.0;
    VarneskBench::Print(result);
    return 0;
}
