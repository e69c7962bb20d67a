// Plays a movie headless through the movie streamer and prints what was shown as JSON:
//   kvplay FILE [--seek S] [--range A B] [--dump-yuv OUT]
// --seek shows the picture at S (paused), then plays on from there; --range plays A..B as a
// highlight; --dump-yuv writes the first picture shown after the seek (or the first at all)
// as raw yuv420p.

#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "private/MovieStreamerPrivate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kvplay FILE [--seek S] [--range A B] [--dump-yuv OUT]\n");
    return 2;
}

const char* ReasonName(MovieStreamerBase::StopReason reason)
{
    switch (reason) {
    case MovieStreamerBase::SRStopped: return "stopped";
    case MovieStreamerBase::SREndOfStream: return "end of stream";
    case MovieStreamerBase::SRAborted: return "aborted";
    }
    return "unknown";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    QString path, dumpPath;
    double seek = -1, rangeStart = -1, rangeEnd = -1;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--seek" && i + 1 < arguments.size())
            seek = arguments[++i].toDouble();
        else if (argument == "--range" && i + 2 < arguments.size()) {
            rangeStart = arguments[++i].toDouble();
            rangeEnd = arguments[++i].toDouble();
        } else if (argument == "--dump-yuv" && i + 1 < arguments.size())
            dumpPath = arguments[++i];
        else if (argument.startsWith("--") || !path.isEmpty())
            return Usage();
        else
            path = argument;
    }

    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(path, rangeStart, rangeEnd));
    if (!player || !player->IsValid()) {
        std::fprintf(stderr, "kvplay: cannot play %s\n", qPrintable(path));
        return 1;
    }
    MovieStreamerPrivate* engine = player->Engine();
    PlaybackDriver driver(player.get(), 2);
    QElapsedTimer wall;
    double largestClockDifference = 0;
    bool dumped = dumpPath.isEmpty();
    bool playing = seek < 0;
    auto dump = [&] {
        if (dumped)
            return;
        QFile out(dumpPath);
        if (out.open(QIODevice::WriteOnly))
            out.write(driver.renderer.yuv);
        dumped = true;
    };
    driver.onShown = [&](double pts) {
        if (!playing)
            return;
        largestClockDifference = std::max(largestClockDifference, std::fabs(pts - engine->MasterClock()));
        if (seek < 0)
            dump();
    };
    QObject::connect(&driver, &PlaybackDriver::SeekPictureShown, &driver, [&](double) {
        if (playing)
            return;
        dump();
        playing = true;
        player->Pause(); // from paused to playing
    });

    int pictures = 0;
    double firstPts = -1, lastPts = -1;
    QString reason;
    qint64 wallMs = 0;
    QObject::connect(engine, &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason r) {
        wallMs = wall.elapsed();
        reason = ReasonName(r);
        for (const PlaybackDriver::Shown& shown : driver.shown) {
            if (shown.pts < 0)
                continue;
            if (firstPts < 0)
                firstPts = shown.pts;
            lastPts = shown.pts;
            ++pictures;
        }
        app.quit();
    });

    wall.start();
    if (seek >= 0)
        player->Seek(seek);
    else
        player->Play();
    app.exec();

    const QJsonObject result{{"pictures", pictures},
                             {"firstPts", firstPts},
                             {"lastPts", lastPts},
                             {"stopReason", reason},
                             {"wallTime", wallMs / 1000.0},
                             {"largestClockDifference", largestClockDifference}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
