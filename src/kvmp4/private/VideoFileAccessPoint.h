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

    // The open file's parts, in the order they are made: destroyed in reverse (the table reads
    // through the index).
    struct OpenParts
    {
        std::unique_ptr<KVMp4IndexManager> index;
        std::unique_ptr<Mp4Reader> reader;
        std::unique_ptr<KVTagsManager> highlights;
    };

    void Close()
    {
        highlights.reset();
        reader.reset();
        index.reset();
    }
    // Takes the open file out, to be closed elsewhere; the point counts as closed from now on.
    OpenParts TakeOpenParts()
    {
        OpenParts parts;
        parts.highlights = std::move(highlights);
        parts.reader = std::move(reader);
        parts.index = std::move(index);
        return parts;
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
