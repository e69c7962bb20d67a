#pragma once

namespace Varnesk {

// The process-wide set-up of the video libraries, done once by whoever needs them first,
// and the video helpers of the export pipeline.
class VideoUtils
{
public:
    // True when the given OpenGL version number (major x 100 + minor x 10) is 2.1 or later.
    static bool CheckOpenGLVersion(int version);

    static bool IsInitialized();
    // Sets FFmpeg up and prepares the FLUSH sentinel; runs once per process, callers on
    // other threads wait until it has finished.
    static void Initialize();
};

} // namespace Varnesk
