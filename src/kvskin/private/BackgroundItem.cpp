#include "BackgroundItem.h"

#include <QPainter>

namespace KVSkinLib {

BackgroundItem::BackgroundItem() = default;

BackgroundItem::~BackgroundItem() = default;

void BackgroundItem::Render(QPainter* painter, const RenderData&) const
{
    const int r = int(_boundingRect.height() * 0.5);
    // These stay in force for the items the widget draws after this one.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(_color, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    painter->save();
    painter->translate(_topLeft);
    painter->drawRoundedRect(_boundingRect, double(float(r) * 0.9375f), r, Qt::AbsoluteSize);
    painter->restore();
}

} // namespace KVSkinLib
