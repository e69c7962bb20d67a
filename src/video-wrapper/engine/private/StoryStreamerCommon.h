#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

#include <cmath>

// What the story player's source files share.
namespace Varnesk::StoryStreamerCommon {

// The soundtrack position of a story time: milliseconds, truncated toward zero.
inline qint64 MusicPosition(double storySeconds)
{
    return qint64(std::trunc(storySeconds * 1000.0));
}

// The wait cursor needs a GUI application; the engine's tests run without one.
inline bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace Varnesk::StoryStreamerCommon
