#pragma once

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

} // namespace VarneskTest
