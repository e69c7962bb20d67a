/*
 * Gives camera videos back to VideoFilesManager after the library has read them, and supplies the
 * database migration with a reader that does so by itself.
 */
#include "LibraryVideoAccess.h"

#include "KVMoviHeader.h"
#include "MediaFile.h"
#include "VideoFilesManager.h"

#include <QFileInfo>

#include <limits>

namespace Varnesk {

void LibraryVideoAccess::Release(const QString& path)
{
    // A file that does not exist was never opened: nothing to release.
    if (!IsVideoFile(path) || !QFileInfo::exists(path))
        return;
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

DbManager::MovieCreationTimeReader LibraryVideoAccess::CameraMovieCreationTimeReader()
{
    return [](const QString& path, quint32& creationTime) {
        KVMoviHeader header;
        const bool read = VideoFilesManager::Instance()->GetMovieHeader(path, header);
        // Released before the result is judged, so that none of the returns below leaves the file
        // open.
        Release(path);
        if (!read || !header.IsValid())
            return false;
        const qint64 seconds = header.GetCreationTime();
        // The time has to fit into 32 unsigned bits, so 0, negative and larger values count as not
        // read. The caller's creationTime is then left untouched.
        if (seconds <= 0 || seconds > std::numeric_limits<quint32>::max())
            return false;
        creationTime = static_cast<quint32>(seconds);
        return true;
    };
}

} // namespace Varnesk
