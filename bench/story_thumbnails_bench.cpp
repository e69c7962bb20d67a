// The story strip's thumbnails: a story of 100 highlights of 12 s (four 72 px slots each,
// 400 requests, in strip order) through the strip's ThumbnailLoadingThread, from the first
// request to the last delivery, beside `ffmpeg -threads 1` decoding the same preview JPEGs and
// scaling them to height 72 as one image sequence, in turns with ours (median of 9 rounds each):
// its own real time (-benchmark's rtime) the reference, its wall time with the start-up the
// tool-started one. The machine's speed drifts by a quarter over seconds, so the ratio is the
// median of the rounds' own ratios, each taken from two runs one right after the other
// (target: at most 1.0).
//
//   bench_story_thumbnails [FOLDER]   (default: a temporary folder)

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraMp4Fixture.h"
#include "ThumbnailLoadingThread.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using Varnesk::ThumbnailLoadingThread;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr int KFiles = 25;
constexpr int KHighlightsPerFile = 4;
constexpr int KSeconds = 60;
constexpr int KSlots = 4;
constexpr int KRounds = 9;

struct Request
{
    QString path;
    double fraction;
    QByteArray jpeg;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = app.arguments().size() > 1 ? app.arguments()[1] : temporary.path();

    QList<Request> requests;
    for (int i = 0; i < KFiles; ++i) {
        CameraMp4Fixture::Options options;
        options.seconds = KSeconds;
        options.previewCount = KSeconds;
        options.seed = quint32(300 + i);
        options.highlights.clear();
        for (int h = 0; h < KHighlightsPerFile; ++h)
            options.highlights << CameraHighlight::Make(h, 2, float(h * 14 + 1), float(h * 14 + 13));
        const QString path = QString("%1/thumbs-%2.mp4").arg(folder).arg(i, 3, 10, QChar('0'));
        CameraMp4Fixture::Layout layout;
        QString error;
        if (!CameraMp4Fixture::Write(path, options, &layout, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        // The strip's requests for the item's slots: (start + 3k) / the video's length.
        for (const CameraHighlight& highlight : options.highlights)
            for (int k = 0; k < KSlots; ++k) {
                const double fraction = double((highlight.start + float(3 * k)) / float(KSeconds));
                const int sample = std::min(layout.previewJpegs.size() - 1, int(fraction * layout.previewJpegs.size()));
                requests << Request{path, fraction, layout.previewJpegs.value(sample)};
            }
    }

    // The reference's input: the same JPEGs as one numbered image sequence.
    const QString sequence = folder + "/sequence";
    QDir().mkpath(sequence);
    for (int i = 0; i < requests.size(); ++i) {
        QFile file(QString("%1/%2.jpg").arg(sequence).arg(i, 4, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(requests[i].jpeg) != requests[i].jpeg.size())
            return 1;
    }

    // Rounds of both sides in turns, so that both meet the machine in the same state.
    QList<double> ours;
    QList<double> reference;
    QList<double> tool;
    for (int round = 0; round < KRounds; ++round) {
        // Our loader, as the strip drives it.
        ThumbnailLoadingThread thread(72, 72);
        int delivered = 0, empty = 0;
        QEventLoop loop;
        QObject::connect(&thread, &ThumbnailLoadingThread::LoadFinished, &loop, [&](QUuid, QUuid, QImage image) {
            if (image.size() != QSize(72, 72))
                ++empty;
            if (++delivered == requests.size())
                loop.quit();
        });
        thread.start();
        QElapsedTimer clock;
        clock.start();
        const QUuid highlight = QUuid::createUuid();
        for (const Request& request : requests)
            thread.LoadThumbnailAsync(request.path, request.fraction, highlight, QUuid::createUuid());
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        ours << clock.nsecsElapsed() / 1e6;
        if (delivered != requests.size() || empty != 0) {
            std::fprintf(stderr, "%d of %d thumbnails arrived, %d not 72 x 72\n", delivered, int(requests.size()),
                         empty);
            return 1;
        }
        thread.Stop();

        // The reference, one thread.
        const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
            {"-v", "error", "-nostdin", "-threads", "1", "-f", "image2", "-i", sequence + "/%04d.jpg", "-vf",
             "scale=-2:72", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", "/dev/null"});
        if (!ffmpeg.ok)
            return 1;
        reference << ffmpeg.ownSeconds * 1e3;
        tool << ffmpeg.wallSeconds * 1e3;
    }

    const double a = Median(ours), b = Median(reference);
    std::printf("thumbnails of a %d-item story (%d requests): %.1f ms (median of %d)\n", KFiles * KHighlightsPerFile,
                int(requests.size()), a, KRounds);
    std::printf("ffmpeg -threads 1, the same JPEGs to height 72: %.1f ms of its own, %.1f ms with its start-up "
                "(median of %d)\n",
                b, Median(tool), KRounds);
    VarneskBench::Result result;
    result.name = "story_thumbnails";
    result.ours = a;
    result.reference = b;
    result.tool = Median(tool);
    result.unit = "ms";
    result.target = 1.0;
    result.pairedRatio = VarneskBench::PairedRatio(ours, reference);
    result.note = "ratio: median of the rounds' own ratios";
    VarneskBench::Print(result);
    VideoFilesManager::Release();
    return 0;
}
