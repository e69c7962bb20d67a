/*
 * Gives skin items a shared bounding rectangle getter and their destructor.
 */
#include "SkinItem.h"

namespace KVSkinLib {

const QRectF& SkinItem::BoundingRect() const
{
    return _boundingRect;
}

SkinItem::~SkinItem() = default;

} // namespace KVSkinLib
