#pragma once

#include "CamData.h"
#include "LibraryHighlight.h"

#include <QMetaType>
#include <QVector>

namespace Varnesk {

// One item of the story: a library highlight, whether its own sound is off and the overlays
// drawn on it. A default item has an invalid highlight, sound on and no overlays.
struct StoryHighlightInfo
{
    LibraryHighlight highlight;
    bool muted = false;
    QVector<KVSkinLib::PositionedOverlay> overlays;

    static int RegisterMetaType();
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::StoryHighlightInfo)
Q_DECLARE_METATYPE(QVector<Varnesk::StoryHighlightInfo>)
