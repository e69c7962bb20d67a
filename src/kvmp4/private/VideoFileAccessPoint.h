#pragma once

#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "Mp4Reader.h"

#include <memory>
#include <mutex>

namespace Varnesk {

// One open camera file: its index (read-write, or read-only when the file cannot be
// written), its preview reader and its highlight table, with the lock that serialises
// every operation on it. Members are destroyed in reverse order: lock, table, reader, index.
class VideoFileAccessPoint
{
public:
    void Close()
    {
        highlights.reset();
        reader.reset();
        index.reset();
    }

    std::unique_ptr<KVMp4IndexManager> index;
    std::unique_ptr<Mp4Reader> reader;
    std::unique_ptr<KVTagsManager> highlights;
    std::mutex lock;
};

} // namespace Varnesk
