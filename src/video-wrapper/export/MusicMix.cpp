// The export step that mixes a story's music under the sound of the joined movie.
#include "ExportSteps.h"

#include "AudioFilter.h"
#include "Logger.h"

namespace Varnesk {

bool VideoUtils::AddMusicToVideo(const QString& video, const QString& music, const QString& out,
                                 const ExportControl* control)
{
    LOG_TRACE(QString("AddMusicToVideo: video in %1, audio in %2, video out %3").arg(video, music, out));
    bool ok = false;
    {
        AudioFilter filter(video, music, out, control);
        ok = filter.Init() && filter.ApplyFilter() >= 0;
    }
    if (ok)
        LOG_TRACE("AddMusicToVideo succeeded");
    else
        LOG_ERROR("AddMusicToVideo failed");
    return ok;
}

} // namespace Varnesk
