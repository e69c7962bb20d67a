#pragma once

#include "MediaFile.h"

namespace Varnesk {

// The progress of one import, kept by the import job and handed to its copy steps.
struct ImportProgress
{
    qint64 mediaCount = 0;   // media in the import
    qint64 mediaIndex = 0;   // media started so far
    qint64 totalBytes = 0;   // sum of the sizes of all media
    qint64 totalCopied = 0;  // bytes copied so far in the whole import
    int totalPercent = 0;    // last whole-import percentage reported
    MediaFile currentMedia;  // the media being copied
    qint64 currentSize = 0;  // its size in bytes
    qint64 currentCopied = 0; // its bytes copied so far
    int currentPercent = 0;  // last per-media percentage reported; kept from one media to the next

    // copied x 100 / size in whole percent, at most 100; nothing to copy counts as done.
    static int Percent(qint64 copied, qint64 size)
    {
        if (size <= 0)
            return 100;
        return int(qMin<qint64>(copied * 100 / size, 100));
    }
};

} // namespace Varnesk
