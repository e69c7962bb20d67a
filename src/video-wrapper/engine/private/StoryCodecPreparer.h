#pragma once

#include "private/FFmpegHolders.h"

#include <QString>

#include <memory>

namespace Varnesk {

class MovieReader;

// Opens the video codec of the element that plays next on a pool thread, so that the cut to
// it does not open one on the GUI thread (opening a codec makes its threads, which takes tens
// of milliseconds, more on a busy machine). Holds one prepared codec: preparing another
// drops it.
//
// GUI thread only, except the worker inside. Deleting the preparer never waits.
class StoryCodecPreparer
{
public:
    StoryCodecPreparer();
    ~StoryCodecPreparer();
    StoryCodecPreparer(const StoryCodecPreparer&) = delete;
    StoryCodecPreparer& operator=(const StoryCodecPreparer&) = delete;

    // Starts opening a codec for the video stream of the reader of path; nothing when one is
    // prepared or being prepared for that path already. The stream's parameters are copied
    // here: the reader may go while the worker runs.
    void Prepare(const QString& path, const MovieReader* reader);
    // Keeps a codec prepared elsewhere for path.
    void Put(const QString& path, CodecContextPtr context);
    // The prepared codec of path when it is ready (the slot is then empty), or null.
    CodecContextPtr Take(const QString& path);

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

} // namespace Varnesk
