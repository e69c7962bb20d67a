// A story clip with one speed gauge painted in: 30 s of a 1080p30 camera movie through the
// clip transcoder, beside ffmpeg blending a still picture of the same gauge (drawn once by
// our skin) over the same input with the same encoders in the same run
// (`-i IN -i gauge.png -filter_complex "[0:v]format=rgb24[b];[b][1:v]overlay=0:0,format=yuv420p"
//  -c:v libx264 -preset ultrafast -bf 0 -c:a aac`): ffmpeg's own real time (-benchmark's
// rtime) is the reference (target: at most 0.9 x), its wall time with the start-up the
// tool-started one. Our time is split into decode (ffmpeg's own time decoding the same 30 s
// to nothing), encode (our clip without the gauge, less the decode) and paint (the rest).
//   bench_transcode_overlay

#include "ActionData.h"
#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "Skin.h"
#include "TestEnvironment.h"
#include "ExportSteps.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(kvskin);
    // The gauges' font, registered as the program does when it starts: without it every export
    // would draw its numbers in a fallback face and pay the font look-up in its first pictures.
    if (QFontDatabase::addApplicationFont(":/resources/fonts/DazuvidiziRAv-Regular.ttf") < 0) {
        std::fprintf(stderr, "cannot register the gauges' font\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("camera-1080p.mp4");
    if (!WriteCameraMovie1080p30(path, 32))
        return 1;
    VideoUtils::Initialize();

    KVSkinLib::PositionedOverlay gauge;
    gauge.Overlay = KVSkinLib::OTSpeed;
    gauge.Origin = KVSkinLib::BottomLeft;
    HlTranscodeAnalysisData clip;
    clip.sourcePath = path;
    clip.start = clip.startOriginal = 1.0;
    clip.end = clip.endOriginal = 31.0;
    clip.overlays << gauge;
    QList<HlTranscodeAnalysisData> clips{clip};
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    if (!VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0)
        || !clips[0].actionDataManager) {
        std::fprintf(stderr, "the analysis failed\n");
        return 1;
    }

    // The reference's gauge: the same skin drawn once, still.
    const QString picture = dir.filePath("gauge.png");
    {
        QSharedPointer<KVSkinLib::Skin> skin = KVSkinLib::Skin::CreateSkin(KVSkinLib::OTSpeed);
        skin->SetReferentOrigin(KVSkinLib::BottomLeft);
        skin->Size(QSizeF(width, height));
        skin->Init(clips[0].actionDataManager, clips[0].highlightType);
        if (!skin->ToImage(QImage::Format_ARGB32).save(picture)) {
            std::fprintf(stderr, "cannot draw the gauge\n");
            return 1;
        }
    }

    const QString ours = dir.filePath("ours.mp4");
    QElapsedTimer wall;
    wall.start();
    const bool ok = VideoUtils::TranscodeHighlight(path, ours, width, height, fps, clips[0], false);
    const double ourSeconds = wall.elapsed() / 1000.0;
    delete clips[0].actionDataManager;
    if (!ok) {
        std::fprintf(stderr, "the transcoding failed\n");
        return 1;
    }
    HlTranscodeAnalysisData plainClip = clip;
    plainClip.overlays.clear();
    wall.restart();
    const bool plainOk = VideoUtils::TranscodeHighlight(path, dir.filePath("plain.mp4"), width, height, fps,
                                                        plainClip, false);
    const double plainSeconds = wall.elapsed() / 1000.0;
    const VarneskBench::ToolRun decoded = VarneskBench::RunFfmpeg(
        {"-nostdin", "-v", "error", "-ss", "1", "-t", "30", "-i", path, "-map", "0:v", "-f", "null", "-"});
    const double decodeSeconds = decoded.ownSeconds;
    if (!plainOk || !decoded.ok) {
        std::fprintf(stderr, "the split could not be measured\n");
        return 1;
    }
    const QString theirs = dir.filePath("ffmpeg.mp4");
    const VarneskBench::ToolRun ffmpeg = VarneskBench::RunFfmpeg(
        {"-nostdin", "-v", "error", "-y", "-ss", "1", "-t", "30", "-i", path, "-i", picture, "-filter_complex",
         "[0:v]format=rgb24[b];[b][1:v]overlay=0:0,format=yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-bf",
         "0", "-c:a", "aac", "-ar", "48000", "-ac", "2", theirs});
    if (!ffmpeg.ok)
        return 1;
    std::printf("30 s of 1080p with a speed gauge: ours %.2f s (%d pictures), ffmpeg %.2f s of its own (%.2f s with "
                "its start-up; %d pictures)\n",
                ourSeconds, VarneskTest::CountFrames(ours), ffmpeg.ownSeconds, ffmpeg.wallSeconds,
                VarneskTest::CountFrames(theirs));
    std::printf("our time split: decode %.2f s, encode %.2f s, paint %.2f s\n", decodeSeconds,
                plainSeconds - decodeSeconds, ourSeconds - plainSeconds);
    VarneskBench::Result result;
    result.name = "transcode_overlay";
    result.ours = ourSeconds;
    result.reference = ffmpeg.ownSeconds;
    result.tool = ffmpeg.wallSeconds;
    result.target = 0.9;
    VarneskBench::Print(result);
    return 0;
}
