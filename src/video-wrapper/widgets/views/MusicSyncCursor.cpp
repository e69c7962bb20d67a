#include "MusicSyncCursor.h"

#include "StoryStreamer.h"

#include <QCursor>
#include <QGuiApplication>

namespace Varnesk::MusicSyncCursor {

namespace {

// The wait cursor needs a GUI application; the engine's tests run without one.
bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void Show(bool busy)
{
    if (!HasGuiApplication())
        return;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

void Follow(StoryStreamer* story)
{
    if (!story)
        return;
    QObject::connect(story, &StoryStreamer::MusicSyncBusy, story, &Show);
    if (story->IsSyncingMusic())
        Show(true);
}

} // namespace Varnesk::MusicSyncCursor
