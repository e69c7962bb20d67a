// How fast a highlight starts on the video page: 20 highlights of a 1080p30 camera-like movie
// with sound (a key picture every 30 pictures), each starting between key pictures, opened
// through VideoSurface::LoadTag as the page does, once paused (rests on its first picture)
// and once playing. Timed from the call to the highlight's first picture shown and, playing,
// to the picture after it; beside `ffmpeg -ss T -i FILE -frames:v 1 -f null -` for the same
// starts in the same run (its own -benchmark real time the reference, its wall time with the
// start-up the tool-started one). Playing, also how long the Play call and the longest wait of the GUI
// thread's event loop up to that second picture last, and when the sound joins (its output
// plays sound of the highlight). Then a user stepping through the list: the surface is given
// the movie's highlights, and each highlight is loaded and played while the one before it
// plays, once with its neighbours prepared ahead (the switch timed from the call to its first
// picture shown, 95th percentile of 20 switches, with the memory the two prepared neighbours
// hold) and once without the list (every switch opens the file). Sound goes to a PulseAudio
// null sink. Run under xvfb-run.
//   bench_highlight_start [FILE]   (without FILE the movie is made with ffmpeg first)

#include "AudioDecoder.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "HighlightPreparer.h"
#include "KVTag.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PulseNullSink.h"
#include "VideoSurface.h"
#include "private/MovieStreamerPrivate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using Varnesk::MovieStreamer;
using Varnesk::VideoSurface;

namespace {

constexpr int KHighlights = 20;
constexpr double KLength = 3.0;
constexpr int KTimeoutMs = 10000;

// The longest time between two polls of WaitFor since it was last cleared, ms: how long the
// GUI thread's event loop was held up.
double gLongestPollGap = 0;

// Milliseconds until `done` holds, polled every millisecond with the event loop running;
// -1 after the timeout.
double WaitFor(const QElapsedTimer& clock, const std::function<bool()>& done)
{
    double lastPoll = clock.nsecsElapsed() / 1e6;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    double at = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        gLongestPollGap = std::max(gLongestPollGap, now - lastPoll);
        lastPoll = now;
        if (done()) {
            at = clock.nsecsElapsed() / 1e6;
            loop.quit();
        } else if (clock.elapsed() > KTimeoutMs) {
            loop.quit();
        }
    });
    poll.start();
    if (!done())
        loop.exec();
    else
        at = clock.nsecsElapsed() / 1e6;
    return at;
}

struct Figures
{
    QVector<double> values;
    void Add(double value) { values.append(value); }
    double Median() const
    {
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted[sorted.size() / 2];
    }
    double Percentile95() const
    {
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted[std::min(int(sorted.size()) - 1, int(std::ceil(0.95 * sorted.size())) - 1)];
    }
    double Worst() const { return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()); }
    int Failed() const { return int(std::count(values.begin(), values.end(), -1.0)); }
};

