// Sharing highlights: 10 highlights of 5 s from a 60 s 1080p30 camera movie (H.264 without
// B-pictures, a key picture every 30 pictures, AAC), each starting between key pictures, cut
// one after the other as the export cuts each of them. Ours: the lossless cut that copies the
// source's coded pictures and sound (`VideoUtils::CopyHighlight`). Reference: the same 10
// highlights re-encoded as every share was before (`VideoUtils::CutHighlight`, x264
// ultrafast), in the same run. Three rounds in turns; the ratio is the median of the rounds'
// ratios (target: at most 0.10).
//   bench_highlight_export [FILE]   (without FILE the camera movie is made first)

#include "BenchMovies.h"
#include "BenchResult.h"
#include "BenchTools.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "ExportSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVector>

#include <cstdio>
#include <functional>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;

namespace {

const int KHighlights = 10;
const double KLength = 5.0;
const int KRounds = 3;

QVector<HlTranscodeAnalysisData> Highlights(const QString& path)
{
    QVector<HlTranscodeAnalysisData> highlights;
    for (int i = 0; i < KHighlights; ++i) {
        HlTranscodeAnalysisData clip;
        clip.sourcePath = path;
        // 3.4 s, then every 5.5 s: 0.4 s or 0.9 s after a key picture (one a second), never on one.
        clip.start = clip.startOriginal = 3.4 + 5.5 * i;
        clip.end = clip.endOriginal = clip.start + KLength;
        highlights << clip;
    }
    return highlights;
}

// Seconds for cutting every highlight into dir with `cut`; negative when a cut failed.
double CutAll(const QVector<HlTranscodeAnalysisData>& highlights, const QTemporaryDir& dir, const QString& prefix,
              const std::function<bool(const HlTranscodeAnalysisData&, const QString&)>& cut, qint64* bytes)
{
    *bytes = 0;
    QStringList outputs;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < highlights.size(); ++i) {
        const QString out = dir.filePath(QString("%1-%2.mp4").arg(prefix).arg(i + 1));
        QFile::remove(out);
        if (!cut(highlights[i], out)) {
            std::fprintf(stderr, "the cut of highlight %d (%s) failed\n", i + 1, qPrintable(prefix));
            return -1;
        }
        outputs << out;
    }
    const double seconds = wall.elapsed() / 1000.0;
    for (const QString& out : outputs)
        *bytes += QFileInfo(out).size();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = app.arguments().value(1);
    if (path.isEmpty()) {
        path = dir.filePath("camera-1080p30.mp4");
        if (!WriteCameraMovie1080p30(path, 60))
            return 1;
    }
    VideoUtils::Initialize();
    const QVector<HlTranscodeAnalysisData> highlights = Highlights(path);

    const auto copy = [](const HlTranscodeAnalysisData& clip, const QString& out) {
        return VideoUtils::CopyHighlight(clip.sourcePath, out, clip) == VideoUtils::HighlightCopy::Copied;
    };
    const auto encode = [](const HlTranscodeAnalysisData& clip, const QString& out) {
        return VideoUtils::CutHighlight(QFile::encodeName(clip.sourcePath).constData(),
                                        QFile::encodeName(out).constData(), clip);
    };
    QVector<double> ours;
    QVector<double> theirs;
    qint64 ourBytes = 0;
    qint64 theirBytes = 0;
    for (int round = 0; round < KRounds; ++round) {
        const double copied = CutAll(highlights, dir, "copy", copy, &ourBytes);
        const double encoded = CutAll(highlights, dir, "encode", encode, &theirBytes);
        if (copied < 0 || encoded < 0)
            return 1;
        std::printf("round %d: copied %.3f s, re-encoded %.3f s\n", round + 1, copied, encoded);
        std::fflush(stdout);
        ours << copied;
        theirs << encoded;
    }
    std::printf("%d highlights of %.0f s from 1080p30: copied %.3f s (%lld bytes, %d pictures in the first), "
                "re-encoded %.3f s (%lld bytes, %d pictures in the first)\n",
                KHighlights, KLength, VarneskBench::Median(ours), static_cast<long long>(ourBytes),
                VarneskTest::CountFrames(dir.filePath("copy-1.mp4")), VarneskBench::Median(theirs),
                static_cast<long long>(theirBytes), VarneskTest::CountFrames(dir.filePath("encode-1.mp4")));

    VarneskBench::Result result;
    result.name = "highlight_export";
    result.ours = VarneskBench::Median(ours);
    result.reference = VarneskBench::Median(theirs);
    result.pairedRatio = VarneskBench::PairedRatio(ours, theirs);
    result.target = 0.10;
    result.note = "10 x 5 s, median of 3 rounds in turns";
    VarneskBench::Print(result);
    return 0;
}
