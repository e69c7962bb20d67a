#pragma once

#include <QChar>
#include <QString>

namespace Varnesk {

// The names the camera gives its recordings in a DCIM recording folder:
//   "MOV_<4-digit counter>.MP4"                          a single video
//   "M<3-digit session><4-digit counter>.MP4"            a video of a recording session
//   "IMG_<4-digit counter>.JPG"                          a single photo
//   "I" or "C", <3-digit session><4-digit counter>.JPG   a burst or continuous photo series
// Every name carries its file counter at characters 4 to 7, a session at 1 to 3.
class CameraFileName
{
public:
    static const QChar KBurstSeriesLetter;
    static const QChar KContinuousSeriesLetter;

    // Whole file names, as found in a recording folder.
    static bool IsVideoName(const QString& fileName);
    static bool IsPhotoName(const QString& fileName);
    // A photo of the series that `letter` starts.
    static bool IsSeriesName(const QString& fileName, QChar letter);

    // The file counter of a camera name (a path or a file name); 0 when it does not read
    // as a number.
    static int Counter(const QString& path);
    // The session of a series file name, as a number; 0 when it does not read as one.
    static int SeriesSession(const QString& fileName);
    // Splits the base name of a session video ("M<3-digit session><4-digit counter>")
    // into its parts; false, with both cleared, for any other name.
    static bool SplitSessionName(const QString& path, QString& session, QString& counter);
    // True for the base name of a single video, which belongs to no session.
    static bool IsSingleVideoName(const QString& baseName);
    // What names a photo series: the path of its first file without the counter and the
    // suffix; the whole path when it is too short to hold a counter.
    static QString SeriesId(const QString& firstPath);

    static constexpr int KCounterPosition = 4;
    static constexpr int KCounterLength = 4;
};

} // namespace Varnesk
