#include "StoryHighlight.h"

#include <QtGlobal>

namespace Varnesk {

StoryHighlight::StoryHighlight(const QString& moviePath, double startSeconds, double endSeconds, bool muted,
                               const KVSkinLib::PositionedOverlays& overlays, HighlightType type)
    : _moviePath(moviePath)
    , _startTime(startSeconds)
    , _endTime(endSeconds)
    , _muted(muted)
    , _overlays(overlays)
    , _highlightType(type)
{
}

double StoryHighlight::GetDuration() const
{
    return qMax(0.0, _endTime - _startTime);
}

} // namespace Varnesk
