#pragma once

#include "LibraryHighlight.h"

#include <QImage>
#include <QSharedData>

namespace Varnesk {

// The record that every copy of one HighlightsModelItem shares (atomic count, no
// copy-on-write).
class HighlightsModelItemData : public QSharedData
{
public:
    HighlightsModelItemData() = default;
    explicit HighlightsModelItemData(const LibraryHighlight& highlight)
        : highlight(highlight)
    {
    }

    // Gradient, icon, duration and story mark painted over the thumbnail; null until the
    // next paint composes it.
    QImage thumbOverlay;
    LibraryHighlight highlight;
    bool addedToCurrentStory = false;
};

} // namespace Varnesk
