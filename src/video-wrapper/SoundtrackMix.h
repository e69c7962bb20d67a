#pragma once

#include <cstdint>

// How a story's soundtrack is mixed with its clips' own sound. The story player's preview and
// the story export both take their gains and the soundtrack's place from here, so that what
// is heard while editing is what the exported movie holds.
namespace Varnesk::SoundtrackMix {

// The factors the soundtrack and a clip's own sound are multiplied by before they are added.
struct Gains
{
    double soundtrack = 0.0;
    double clip = 1.0;
};

// Without a soundtrack a clip plays as it is; under one it is turned down. A muted clip
// gives no sound of its own, the soundtrack plays on over it.
Gains StoryGains(bool hasSoundtrack, bool clipMuted);

// The soundtrack's frame heard at a story frame, both counted at one rate from their starts:
// the soundtrack starts with the story and starts over from its beginning each time it ends.
// -1 when nothing of it is heard there (an empty soundtrack, a frame before the story).
int64_t SoundtrackFrameAt(int64_t storyFrame, int64_t soundtrackFrames);

} // namespace Varnesk::SoundtrackMix
