#pragma once

namespace Varnesk {

// The process-wide set-up of the video libraries, done once by whoever needs them first:
// FFmpeg's own set-up and the FLUSH sentinel of the packet queues. Callers on other threads
// wait until it has finished.
void InitializeFFmpeg();
bool IsFFmpegInitialized();

} // namespace Varnesk
