#pragma once

#include "DbManager.h"

#include <QString>

namespace Varnesk {

// The camera-file manager keeps every file it has opened open until it is released. A
// library holds thousands of videos, far more than a process may keep open, so the
// library's own reads hand each video back once they are done with it.
class LibraryVideoAccess
{
public:
    // Releases the manager's access point of a video file that exists; a later read
    // opens it again.
    static void Release(const QString& path);

    // Reads the creation time of a camera video's movie header for the database migration,
    // handing the video back afterwards.
    static DbManager::MovieCreationTimeReader CameraMovieCreationTimeReader();
};

} // namespace Varnesk
