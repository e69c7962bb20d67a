#pragma once

#include "CamData.h"
#include "ExportControl.h"
#include "HighlightType.h"

#include <QMetaType>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

struct AVFrame;

namespace Varnesk {

class ActionDataManager;

// One clip of an export: a time range of a camera movie on its way through cutting,
// analysis and transcoding. Copies share the strings, the overlay list and the export's
// control; the two raw pointers are copied and never owned.
struct HlTranscodeAnalysisData
{
    QString sourcePath;          // the movie the clip is cut from
    QString outputPath;          // the file the clip is written to
    double start = -1.0;         // seconds within sourcePath
    double end = -1.0;           // seconds within sourcePath
    double startOriginal = -1.0; // seconds within the camera movie the highlight came from
    double endOriginal = -1.0;   // seconds within that camera movie
    int width = -1;              // of sourcePath's video stream
    int height = -1;
    double fps = -1.0;           // average frame rate of that stream
    QVector<KVSkinLib::PositionedOverlay> overlays;
    KVSkinLib::CamDataStats* camDataStats = nullptr; // merged over the export; not owned
    ActionDataManager* actionDataManager = nullptr;  // sensor data of sourcePath; not owned
    int targetWidth = 0;         // what every story clip is encoded to
    int targetHeight = 0;
    double targetFps = -1.0;
    bool muted = false;
    bool isOutro = false;
    double progressWeight = 0.0; // the clip's share of a story export's progress
    int mediaFileType = 9;       // recording mode of sourcePath (MediaFileType)
    HighlightType highlightType = HighlightType(0);
    // The stop request and progress receiver of the export this clip belongs to; none: the
    // clip's jobs never stop early and report no progress.
    ExportControlPtr control;
    // For tests: sees every picture of a transcoded clip just before it goes to the encoder
    // (its time in microseconds from the clip's start), with the rectangles its gauges were
    // painted into (none without gauges). Called on the transcoding thread.
    std::function<void(const AVFrame* picture, const QVector<QRect>& gaugeAreas)> encoderInput;
};

} // namespace Varnesk

// Travels by value through queued invocations under the name "HlTranscodeAnalysisData".
Q_DECLARE_METATYPE(Varnesk::HlTranscodeAnalysisData)
