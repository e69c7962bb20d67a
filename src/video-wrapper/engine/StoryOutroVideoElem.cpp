/*
 * Builds a muted element from second 0 to the given duration.
 */
#include "StoryOutroVideoElem.h"

namespace Varnesk {

StoryOutroVideoElem::StoryOutroVideoElem(const QString& moviePath, double durationSeconds)
    : StoryPlayableElem(moviePath, 0.0, durationSeconds, true)
{
}

} // namespace Varnesk