// The process's resident memory, MB.
double ResidentMb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The sound server comes first: the audio devices are looked up once per process.
    VarneskTest::PulseNullSink sink(dir.filePath("pulse"));
    if (!sink.Start(48000)) {
        std::fprintf(stderr, "the null sink did not start\n");
        return 1;
    }
    QApplication app(argc, argv);
    QString path = app.arguments().value(1);
    if (path.isEmpty()) {
        path = dir.filePath("camera-1080p30.mp4");
        std::printf("making a 45 s 1080p30 movie with sound...\n");
        std::fflush(stdout);
        if (!VarneskTest::MakeMovie(path, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=45", "-f",
                                           "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=45",
                                           "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M", "-g", "30",
                                           "-keyint_min", "30", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                                           "-c:a", "aac", "-b:a", "128k"})) {
            std::fprintf(stderr, "ffmpeg could not make the movie\n");
            return 1;
        }
    }

    VideoSurface surface(nullptr, VideoSurface::STNone);
    surface.InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    surface.resize(960, 540);
    surface.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    // Starts between key pictures (every second): 0.37 s to 0.87 s past one.
    QVector<double> starts;
    for (int i = 0; i < KHighlights; ++i)
        starts << 1.0 + 2.0 * i + 0.37 + 0.025 * i;

    Figures pausedFirst, playingFirst, playingNext, playCall, guiStall, soundJoined, reference, tool;
    const double frame = 1.0 / 30.0;
    for (bool playing : {false, true}) {
        for (double start : starts) {
            KVTag tag;
            tag.start = float(start);
            tag.end = float(start + KLength);
            QElapsedTimer clock;
            clock.start();
            if (!surface.LoadTag(path, tag, 1.0)) {
                std::fprintf(stderr, "cannot load the highlight at %.2f s\n", start);
                return 1;
            }
            auto* player = qobject_cast<MovieStreamer*>(surface.GetMovieStreamer());
            if (playing) {
                const double before = clock.nsecsElapsed() / 1e6;
                surface.PlayMovie();
                playCall.Add(clock.nsecsElapsed() / 1e6 - before);
                gLongestPollGap = clock.nsecsElapsed() / 1e6 - before;
            } else
                player->Seek(player->StartTime());
            double firstPts = -1;
            const double first = WaitFor(clock, [&] {
                const double t = player->CurrentTime();
                if (t < 0 || std::fabs(t - start) > frame)
                    return false;
                firstPts = t;
                return true;
            });
            if (!playing) {
                pausedFirst.Add(first);
            } else {
                playingFirst.Add(first);
                playingNext.Add(first < 0 ? -1 : WaitFor(clock, [&] { return player->CurrentTime() > firstPts; }));
                guiStall.Add(gLongestPollGap);
                const Varnesk::AudioDecoder* audio = player->Engine()->GetAudioDecoder();
                soundJoined.Add(audio ? WaitFor(clock, [&] { return audio->IsPlaying(); }) : -1);
            }
            surface.UnloadMovie();
        }
    }

    // Stepping through the list: forward over all 20, then back one (21 loads, 20 switches).
    QVector<KVTag> list;
    for (double start : starts) {
        KVTag tag;
        tag.start = float(start);
        tag.end = float(start + KLength);
        list << tag;
    }
    QVector<int> order;
    for (int i = 0; i < KHighlights; ++i)
        order << i;
    order << KHighlights - 2;
    Figures switchPrepared, switchPreparedNext, switchCold, switchCall;
    double preparedMb = 0, clearedMb = 0;
    Varnesk::HighlightPreparer* preparer = surface.GetHighlightPreparer();
    for (bool prepared : {true, false}) {
        surface.SetHighlightList(path, prepared ? list : QVector<KVTag>());
        for (int step = 0; step < order.size(); ++step) {
            KVTag& tag = list[order[step]];
            const double start = double(tag.start);
            if (prepared && step > 0) {
                // The user looks at the playing highlight until its neighbour is ready.
                QElapsedTimer waited;
                waited.start();
                if (WaitFor(waited, [&] {
                        return preparer->IsReady(path, {double(tag.start), double(tag.end)});
                    }) < 0) {
                    std::fprintf(stderr, "the highlight at %.2f s was never prepared\n", start);
                    return 1;
                }
                if (step == KHighlights / 2) {
                    preparedMb = ResidentMb();
                }
            }
            QElapsedTimer clock;
            clock.start();
            if (!surface.LoadTag(path, tag, 1.0)) {
                std::fprintf(stderr, "cannot load the highlight at %.2f s\n", start);
                return 1;
            }
            surface.PlayMovie();
            if (prepared && step > 0)
                switchCall.Add(clock.nsecsElapsed() / 1e6);
            auto* player = qobject_cast<MovieStreamer*>(surface.GetMovieStreamer());
            double firstPts = -1;
            const double first = WaitFor(clock, [&] {
                const double t = player->CurrentTime();
                if (t < 0 || std::fabs(t - start) > frame)
                    return false;
                firstPts = t;
                return true;
            });
            const double next = first < 0 ? -1 : WaitFor(clock, [&] { return player->CurrentTime() > firstPts; });
            if (step == 0)
                continue;
            (prepared ? switchPrepared : switchCold).Add(first);
            if (prepared)
                switchPreparedNext.Add(next);
        }
        if (prepared) {
            // What the two prepared neighbours held, by the resident memory they leave behind.
            preparer->Clear();
            QElapsedTimer settled;
            settled.start();
            WaitFor(settled, [&] { return settled.elapsed() > 1000; });
            clearedMb = ResidentMb();
        }
        surface.UnloadMovie();
    }

    for (double start : starts) {
        const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
            {"-nostdin", "-v", "error", "-ss", QString::number(start, 'f', 3), "-i", path, "-frames:v", "1", "-f",
             "null", "-"});
        reference.Add(ffmpeg.ok ? ffmpeg.ownSeconds * 1e3 : -1);
        tool.Add(ffmpeg.ok ? ffmpeg.wallSeconds * 1e3 : -1);
    }

    auto print = [&](const char* what, const Figures& figures) {
        std::printf("%-34s median %7.1f ms  worst %7.1f ms  (x ffmpeg: median %.2f, worst %.2f)%s\n", what,
                    figures.Median(), figures.Worst(), figures.Median() / reference.Median(),
                    figures.Worst() / reference.Median(),
                    figures.Failed() ? qPrintable(QString("  %1 never shown").arg(figures.Failed())) : "");
    };
    std::printf("%d highlights of %.0f s, starts between key pictures\n", KHighlights, KLength);
    print("paused: first picture", pausedFirst);
    print("playing: first picture", playingFirst);
    print("playing: the picture after it", playingNext);
    auto printPlain = [&](const char* what, const Figures& figures) {
        std::printf("%-34s median %7.1f ms  worst %7.1f ms%s\n", what, figures.Median(), figures.Worst(),
                    figures.Failed() ? qPrintable(QString("  %1 never").arg(figures.Failed())) : "");
    };
    printPlain("playing: the Play call", playCall);
    printPlain("playing: longest GUI thread stall", guiStall);
    printPlain("playing: the sound joins", soundJoined);
    std::printf("%-34s median %7.1f ms  worst %7.1f ms\n", "ffmpeg -ss T -frames:v 1, own time", reference.Median(),
                reference.Worst());
    std::printf("%-34s median %7.1f ms  worst %7.1f ms\n", "ffmpeg -ss T -frames:v 1, start-up in", tool.Median(),
                tool.Worst());
    print("switch, prepared: first picture", switchPrepared);
    print("switch, prepared: the one after it", switchPreparedNext);
    print("switch, not prepared: first picture", switchCold);
    printPlain("switch, prepared: the load and Play calls", switchCall);
    std::printf("%-34s p95 %7.1f ms  (not prepared: p95 %.1f ms)\n", "switch, prepared: first picture",
                switchPrepared.Percentile95(), switchCold.Percentile95());
    std::printf("%-34s %.1f MB (resident %.1f MB with them, %.1f MB after they were dropped)\n",
                "two prepared neighbours hold", preparedMb - clearedMb, preparedMb, clearedMb);
    VarneskBench::Result result;
    result.name = "highlight_start_playing_next";
    result.ours = playingNext.Median();
    result.reference = reference.Median();
    result.tool = tool.Median();
    result.unit = "ms";
    result.target = 2.0;
    result.note = "median; worst " + std::to_string(int(playingNext.Worst())) + " ms (<= 4x the reference's median)";
    VarneskBench::Print(result);
    VarneskBench::Result switched;
    switched.name = "highlight_switch_prepared";
    switched.ours = switchPrepared.Percentile95();
    switched.reference = reference.Median();
    switched.tool = tool.Median();
    switched.unit = "ms";
    switched.limit = 33.0;
    switched.note = "p95 of " + std::to_string(switchPrepared.values.size()) + " switches; not prepared p95 "
                    + std::to_string(int(switchCold.Percentile95())) + " ms";
    VarneskBench::Print(switched);
    std::printf("target: playing (picture after the first) median <= 2x, worst <= 4x ffmpeg's median\n");
    std::printf("target: a switch to a prepared neighbour shows its first picture within 33 ms (p95)\n");
    return 0;
}
