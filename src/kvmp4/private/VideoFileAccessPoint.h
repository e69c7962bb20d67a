#pragma once

#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "Mp4Reader.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace Varnesk {

// One open camera file: its index (read-write, or read-only when the file cannot be
// written), its preview reader and its highlight table, with the lock that serialises
// every operation on it. Members are destroyed in reverse order: lock, table, reader, index.
class VideoFileAccessPoint
{
public:
    using Clock = std::chrono::steady_clock;

    void Close()
    {
        highlights.reset();
        reader.reset();
        index.reset();
    }
    // Ends one operation: notes its time for the idle sweep and lets the file go.
    void EndUse()
    {
        lastUse = Clock::now();
        lock.unlock();
    }

    std::unique_ptr<KVMp4IndexManager> index;
    std::unique_ptr<Mp4Reader> reader;
    std::unique_ptr<KVTagsManager> highlights;
    // When the last operation ended (when the file was opened, before the first), guarded
    // by the lock.
    Clock::time_point lastUse = Clock::now();
    std::mutex lock;
};

} // namespace Varnesk
