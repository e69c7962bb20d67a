// Draws a group of speed, G-force, altitude and heart rate over 1920 x 1080 frames, 600
// frames of a 30 frames-per-second ride (laid out once, animated), and prints:
//  - milliseconds of processor time per frame, over all of the process's threads (target:
//    under 1, and the wall time printed beside it);
//  - beside ffmpeg overlaying a still PNG of the same group (skin-render's picture, drawn
//    here with the same code) onto 600 lavfi frames of 1920 x 1080 (-f null) with one filter
//    thread, as a ratio (target: at most 1). The PNG is cut to the box the group draws into
//    (the bounds of its pixels that are not transparent, 1448 x 218 at 1920 x 1080) and
//    overlaid at its place, so that both sides blend the same pixels; the row skin_render_full_frame keeps the earlier reference, a
//    full-frame PNG that is transparent outside that box (ffmpeg blends every pixel of it). Both sides are counted in processor time of all
//    their threads: ours draws on the calling thread (any helper thread Qt's painting might
//    use is counted too); the reference is ffmpeg's processor time (-benchmark's utime +
//    stime) of the overlay run less that of the same frames made without the overlay, in the
//    same round, both with one filter thread. Its real times cannot be subtracted: with two
//    inputs ffmpeg makes the frames on a thread of their own beside the overlay, with one on
//    the same thread. The tool-started reference is the wall time of the overlay run per
//    frame. A checksum of every tenth frame of the first round shows that a change of the
//    drawing code left the pictures as they were.
//
//   bench_skin_render

#include "BenchResult.h"
#include "BenchTools.h"
#include "ActionData.h"
#include "SkinRides.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using VarneskBench::Median;

constexpr int KFrames = 600;
constexpr double KRate = 30;
constexpr int KRounds = 3;

// The bounds of the picture's pixels that are not wholly transparent.
QRect DrawnBox(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0)
            box |= QRect(first, y, last - first + 1, 1);
    }
    return box;
}

qint64 ProcessorNs()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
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
    QList<double> oursWall;
    QRect area; // the skin's drawing area, printed beside the box
    QCryptographicHash pictures(QCryptographicHash::Md5);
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
        qint64 processor = 0;
        for (int n = 0; n < KFrames; ++n) {
            // A new video frame each time; filling it is not counted.
            frame.fill(QColor(70 + n % 50, 96, 120));
            const qint64 processorStart = ProcessorNs();
            timer.start();
            ride->GetActionData(std::fmod(n / KRate, 10.0), data.Current);
            data.Update(stats, KRate, true);
            QPainter painter(&frame);
            skin->Render(&painter, data);
            painter.end();
            elapsed += timer.nsecsElapsed();
            processor += ProcessorNs() - processorStart;
            if (round == 0 && n % 10 == 0)
                pictures.addData(reinterpret_cast<const char*>(frame.constBits()), int(frame.sizeInBytes()));
        }
        area = skin->DrawingArea().toAlignedRect();
        ours << processor / 1e6 / KFrames;
        oursWall << elapsed / 1e6 / KFrames;
    }

    QTemporaryDir folder;
    const QString png = folder.filePath("group.png");
    const QString boxPng = folder.filePath("group-box.png");
    const QImage picture = SkinRides::RenderFrame(SkinRides::SkinByName("group"), KVSkinLib::BottomLeft,
                                                  QSize(1920, 1080), ride.get(), 3.0, false);
    const QRect box = DrawnBox(picture);
    if (box.isEmpty() || !picture.save(png) || !picture.copy(box).save(boxPng)) {
        printf("cannot write the overlay pictures (box %dx%d)\n", box.width(), box.height());
        return 1;
    }
    QList<double> theirs;
    QList<double> theirsReal;
    QList<double> tool;
    QList<double> theirsFull;
    QList<double> toolFull;
    const QString boxOverlay = QString("[0:v][1:v]overlay=x=%1:y=%2").arg(box.x()).arg(box.y());
    for (int round = 0; round < KRounds; ++round) {
        const VarneskBench::ToolRun overlay = VarneskBench::RunFfmpeg(
            {"-v", "error", "-filter_complex_threads", "1", "-filter_threads", "1", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=30", "-i", boxPng, "-filter_complex", boxOverlay, "-frames:v",
             QString::number(KFrames), "-f", "null", "-"});
        const VarneskBench::ToolRun overlayFull = VarneskBench::RunFfmpeg(
            {"-v", "error", "-filter_complex_threads", "1", "-filter_threads", "1", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=30", "-i", png, "-filter_complex", "[0:v][1:v]overlay", "-frames:v",
             QString::number(KFrames), "-f", "null", "-"});
        const VarneskBench::ToolRun frames = VarneskBench::RunFfmpeg(
            {"-v", "error", "-filter_complex_threads", "1", "-filter_threads", "1", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=30", "-frames:v", QString::number(KFrames), "-f", "null", "-"});
        if (!overlay.ok || !overlayFull.ok || !frames.ok)
            return 1;
        if (overlay.processorSeconds < 0 || overlayFull.processorSeconds < 0 || frames.processorSeconds < 0)
            return 1;
        theirsFull << (overlayFull.processorSeconds - frames.processorSeconds) * 1e3 / KFrames;
        toolFull << overlayFull.wallSeconds * 1e3 / KFrames;
        theirs << (overlay.processorSeconds - frames.processorSeconds) * 1e3 / KFrames;
        theirsReal << (overlay.ownSeconds - frames.ownSeconds) * 1e3 / KFrames;
        tool << overlay.wallSeconds * 1e3 / KFrames;
    }
    const double ms = Median(ours);
    const double reference = Median(theirs);
    printf("skin group at 1920x1080: %.3f ms of processor time per frame (target < 1), %.3f ms of wall time; "
           "pictures' checksum %s\n",
           ms, Median(oursWall), pictures.result().toHex().constData());
    printf("the group draws into %dx%d at %d,%d (its drawing area %dx%d at %d,%d)\n", box.width(), box.height(), box.x(),
           box.y(), area.width(), area.height(), area.x(), area.y());
    printf("ffmpeg overlay of its PNG cut to the group's box %dx%d at %d,%d on lavfi frames, one filter thread: %.3f "
           "ms of processor time per frame of its own (real time: %.3f ms), %.3f ms with the frames made and its "
           "start-up; the full-frame PNG: %.3f ms (%.3f ms with the frames and start-up)\n",
           box.width(), box.height(), box.x(), box.y(), reference, Median(theirsReal), Median(tool),
           Median(theirsFull), Median(toolFull));
    VarneskBench::Result result;
    result.name = "skin_render";
    result.ours = ms;
    result.reference = reference;
    result.tool = Median(tool);
    result.unit = "ms";
    result.target = 1.0;
    result.note = "processor time per frame, one thread each (< 1 ms)";
    VarneskBench::Print(result);
    VarneskBench::Result full = result;
    full.name = "skin_render_full_frame";
    full.reference = Median(theirsFull);
    full.tool = Median(toolFull);
    full.target = NAN;
    full.note = "(reference blends a full-frame PNG, mostly transparent: information only)";
    VarneskBench::Print(full);
    return 0;
}
