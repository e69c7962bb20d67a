#pragma once

#include "CameraMp4Fixture.h"
#include "DbManager.h"

#include <QString>

namespace Varnesk {
class StoryManager;
}

namespace VarneskTest {

// One line that tells two stories apart as the user sees them: name, soundtrack, outro, then
// per item its video, times, mute flag and overlays (in a fixed order). The model and its
// saved rows give the same text for the same story, so that a test can tell which of a
// model's states a database holds.
QString StoryState(const Varnesk::StoryManager& story);
QString StoryState(const Varnesk::DbManager::StoryDbEntry& saved);

// A saved story's item at `order`: the camera highlight `highlight` of the video `moviePath`,
// with a new id and no overlays (the save gives it its story's id).
Varnesk::DbManager::StoryHighlightDbEntry SavedStoryItem(int order, const QString& moviePath,
                                                         const CameraHighlight& highlight,
                                                         float audioVolume = 1.0f);

} // namespace VarneskTest
