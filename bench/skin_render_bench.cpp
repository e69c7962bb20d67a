// Draws a group of speed, G-force, altitude and heart rate over 1920 x 1080 frames, 600
// frames of a 30 frames-per-second ride (laid out once, animated), and prints:
//  - milliseconds per frame (target: under 4, an eighth of a frame's 33 ms);
//  - beside ffmpeg overlaying a still PNG of the same group (skin-render's picture, drawn
//    here with the same code) onto 600 lavfi frames of 1920 x 1080 (-f null), as a ratio
//    (target: at most 2). The reference is the overlay alone: ffmpeg's processor time
//    (-benchmark's utime + stime) of that run less that of the same frames made without the
//    overlay, in the same round. Its real times cannot be subtracted: with two inputs ffmpeg
//    makes the frames on a thread of their own beside the overlay, with one on the same
//    thread. Ours draws on one thread, so its wall time is its processor time. The
//    tool-started reference is the wall time of the overlay run per frame.
//
//   bench_skin_render

#include "BenchResult.h"
#include "BenchTools.h"
#include "ActionData.h"
#include "SkinRides.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using VarneskBench::Median;

constexpr int KFrames = 600;
constexpr double KRate = 30;
constexpr int KRounds = 3;

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(kvskin);
    if (!SkinRides::PinSkinFont()) {
        printf("cannot register the skin face\n");
        return 1;
    }
    std::unique_ptr<Varnesk::ActionDataManager> ride(SkinRides::FixtureRide());
    if (!ride) {
        printf("no ride\n");
        return 1;
    }
    KVSkinLib::CamDataStats stats;
    ride->GetActionDataStats(0, ride->GetLastTimeStamp() / 1000.0, stats);

    QList<double> ours;
    for (int round = 0; round < KRounds; ++round) {
        const auto skin = SkinRides::SkinByName("group");
        skin->SetReferentOrigin(KVSkinLib::BottomLeft);
        skin->SetViewport(QRectF(0, 0, 1920, 1080));
        skin->SetCamDataStats(stats);
        skin->Init(ride.get(), HighlightType(1));
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        KVSkinLib::RenderData data;
        QElapsedTimer timer;
        qint64 elapsed = 0;
        for (int n = 0; n < KFrames; ++n) {
            // A new video frame each time; filling it is not counted.
            frame.fill(QColor(70 + n % 50, 96, 120));
            timer.start();
            ride->GetActionData(std::fmod(n / KRate, 10.0), data.Current);
            data.Update(stats, KRate, true);
            QPainter painter(&frame);
            skin->Render(&painter, data);
            painter.end();
            elapsed += timer.nsecsElapsed();
        }
        ours << elapsed / 1e6 / KFrames;
    }

    QTemporaryDir folder;
    const QString png = folder.filePath("group.png");
    SkinRides::RenderFrame(SkinRides::SkinByName("group"), KVSkinLib::BottomLeft, QSize(1920, 1080), ride.get(), 3.0,
                           false)
        .save(png);
    QList<double> theirs;
    QList<double> theirsReal;
    QList<double> tool;
    for (int round = 0; round < KRounds; ++round) {
        const VarneskBench::ToolRun overlay = VarneskBench::RunFfmpeg(
            {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-i", png, "-filter_complex",
             "[0:v][1:v]overlay", "-frames:v", QString::number(KFrames), "-f", "null", "-"});
        const VarneskBench::ToolRun frames = VarneskBench::RunFfmpeg(
            {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
             QString::number(KFrames), "-f", "null", "-"});
        if (!overlay.ok || !frames.ok)
            return 1;
        if (overlay.processorSeconds < 0 || frames.processorSeconds < 0)
            return 1;
        theirs << (overlay.processorSeconds - frames.processorSeconds) * 1e3 / KFrames;
        theirsReal << (overlay.ownSeconds - frames.ownSeconds) * 1e3 / KFrames;
        tool << overlay.wallSeconds * 1e3 / KFrames;
    }
    const double ms = Median(ours);
    const double reference = Median(theirs);
    printf("skin group at 1920x1080: %.3f ms per frame (target < 4)\n", ms);
    printf("ffmpeg overlay of its PNG on lavfi frames: %.3f ms of processor time per frame of its own (real "
           "time: %.3f ms), %.3f ms with the frames made and its start-up\n",
           reference, Median(theirsReal), Median(tool));
    VarneskBench::Result result;
    result.name = "skin_render";
    result.ours = ms;
    result.reference = reference;
    result.tool = Median(tool);
    result.unit = "ms";
    result.target = 2.0;
    result.note = "per frame (< 4 ms)";
    VarneskBench::Print(result);
    return 0;
}
