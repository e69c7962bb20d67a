#pragma once

#include "SkinTypes.h"

#include <QGraphicsWidget>

namespace Varnesk {

// One corner of the story picture offered for a new overlay: a dashed white frame with the
// add sign in its middle, filled faintly while the pointer is over it. A click announces
// its corner, also when the button is released outside the frame.
class OverlayPositionPlaceholder : public QGraphicsWidget
{
    Q_OBJECT
public:
    static constexpr int KIconSize = 24;
    // Alpha of the white fill while hovered.
    static constexpr int KHoverAlpha = 76;

    OverlayPositionPlaceholder(KVSkinLib::OriginSource corner, QGraphicsItem* parent);

    KVSkinLib::OriginSource GetCorner() const { return _corner; }
    bool IsPressed() const { return _pressed; }
    bool IsHovered() const { return _hovered; }

    // Hides the item and forgets the pointer's press and hover, so that it is drawn
    // unfilled when it shows again.
    virtual void hide();

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void PositionSelected(KVSkinLib::OriginSource corner);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool _pressed = false;
    bool _hovered = false;
    KVSkinLib::OriginSource _corner;
};

} // namespace Varnesk
