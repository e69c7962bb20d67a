/*
 * Offers one corner for a new overlay as a dashed box with an icon, and reports a click on it
 * through PositionSelected. The mouse handlers keep the press and hover flags; paint reads the
 * hover flag to decide on the fill, and the release sends the corner given at construction.
 */
#include "OverlayPositionPlaceholder.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace Varnesk {

namespace {

const QPixmap& AddOverlayIcon()
{
    // Built at the first paint, not at program start, because a QPixmap needs the GUI application
    // to exist.
    static const QPixmap icon(":/story/resources/story/ic_addoverlay.png");
    return icon;
}

} // namespace

OverlayPositionPlaceholder::OverlayPositionPlaceholder(KVSkinLib::OriginSource corner, QGraphicsItem* parent)
    : QGraphicsWidget(parent, Qt::WindowFlags())
    , _corner(corner)
{
    setAcceptHoverEvents(true);
}

void OverlayPositionPlaceholder::hide()
{
    setVisible(false);
    _pressed = false;
    _hovered = false;
}

void OverlayPositionPlaceholder::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    if (_hovered)
        painter->setBrush(QBrush(QColor(255, 255, 255, KHoverAlpha), Qt::SolidPattern));
    painter->setPen(QPen(QBrush(Qt::white), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    const QSizeF area = size();
    painter->drawRect(QRectF(0, 0, area.width(), area.height()));
    const QPoint centre(qRound(area.width() / 2), qRound(area.height() / 2));
    // In a 100 by 60 frame the centre is (50, 30), so the 24-pixel icon starts at (38, 18).
    painter->drawPixmap(QRect(centre.x() - KIconSize / 2, centre.y() - KIconSize / 2, KIconSize, KIconSize),
                        AddOverlayIcon());
    painter->restore();
}

void OverlayPositionPlaceholder::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    _hovered = true;
}

void OverlayPositionPlaceholder::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    _hovered = false;
}

void OverlayPositionPlaceholder::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    _pressed = true;
    // Accepted, so that this item receives the release wherever it happens.
    event->accept();
}

void OverlayPositionPlaceholder::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    _pressed = false;
    emit PositionSelected(_corner);
}

} // namespace Varnesk
