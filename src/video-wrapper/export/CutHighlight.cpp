// The export steps that re-encode one clip: a story clip (TranscodeHighlight) and a plain cut
// of a highlight (CutHighlight).
#include "ExportSteps.h"

#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "Transcoder.h"
#include "private/ExportShared.h"

#include <QFile>

namespace Varnesk {

namespace {

// The export record travels through queued invocations by its plain name (the highlight
// exporter queues the record of the cut it starts).
[[maybe_unused]] const int sRecordType = qRegisterMetaType<HlTranscodeAnalysisData>("HlTranscodeAnalysisData");

using ExportShared::Number;

} // namespace

bool VideoUtils::TranscodeHighlight(const QString& in, const QString& out, int width, int height, double fps,
                                    const HlTranscodeAnalysisData& clip, bool cutOnly)
{
    LOG_TRACE(QString("TranscodeHighlight: in %1,  out %2, w: %3, h: %4, fps: %5, start: %6, end: %7, "
                      "start original: %8, end original: %9, duration: %10")
                  .arg(in, out)
                  .arg(width)
                  .arg(height)
                  .arg(Number(fps), Number(clip.start), Number(clip.end), Number(clip.startOriginal),
                       Number(clip.endOriginal), Number(clip.end - clip.start)));
    Transcoder transcoder;
    transcoder.Init(in, out, width, height, fps, clip, cutOnly);
    return transcoder.Work();
}

bool VideoUtils::CutHighlight(const char* in, const char* out, const HlTranscodeAnalysisData& clip)
{
    const QString inPath = QFile::decodeName(in ? in : "");
    const QString outPath = QFile::decodeName(out ? out : "");
    LOG_TRACE(QString("CutHighlight: video %1, HL %2, dur=%3").arg(inPath, outPath, Number(clip.end - clip.start)));
    const bool result = TranscodeHighlight(inPath, outPath, 0, 0, 0.0, clip, true);
    LOG_TRACE(QString("CutHighlight %1").arg(result ? "succeeded" : "failed"));
    return result;
}

} // namespace Varnesk
