#pragma once

namespace Varnesk {

class StoryStreamer;

// The wait cursor of a story whose soundtrack synchronises: the engine says when it waits
// (StoryStreamer::MusicSyncBusy), the view shows it. GUI thread only.
namespace MusicSyncCursor {

// Shows the wait cursor from now on while the story synchronises its soundtrack, at once when
// it already does; the story's end ends a synchronisation still under way.
void Follow(StoryStreamer* story);

} // namespace MusicSyncCursor

} // namespace Varnesk
