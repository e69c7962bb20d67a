/*
 * Fills an outline with one colour and runs a callback on a left press; the presence of the
 * callback, tested in the constructor, decides whether the item takes the mouse at all.
 */
#include "HighlightMarkerItem.h"

#include "Utils.h"

#include <QBrush>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

namespace Varnesk {

HighlightMarkerItem::HighlightMarkerItem(const QPainterPath& outline, const QColor& colour,
                                         std::function<void()> onClicked)
    : QGraphicsPathItem(outline)
    , _onClicked(std::move(onClicked))
{
    setBrush(colour);
    setPen(Qt::NoPen);
    if (_onClicked) {
        setCursor(Utils::GetKVCursor(Utils::PointHand));
        setAcceptedMouseButtons(Qt::LeftButton);
    } else {
        // Accepting no button lets presses through to whatever lies beneath the item.
        setAcceptedMouseButtons(Qt::NoButton);
    }
}

void HighlightMarkerItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_onClicked) {
        event->ignore();
        return;
    }
    // Accepted first, while the item is certain to exist.
    event->accept();
    // The callback may delete this item (a reload): nothing of it is touched afterwards.
    const std::function<void()> onClicked = _onClicked;
    onClicked();
}

} // namespace Varnesk
