#pragma once

#include <QRectF>

class QPainter;

namespace KVSkinLib {

struct RenderData;

// Everything a skin is made of: widget sets, widgets and the drawing items inside them.
// An item is laid out by Calculate when its skin's geometry changes and drawn by Render
// once per frame from the geometry of the last layout.
class SkinItem
{
public:
    // The kinds of item; the numbers are kept by the skin files' readers.
    enum Type {
        SITWidgetSet = 0,
        SITWidget = 1,
        SITImage = 2,
        SITText = 3,
        SITNeedle = 5,
        SITBackground = 8,
        SITBar = 9,
        SITHeartRate = 10,
        SITGpsTrace = 11
    };

    virtual Type getType() const = 0;
    virtual void Calculate() = 0;
    virtual void Render(QPainter* painter, const RenderData& data) const = 0;
    // The item's rectangle after the last layout: its size in pixels at the origin of the
    // parent area the layout used.
    virtual const QRectF& BoundingRect() const;
    virtual ~SkinItem();

protected:
    QRectF _boundingRect{0, 0, 0, 0};
};

} // namespace KVSkinLib
