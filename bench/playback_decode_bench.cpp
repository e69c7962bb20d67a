// Decoding speed of the playback engine: a 60 s 1080p30 H.264 movie played unpaced (no
// audio, pictures taken as soon as they are decoded, nothing drawn), beside
// `ffmpeg -benchmark -an -i FILE -f null -` on the same file in the same run: its own real
// time (-benchmark's rtime) is the reference, its wall time with the start-up the
// tool-started one. Target: at least the reference's pictures per second.
//   bench_playback_decode [FILE]   (without FILE the movie is made with ffmpeg first)

#include "BenchMovies.h"
#include "BenchResult.h"
#include "MovieStreamer.h"
#include "TestEnvironment.h"
#include "VideoDecoder.h"
#include "private/MovieStreamerPrivate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = GivenOrMadeMovie1080p30(app.arguments().value(1), dir, 60, 60, false);
    if (path.isEmpty())
        return 1;

    // The engine, unpaced.
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(path, -1, -1));
    if (!player || !player->IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    MovieStreamerPrivate* engine = player->Engine();
    engine->SetPaced(false);
    int pictures = 0;
    KVSkinLib::CamData camData;
    QElapsedTimer wall;
    double ourSeconds = 0;
    bool stopped = false;
    QObject::connect(engine, &MovieStreamerPrivate::MovieStopped, &app, [&](MovieStreamerBase::StopReason) {
        ourSeconds = wall.nsecsElapsed() / 1e9;
        stopped = true;
    });
    wall.start();
    player->Play();
    // Every picture as soon as it is queued: the loop sleeps on the decoder's queue, not on a
    // timer, and takes the events (the end of the run) in between.
    Varnesk::VideoDecoder* decoder = engine->GetVideoDecoder();
    while (!stopped) {
        while (player->RefreshVideo(nullptr, &camData))
            ++pictures;
        decoder->WaitForPicture(20);
        QCoreApplication::processEvents();
    }
    player.reset();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const double ourFps = pictures / ourSeconds;

    // The reference.
    QByteArray output;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer toolWall;
    toolWall.start();
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-benchmark", "-an", "-i", path, "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
    const double toolSeconds = toolWall.nsecsElapsed() / 1e9;
    output = ffmpeg.readAll();
    const QString text = QString::fromUtf8(output);
    const auto rtime = QRegularExpression("rtime=([0-9.]+)s").match(text);
    const auto maxrss = QRegularExpression("maxrss=([0-9]+)kB").match(text);
    const auto frames = QRegularExpression("frame=\\s*([0-9]+)").globalMatch(text);
    int ffmpegFrames = 0;
    for (auto it = frames; it.hasNext();)
        ffmpegFrames = it.next().captured(1).toInt();
    const double ffmpegSeconds = rtime.captured(1).toDouble();
    const double ffmpegFps = ffmpegSeconds > 0 ? ffmpegFrames / ffmpegSeconds : 0;

    std::printf("engine: %d pictures in %.2f s = %.1f fps, peak RSS %ld MiB\n", pictures, ourSeconds, ourFps,
                usage.ru_maxrss / 1024);
    std::printf("ffmpeg: %d pictures in %.2f s = %.1f fps (%.2f s with its start-up), peak RSS %d MiB\n",
                ffmpegFrames, ffmpegSeconds, ffmpegFps, toolSeconds, maxrss.captured(1).toInt() / 1024);
    VarneskBench::Result result;
    result.name = "playback_decode";
    result.ours = ourFps;
    result.reference = ffmpegFps;
    result.tool = toolSeconds > 0 ? ffmpegFrames / toolSeconds : NAN;
    result.unit = "fps";
    result.better = VarneskBench::Better::Higher;
    result.target = 1.0;
    result.note = "peak RSS " + std::to_string(usage.ru_maxrss / 1024) + " MiB";
    VarneskBench::Print(result);
    return 0;
}
