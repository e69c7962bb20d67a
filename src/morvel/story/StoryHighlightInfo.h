#pragma once

#include "CamData.h"
#include "LibraryHighlight.h"

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVector>

namespace Varnesk {

// One item of the story: a library highlight, whether its own sound is off and the overlays
// drawn on it. A default item has an invalid highlight, sound on and no overlays.
//
// An offline item is one whose video or highlight could not be reached: it holds the values
// it was saved with (video path, highlight id, start and end) instead of a library highlight,
// is kept and saved as it was read, and is not played until its video comes back.
struct StoryHighlightInfo
{
    LibraryHighlight highlight;
    bool muted = false;
    QVector<KVSkinLib::PositionedOverlay> overlays;

    bool offline = false;
    QString savedMoviePath;
    QUuid savedHighlightId;
    float savedStart = 0.0f;
    float savedEnd = 0.0f;

    // The saved values for an offline item, the highlight's otherwise.
    QString MoviePath() const;
    QUuid HighlightId() const;
    float Start() const;
    float End() const;

    static int RegisterMetaType();
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::StoryHighlightInfo)
Q_DECLARE_METATYPE(QVector<Varnesk::StoryHighlightInfo>)
