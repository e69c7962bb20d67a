#pragma once

#include "CameraFileName.h"

#include <QString>

namespace Varnesk {

// The height of the library's thumbnails, of videos and photos alike, in pixels.
constexpr int KLibraryThumbnailHeight = 144;

// The kind of a recording. The numbers are stored in the library database: never renumber.
enum MediaFileType
{
    MFTVideo = 0,           // camera mode "normal"
    MFTSlowMotion = 1,      // "slow_motion"
    MFTTimeLapse = 2,       // "time_lapse"
    MFTTimeCinema = 3,      // "cinematic"
    MFTLoop = 4,            // known to pages and icons, never produced when a media is built
    MFTPhoto = 5,
    MFTPhotoBurst = 6,      // series whose first file name begins with "I"
    MFTPhotoContinuous = 7, // series whose first file name begins with "C"
    MFTNightLapse = 8,      // "night_lapse"
    MFTInvalid = 9          // not a usable recording; the default
};

inline bool IsVideoType(MediaFileType type)
{
    return (type >= MFTVideo && type <= MFTTimeCinema) || type == MFTNightLapse;
}

inline bool IsPhotoSeriesType(MediaFileType type)
{
    return type == MFTPhotoBurst || type == MFTPhotoContinuous;
}

// The type of a camera video from the mode name in its video-data record.
inline MediaFileType MediaFileTypeFromModeName(const QString& modeName)
{
    if (modeName == QLatin1String("normal"))
        return MFTVideo;
    if (modeName == QLatin1String("slow_motion"))
        return MFTSlowMotion;
    if (modeName == QLatin1String("time_lapse"))
        return MFTTimeLapse;
    if (modeName == QLatin1String("cinematic"))
        return MFTTimeCinema;
    if (modeName == QLatin1String("night_lapse"))
        return MFTNightLapse;
    return MFTInvalid;
}

// A stored code read back; anything outside 0 to 9 is not a usable recording.
inline MediaFileType MediaFileTypeFromCode(int code)
{
    return code >= MFTVideo && code <= MFTInvalid ? MediaFileType(code) : MFTInvalid;
}

// The type of a photo series from the name of its first file.
inline MediaFileType PhotoSeriesTypeFromFileName(const QString& fileName)
{
    if (fileName.startsWith(CameraFileName::KBurstSeriesLetter))
        return MFTPhotoBurst;
    if (fileName.startsWith(CameraFileName::KContinuousSeriesLetter))
        return MFTPhotoContinuous;
    return MFTInvalid;
}

} // namespace Varnesk
