// Draws a group of speed, G-force, altitude and heart rate over 1920 x 1080 frames, 600
// frames of a 30 frames-per-second ride (laid out once, animated), and prints:
//  - milliseconds per frame (target: under 4, an eighth of a frame's 33 ms);
//  - beside ffmpeg overlaying a still PNG of the same group (skin-render's picture, drawn
//    here with the same code) onto 600 lavfi frames of 1920 x 1080 (-f null), as a ratio
//    (target: at most 2).
//
//   bench_skin_render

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

constexpr int KFrames = 600;
constexpr double KRate = 30;
constexpr int KRounds = 3;

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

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
    for (int round = 0; round < KRounds; ++round) {
        QProcess ffmpeg;
        QElapsedTimer timer;
        timer.start();
        ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-i", png,
                                "-filter_complex", "[0:v][1:v]overlay", "-frames:v", QString::number(KFrames), "-f",
                                "null", "-"});
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            printf("ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
            return 1;
        }
        theirs << timer.nsecsElapsed() / 1e6 / KFrames;
    }
    const double ms = Median(ours);
    const double reference = Median(theirs);
    printf("skin group at 1920x1080: %.3f ms per frame (target < 4)\n", ms);
    printf("ffmpeg overlay of its PNG on lavfi frames: %.3f ms per frame\n", reference);
    printf("ratio: %.2f (target <= 2)\n", ms / reference);
    return 0;
}
