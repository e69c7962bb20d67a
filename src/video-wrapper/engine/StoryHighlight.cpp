/*
 * Adds overlays and a highlight type to a story element; the base class keeps the file's path and
 * the range in the movie's seconds.
 */
#include "StoryHighlight.h"

namespace Varnesk {

StoryHighlight::StoryHighlight(const QString& moviePath, double startSeconds, double endSeconds, bool muted,
                               const KVSkinLib::PositionedOverlays& overlays, HighlightType highlightType)
    : StoryPlayableElem(moviePath, startSeconds, endSeconds, muted)
    , _overlays(overlays)
    , _highlightType(highlightType)
{
}

void StoryHighlight::SetOverlays(const KVSkinLib::PositionedOverlays& overlays)
{
    // Tests for the same shared buffer, not equal content, so an equal list built separately is
    // still assigned. A StoryStreamer's merged statistics follow new overlays only when its
    // UpdateCamStats runs again.
    if (_overlays.isSharedWith(overlays))
        return;
    _overlays = overlays;
}

QString StoryHighlight::GetOverlayName(KVSkinLib::OverlayType type)
{
    switch (type) {
    case KVSkinLib::OTNone:
        return "None";
    case KVSkinLib::OTSpeed:
        return "Speed";
    case KVSkinLib::OTGForce:
        return "G-Force";
    case KVSkinLib::OTAltitude:
        return "Altitude";
    case KVSkinLib::OTHeartRate:
        return "HeartRate";
    case KVSkinLib::OT3DGForce:
        return "3D G-Force";
    case KVSkinLib::OTGpsTrace:
        return "GPS Trace";
    default:
        return "Unknown";
    }
}

} // namespace Varnesk
