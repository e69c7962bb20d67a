// A story of five 6 s clips of a 1080p30 camera movie with a soundtrack, exported as the
// story editor does it (analysis, the clips transcoded side by side on the global pool, the
// join with the soundtrack), beside the ffmpeg tool doing the same work on the same inputs in
// the same run: each clip re-encoded with libx264 ultrafast at the story's size (the five at
// once, as our pool runs them), the clips joined with the concat demuxer and `-c copy`, the
// soundtrack mixed in with `amix`. The reference is ffmpeg's own time (-benchmark's rtime:
// the longest of the five clips, then the join and the mix), the tool-started one the wall
// time of the three steps with the tools' start-ups (target: at most 1.25 x the reference);
// then our time with a speed gauge painted into every clip, against ours without (target: at
// most 1.15 x). The outro's second join is left out of both sides. Beside the wall times, the
// processor time of both sides (ours: the process's user + system time over the export;
// ffmpeg's: the sum of -benchmark's utime + stime of all its runs; target: at most 1.1 x).
// The three exports run in turns for VARNESK_BENCH_ROUNDS rounds (3 unless set); each figure
// is the median of its rounds.
//   bench_story_export

#include "ActionData.h"
#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "TestEnvironment.h"
#include "ExportSteps.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <functional>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;

namespace {

constexpr int KClips = 5;
constexpr double KClipSeconds = 6.0;

QList<HlTranscodeAnalysisData> StoryClips(const QString& source, const QString& folder, bool gauge)
{
    QList<HlTranscodeAnalysisData> clips;
    for (int i = 0; i < KClips; ++i) {
        HlTranscodeAnalysisData clip;
        clip.sourcePath = source;
        clip.outputPath = QString("%1/clip%2.mp4").arg(folder).arg(i);
        clip.start = clip.startOriginal = 1.0 + i * KClipSeconds;
        clip.end = clip.endOriginal = clip.start + KClipSeconds;
        if (gauge) {
            KVSkinLib::PositionedOverlay overlay;
            overlay.Overlay = KVSkinLib::OTSpeed;
            overlay.Origin = KVSkinLib::BottomLeft;
            clip.overlays << overlay;
        }
        clips << clip;
    }
    return clips;
}

// Processor seconds this process has used so far (its threads, not the tools it starts).
double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds our export takes, or a negative number when a step failed; the processor seconds
// it used in `processor`, of which `clipsProcessor` for the analysis and the clips (the rest is
// the join and the mix).
double OurExport(const QString& source, const QString& music, const QString& folder, bool gauge,
                 double& processor, double& clipsProcessor)
{
    QDir().mkpath(folder);
    const double processorBefore = ProcessorSeconds();
    QElapsedTimer wall;
    wall.start();
    QList<HlTranscodeAnalysisData> clips = StoryClips(source, folder, gauge);
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    if (!VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0))
        return -1;
    const std::function<bool(const HlTranscodeAnalysisData&)> transcode = [=](const HlTranscodeAnalysisData& clip) {
        return VideoUtils::TranscodeHighlight(clip.sourcePath, clip.outputPath, width, height, fps, clip, false);
    };
    const QList<bool> done = QtConcurrent::blockingMapped<QList<bool>>(clips, transcode);
    for (HlTranscodeAnalysisData& clip : clips)
        delete clip.actionDataManager;
    if (done.contains(false))
        return -1;
    const QString story = folder + "/story.mp4";
    clipsProcessor = ProcessorSeconds() - processorBefore;
    if (!VideoUtils::ConcatHighlights(clips, QFile::encodeName(story).constData(), music, true, nullptr, 0))
        return -1;
    const double seconds = wall.elapsed() / 1000.0;
    processor = ProcessorSeconds() - processorBefore;
    std::printf("  ours%s: %s, %d pictures, %.2f s of processor time\n", gauge ? " with a gauge" : "",
                qPrintable(story), VarneskTest::CountFrames(story), processor);
    return seconds;
}

