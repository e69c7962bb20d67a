#pragma once

#include "SkinTypes.h"

#include <QSharedPointer>

namespace KVSkinLib {

class SkinPrivate;

// Stand-in gauges until skins are read from skin files: a translucent band at the skin's
// corner of the viewport, labelled with the kind of overlay it stands for.
namespace PlaceholderSkin {

// The stand-in of an overlay kind 1 to 6 or 8; null for every other kind.
QSharedPointer<SkinPrivate> Create(OverlayType type);

} // namespace PlaceholderSkin

} // namespace KVSkinLib
