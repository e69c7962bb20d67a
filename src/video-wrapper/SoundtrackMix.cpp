#include "SoundtrackMix.h"

namespace Varnesk::SoundtrackMix {

namespace {
// Under a soundtrack both sounds are halved, so that a soundtrack and a clip at full level
// together stay near full scale, and the clip goes a further 0.3 below the soundtrack.
constexpr double KSoundtrackGain = 0.5;
constexpr double KClipGainAlone = 1.0;
constexpr double KClipGainUnderSoundtrack = 0.5 * 0.3;
} // namespace

Gains StoryGains(bool hasSoundtrack, bool clipMuted)
{
    Gains gains;
    gains.soundtrack = hasSoundtrack ? KSoundtrackGain : 0.0;
    gains.clip = clipMuted ? 0.0 : hasSoundtrack ? KClipGainUnderSoundtrack : KClipGainAlone;
    return gains;
}

int64_t SoundtrackFrameAt(int64_t storyFrame, int64_t soundtrackFrames)
{
    if (soundtrackFrames <= 0 || storyFrame < 0)
        return -1;
    return storyFrame % soundtrackFrames;
}

} // namespace Varnesk::SoundtrackMix
