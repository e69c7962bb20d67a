// Decoding speed of the playback engine: a 60 s 1080p30 H.264 movie played unpaced (no
// audio, pictures taken as soon as they are decoded, nothing drawn), beside
// `ffmpeg -benchmark -an -i FILE -f null -` on the same file in the same run.
//   bench_playback_decode [FILE]   (without FILE the movie is made with ffmpeg first)

#include "BenchMovies.h"
#include "MovieStreamer.h"
#include "TestEnvironment.h"
#include "private/MovieStreamerPrivate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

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
    // Every millisecond, all pictures that are ready: a zero timer would spin a whole core
    // beside the decoder's threads and measure the machine's spare cores instead.
    QTimer refresh;
    refresh.setTimerType(Qt::PreciseTimer);
    refresh.setInterval(1);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        while (player->RefreshVideo(nullptr, &camData))
            ++pictures;
    });
    QElapsedTimer wall;
    double ourSeconds = 0;
    QObject::connect(engine, &MovieStreamerPrivate::MovieStopped, &app, [&](MovieStreamerBase::StopReason) {
        ourSeconds = wall.nsecsElapsed() / 1e9;
        app.quit();
    });
    refresh.start();
    wall.start();
    player->Play();
    app.exec();
    refresh.stop();
    player.reset();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const double ourFps = pictures / ourSeconds;

    // The reference.
    QByteArray output;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-benchmark", "-an", "-i", path, "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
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
    std::printf("ffmpeg: %d pictures in %.2f s = %.1f fps, peak RSS %d MiB\n", ffmpegFrames, ffmpegSeconds, ffmpegFps,
                maxrss.captured(1).toInt() / 1024);
    std::printf("ratio engine/ffmpeg: %.2f (goal >= 0.95)\n", ffmpegFps > 0 ? ourFps / ffmpegFps : 0.0);
    return 0;
}
