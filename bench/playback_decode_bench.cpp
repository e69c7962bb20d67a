// Decoding speed of the playback engine: a 60 s 1080p30 H.264 movie played unpaced (no
// audio, pictures taken as soon as they are decoded, nothing drawn), beside
// `ffmpeg -benchmark -an -i FILE -f null -` on the same file in the same run: its own real
// time (-benchmark's rtime) is the reference, its wall time with the start-up the
// tool-started one. Target: at least the reference's pictures per second. Each round also
// tells both sides' processor time, and when the engine's first picture came and how long
// after its last one the end was reported. The two take
// turns for VARNESK_BENCH_ROUNDS rounds (3 unless set); each figure is the median of its rounds.
//   bench_playback_decode [FILE]   (without FILE the movie is made with ffmpeg first)

#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "MovieStreamer.h"
#include "TestEnvironment.h"
#include "VideoDecoder.h"
#include "private/MovieStreamerPrivate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;

namespace {

struct OurRun {
    double fps = 0;
    long peakMiB = 0;
};

double ProcessorSeconds(const struct rusage& usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The engine, unpaced: every picture as soon as it is queued. A non-positive fps when the movie
// does not open.
OurRun DecodeWithEngine(QCoreApplication& app, const QString& path)
{
    OurRun run;
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(path, -1, -1));
    if (!player || !player->IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return run;
    }
    MovieStreamerPrivate* engine = player->Engine();
    engine->SetPaced(false);
    int pictures = 0;
    double firstAt = 0, lastAt = 0; // seconds from the start: the first and the last picture taken
    KVSkinLib::CamData camData;
    QElapsedTimer wall;
    double seconds = 0;
    struct rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    bool stopped = false;
    QObject::connect(engine, &MovieStreamerPrivate::MovieStopped, &app, [&](MovieStreamerBase::StopReason) {
        seconds = wall.nsecsElapsed() / 1e9;
        stopped = true;
    });
    wall.start();
    player->Play();
    // The loop sleeps on the decoder's queue, not on a timer, and takes the events (the end of
    // the run) in between.
    Varnesk::VideoDecoder* decoder = engine->GetVideoDecoder();
    while (!stopped) {
        while (player->RefreshVideo(nullptr, &camData)) {
            lastAt = wall.nsecsElapsed() / 1e9;
            if (++pictures == 1)
                firstAt = lastAt;
        }
        decoder->WaitForPicture(20);
        QCoreApplication::processEvents();
    }
    player.reset();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    run.fps = seconds > 0 ? pictures / seconds : 0;
    run.peakMiB = usage.ru_maxrss / 1024;
    std::printf("  engine: %d pictures in %.2f s = %.1f fps (the first after %.0f ms, the end %.0f ms after the last), "
                "processor time %.2f s, %ld minor page faults, peak RSS so far %ld MiB\n",
                pictures, seconds, run.fps, firstAt * 1000, (seconds - lastAt) * 1000,
                ProcessorSeconds(usage) - ProcessorSeconds(before), usage.ru_minflt - before.ru_minflt, run.peakMiB);
    return run;
}

struct ToolDecode {
    double fps = 0; // -benchmark's own time
    double startedFps = 0; // with the tool's start-up
    int peakMiB = 0;
};

ToolDecode DecodeWithFfmpeg(const QString& path)
{
    // Spawned, not forked: a fork would make every page this process has written fault again
    // in the engine's next round.
    const VarneskBench::ToolRun tool = VarneskBench::RunFfmpeg({"-nostdin", "-hide_banner", "-an", "-i", path, "-f", "null", "-"});
    const QString text = QString::fromUtf8(tool.output);
    const auto maxrss = QRegularExpression("maxrss=([0-9]+)kB").match(text);
    int frames = 0;
    for (auto it = QRegularExpression("frame=\\s*([0-9]+)").globalMatch(text); it.hasNext();)
        frames = it.next().captured(1).toInt();
    const double seconds = std::max(0.0, tool.ownSeconds);
    ToolDecode run;
    run.fps = seconds > 0 ? frames / seconds : 0;
    run.startedFps = tool.wallSeconds > 0 ? frames / tool.wallSeconds : NAN;
    run.peakMiB = maxrss.captured(1).toInt() / 1024;
    std::printf("  ffmpeg: %d pictures in %.2f s = %.1f fps, processor time %.2f s (%.2f s with its start-up)\n", frames,
                seconds, run.fps, tool.processorSeconds, tool.wallSeconds);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = GivenOrMadeMovie1080p30(app.arguments().value(1), dir, 60, 60, false);
    if (path.isEmpty())
        return 1;

    // The engine and the tool take turns, so that a change of the machine's load between them
    // lands on both sides; each figure is the median of its rounds, the ratio the median of the
    // rounds' own ratios.
    const int rounds = VarneskBench::Rounds();
    QVector<double> ours, theirs, theirsStarted;
    long ourPeak = 0; // the first round's: later rounds add what the process kept from earlier ones
    int theirPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:\n", round + 1);
        const OurRun our = DecodeWithEngine(app, path);
        if (our.fps <= 0)
            return 1;
        const ToolDecode their = DecodeWithFfmpeg(path);
        ours << our.fps;
        theirs << their.fps;
        theirsStarted << their.startedFps;
        if (round == 0)
            ourPeak = our.peakMiB;
        theirPeak = std::max(theirPeak, their.peakMiB);
    }
    std::printf("median of %d rounds: engine %.1f fps, ffmpeg %.1f fps; peak RSS of the first round %ld MiB against "
                "%d MiB\n",
                rounds,
                VarneskBench::Median(ours), VarneskBench::Median(theirs), ourPeak, theirPeak);
    VarneskBench::Result result;
    result.name = "playback_decode";
    result.ours = VarneskBench::Median(ours);
    result.reference = VarneskBench::Median(theirs);
    result.tool = VarneskBench::Median(theirsStarted);
    result.unit = "fps";
    result.better = VarneskBench::Better::Higher;
    result.target = 1.0;
    result.pairedRatio = VarneskBench::PairedRatio(ours, theirs);
    result.note = "peak RSS " + std::to_string(ourPeak) + " MiB";
    VarneskBench::Print(result);
    return 0;
}
