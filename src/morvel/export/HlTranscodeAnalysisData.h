#pragma once

#include <QString>

namespace Varnesk {

// One highlight range of a camera movie as the export works on it.
struct HlTranscodeAnalysisData
{
    QString sourcePath; // the camera movie
    double start = 0.0; // seconds from the start of the movie
    double end = 0.0;   // seconds from the start of the movie
};

} // namespace Varnesk
