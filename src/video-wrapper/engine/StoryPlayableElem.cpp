/*
 * Keeps the values as given; the timeline offset stays 0 until a StoryStreamer places the element.
 */
#include "StoryPlayableElem.h"

namespace Varnesk {

StoryPlayableElem::StoryPlayableElem(const QString& moviePath, double startSeconds, double endSeconds, bool muted)
    : _moviePath(moviePath)
    , _startTimeSeconds(startSeconds)
    , _endTimeSeconds(endSeconds)
    , _muted(muted)
{
}

// StoryStreamer deletes its elements through base pointers, which needs this destructor virtual.
StoryPlayableElem::~StoryPlayableElem() = default;

} // namespace Varnesk
