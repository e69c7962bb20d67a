#pragma once

namespace Varnesk {

// The process-wide set-up of the video libraries, done once by whoever needs them first.
class VideoUtils
{
public:
    static bool IsInitialized();
    // Sets FFmpeg up and prepares the FLUSH sentinel; runs once per process, callers on
    // other threads wait until it has finished.
    static void Initialize();
};

} // namespace Varnesk
