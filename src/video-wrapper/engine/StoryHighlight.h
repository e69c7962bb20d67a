#pragma once

#include "CamData.h"
#include "HighlightType.h"
#include "StoryPlayableElem.h"

#include <QString>

namespace Varnesk {

// One highlight of a camera video as a story element, with the overlays drawn over it and
// the type of the camera's highlight it was made from (the skins draw in its colour). The
// story page makes them; the story player owns them once they are handed over.
class StoryHighlight : public StoryPlayableElem
{
public:
    StoryHighlight(const QString& moviePath, double startSeconds, double endSeconds, bool muted = false,
                   const KVSkinLib::PositionedOverlays& overlays = {}, HighlightType highlightType = HTManual);

    PlayableElemType GetType() const override { return PETHighlight; }

    KVSkinLib::PositionedOverlays GetOverlays() const { return _overlays; }
    void SetOverlays(const KVSkinLib::PositionedOverlays& overlays);
    HighlightType GetHighlightType() const { return _highlightType; }

    // The name of an overlay type for the log.
    static QString GetOverlayName(KVSkinLib::OverlayType type);

private:
    KVSkinLib::PositionedOverlays _overlays;
    HighlightType _highlightType;
};

} // namespace Varnesk
