#pragma once

#include "CamData.h"
#include "HighlightType.h"

#include <QString>

namespace Varnesk {

// One highlight as a playable story element: the stretch start..end (seconds of the movie
// file) of a movie, whether its sound is muted, and the overlays drawn over it. The story
// page makes them; the story player owns them once they are handed over.
class StoryHighlight
{
public:
    StoryHighlight(const QString& moviePath, double startSeconds, double endSeconds, bool muted = false,
                   const KVSkinLib::PositionedOverlays& overlays = {}, HighlightType type = HTManual);

    QString GetMoviePath() const { return _moviePath; }
    double GetStartTime() const { return _startTime; }
    double GetEndTime() const { return _endTime; }
    // Seconds the element lasts in the story; never negative.
    double GetDuration() const;
    bool IsMuted() const { return _muted; }
    const KVSkinLib::PositionedOverlays& GetOverlays() const { return _overlays; }
    HighlightType GetHighlightType() const { return _highlightType; }

    void SetStartTime(double seconds) { _startTime = seconds; }
    void SetEndTime(double seconds) { _endTime = seconds; }
    void SetMuted(bool muted) { _muted = muted; }
    void SetOverlays(const KVSkinLib::PositionedOverlays& overlays) { _overlays = overlays; }

private:
    QString _moviePath;
    double _startTime; // seconds of the movie file
    double _endTime;   // seconds of the movie file
    bool _muted;
    KVSkinLib::PositionedOverlays _overlays;
    HighlightType _highlightType;
};

} // namespace Varnesk
