#include "LibraryVideoAccess.h"

#include "MediaFile.h"
#include "VideoFilesManager.h"

#include <QFileInfo>

namespace Varnesk {

void LibraryVideoAccess::Release(const QString& path)
{
    // A file that does not exist was never opened: nothing to release.
    if (!IsVideoFile(path) || !QFileInfo::exists(path))
        return;
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

} // namespace Varnesk
