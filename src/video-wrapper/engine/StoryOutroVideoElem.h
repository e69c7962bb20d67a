#pragma once

#include "StoryPlayableElem.h"

namespace Varnesk {

// The clip that closes a story: always muted, played whole, without overlays. The story
// player makes it when the outro file opens as a movie.
class StoryOutroVideoElem : public StoryPlayableElem
{
public:
    StoryOutroVideoElem(const QString& moviePath, double durationSeconds);

    PlayableElemType GetType() const override { return PETOutro; }
};

} // namespace Varnesk
