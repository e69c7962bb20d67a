#pragma once

#include <QtGlobal>

#include <cmath>

// What the story player's source files share.
namespace Varnesk::StoryStreamerCommon {

// The soundtrack position of a story time: milliseconds, truncated toward zero.
inline qint64 MusicPosition(double storySeconds)
{
    return qint64(std::trunc(storySeconds * 1000.0));
}

} // namespace Varnesk::StoryStreamerCommon