// The wall time with the tools' start-ups, and ffmpeg's own time, of the same export; the
// processor time of the five clips' runs alone in `clipsProcessor`.
VarneskBench::ToolRun TheirExport(const QString& source, const QString& music, const QString& folder,
                                  double& clipsProcessor)
{
    QDir().mkpath(folder);
    QElapsedTimer wall;
    wall.start();
    QList<QStringList> clips;
    QString list;
    for (int i = 0; i < KClips; ++i) {
        const QString clip = QString("%1/clip%2.mp4").arg(folder).arg(i);
        clips << QStringList{"-nostdin", "-v", "error", "-y", "-ss", QString::number(1.0 + i * KClipSeconds),
                             "-t", QString::number(KClipSeconds), "-i", source, "-s", "1920x1080", "-r", "30",
                             "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-c:a", "aac", "-ar",
                             "48000", "-ac", "2", clip};
        list += QString("file '%1'\n").arg(clip);
    }
    VarneskBench::ToolRun all = VarneskBench::RunFfmpegTogether(clips);
    clipsProcessor = all.processorSeconds;
    QFile listFile(folder + "/list.txt");
    if (!all.ok || !listFile.open(QIODevice::WriteOnly) || listFile.write(list.toUtf8()) < 0) {
        all.ok = false;
        return all;
    }
    listFile.close();
    const QString joined = folder + "/joined.mp4";
    const QString story = folder + "/story.mp4";
    const VarneskBench::ToolRun join = VarneskBench::RunFfmpeg(
        {"-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listFile.fileName(), "-c", "copy", joined});
    const VarneskBench::ToolRun mix = VarneskBench::RunFfmpeg(
        {"-nostdin", "-v", "error", "-y", "-i", joined, "-stream_loop", "-1", "-i", music, "-filter_complex",
         "[0:a][1:a]amix=inputs=2:duration=first[a]", "-map", "0:v", "-map", "[a]", "-c:v", "copy", "-c:a", "aac",
         story});
    all.ok = join.ok && mix.ok;
    all.ownSeconds += join.ownSeconds + mix.ownSeconds;
    all.processorSeconds += std::max(0.0, join.processorSeconds) + std::max(0.0, mix.processorSeconds);
    all.wallSeconds = wall.elapsed() / 1000.0;
    std::printf("  ffmpeg: %s, %d pictures\n", qPrintable(story), VarneskTest::CountFrames(story));
    return all;
}

} // namespace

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
    const QString source = dir.filePath("camera-1080p.mp4");
    if (!WriteCameraMovie1080p30(source, 32))
        return 1;
    const QString music = dir.filePath("music.mp3");
    if (!VarneskTest::MakeMovie(music, {"-f", "lavfi", "-i", "sine=frequency=330:duration=20:sample_rate=44100",
                                        "-c:a", "libmp3lame"})) {
        std::fprintf(stderr, "cannot make the soundtrack\n");
        return 1;
    }
    VideoUtils::Initialize();

    // Rounds of the three exports in turns, each side's median taken, and each ratio the
    // median of the rounds' own ratios: on a shared machine one round alone swings by more
    // than the gauges cost.
    const int rounds = VarneskBench::Rounds();
    QVector<double> ourTimes, theirTimes, theirWallTimes, gaugeTimes, ourProcessors, gaugeProcessors, theirProcessors;
    for (int round = 0; round < rounds; ++round) {
        const QString folder = dir.filePath(QString("round%1").arg(round));
        double ourProcessor = 0, ourClips = 0;
        double gaugeProcessor = 0, gaugeClips = 0;
        double theirClips = 0;
        const double ours = OurExport(source, music, folder + "/ours", false, ourProcessor, ourClips);
        const VarneskBench::ToolRun theirs = TheirExport(source, music, folder + "/ffmpeg", theirClips);
        const double gauge = OurExport(source, music, folder + "/gauge", true, gaugeProcessor, gaugeClips);
        QDir(folder).removeRecursively();
        if (ours < 0 || !theirs.ok || gauge < 0) {
            std::fprintf(stderr, "an export failed\n");
            return 1;
        }
        std::printf("round %d: ours %.2f s, ffmpeg %.2f s of its own (%.2f s with the tools' start-ups); ours with a "
                    "speed gauge in every clip %.2f s (%.2f x); processor time with the gauges %.2f s against %.2f s "
                    "(%.2f x)\n",
                    round + 1, ours, theirs.ownSeconds, theirs.wallSeconds, gauge, gauge / ours, gaugeProcessor,
                    ourProcessor, gaugeProcessor / ourProcessor);
        // Where the processor time went: the clips (ours with the analysis) against the join
        // and the mix, on both sides.
        std::printf("  processor time: ours %.2f s (clips %.2f s, join and mix %.2f s), ffmpeg %.2f s (clips %.2f s, "
                    "join and mix %.2f s)\n",
                    ourProcessor, ourClips, ourProcessor - ourClips, theirs.processorSeconds, theirClips,
                    theirs.processorSeconds - theirClips);
        std::fflush(stdout);
        ourTimes << ours;
        theirTimes << theirs.ownSeconds;
        theirWallTimes << theirs.wallSeconds;
        gaugeTimes << gauge;
        ourProcessors << ourProcessor;
        gaugeProcessors << gaugeProcessor;
        theirProcessors << theirs.processorSeconds;
    }
    const double ours = VarneskBench::Median(ourTimes);
    const double gauge = VarneskBench::Median(gaugeTimes);
    struct
    {
        double ownSeconds;
        double wallSeconds;
    } theirs{VarneskBench::Median(theirTimes), VarneskBench::Median(theirWallTimes)};
    std::printf("5 clips of 6 s at 1080p30 with a soundtrack, median of %d rounds: ours %.2f s, ffmpeg %.2f s of its "
                "own (%.2f s with the tools' start-ups); ours with a speed gauge in every clip %.2f s\n",
                rounds, ours, theirs.ownSeconds, theirs.wallSeconds, gauge);
    const double ourProcessor = VarneskBench::Median(ourProcessors);
    const double gaugeProcessor = VarneskBench::Median(gaugeProcessors);
    const double theirProcessor = VarneskBench::Median(theirProcessors);
    std::printf("processor time, median: ours %.2f s, ffmpeg %.2f s (%.2f x); ours with the gauges %.2f s (%.2f x "
                "ours without)\n",
                ourProcessor, theirProcessor, ourProcessor / theirProcessor, gaugeProcessor,
                gaugeProcessor / ourProcessor);
    VarneskBench::Result result;
    result.name = "story_export";
    result.ours = ours;
    result.reference = theirs.ownSeconds;
    result.tool = theirs.wallSeconds;
    result.target = 1.25;
    result.pairedRatio = VarneskBench::PairedRatio(ourTimes, theirTimes);
    VarneskBench::Print(result);
    VarneskBench::Result processor;
    processor.name = "story_export_processor";
    processor.ours = ourProcessor;
    processor.reference = theirProcessor;
    processor.target = 1.1;
    processor.pairedRatio = VarneskBench::PairedRatio(ourProcessors, theirProcessors);
    processor.note = "user + system time, all threads";
    VarneskBench::Print(processor);
    VarneskBench::Result withGauges;
    withGauges.name = "story_export_gauges";
    withGauges.ours = gauge;
    withGauges.reference = ours;
    withGauges.target = 1.15;
    withGauges.pairedRatio = VarneskBench::PairedRatio(gaugeTimes, ourTimes);
    withGauges.note = "against our export without gauges";
    VarneskBench::Print(withGauges);
    return 0;
}
