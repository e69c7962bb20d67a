#pragma once

namespace KVSkinLib {

// The kinds of overlay. The numbers are stored in the library's story tables and must
// never change; valid overlays are 1 to 8.
enum OverlayType {
    OTNone = 0,
    OTSpeed = 1,
    OTGForce = 2,
    OTAltitude = 3,
    OTHeartRate = 4,
    OT3DGForce = 5,
    OTGpsTrace = 6,
    OTGroup = 7, // several overlays drawn side by side; the members are listed with it
    OTGroupBackground = 8,
    OTCount = 9 // number of values, not an overlay
};

// The corner of the video an overlay is anchored to; stored in the story tables too.
// The built-in skins are laid out for BottomLeft.
enum OriginSource { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

} // namespace KVSkinLib
