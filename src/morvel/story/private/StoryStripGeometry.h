#pragma once

#include <QRect>

namespace Varnesk {
namespace StoryStripGeometry {

// Strip pixels: story time 0 lies at x 40, one second is 24 px, one thumbnail 72 px (3 s).
const int KTimeOrigin = 40;
const double KPixelsPerSecond = 24.0;
const int KThumbnailSize = 72;
// The item row: items are 72 px high from y 54, each followed by a 12 px gap.
const int KItemTop = 54;
const int KItemGap = 12;
// An offline item's pitch, whatever its saved length: room for its name and folder.
const int KOfflineItemPitch = 216;
const int KStripHeight = 182;
// The format of the strip's own drag of highlights; its payload is empty.
const char KHighlightMimeType[] = "application/x-highlight";

// Pixels from an item's left edge to the next item's for a length in seconds, gap included.
inline int PitchForDuration(float seconds)
{
    return int(seconds / 3.0f * 72.0f + 0.5f);
}

// Thumbnail slots that cover an item of this width.
inline int SlotCount(int width)
{
    return width / KThumbnailSize + (width % KThumbnailSize != 0 ? 1 : 0);
}

// Middle of a rectangle's columns, truncated towards zero.
inline int Centre(const QRect& r)
{
    return (r.left() + r.right()) / 2;
}

} // namespace StoryStripGeometry
} // namespace Varnesk
