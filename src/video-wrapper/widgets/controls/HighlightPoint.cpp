/*
 * Paints a highlight's dot as two circles of the same size, first in the marker's current colour
 * and then in black at the stored alpha. The marker is asked at each paint, so a colour change
 * needs only a repaint.
 */
#include "HighlightPoint.h"

#include "HighlightMarker.h"

#include <QPainter>

namespace Varnesk {

// The point is stored without placing the widget; SetPosition sets the geometry.
HighlightPoint::HighlightPoint(QWidget* parent, HighlightMarker* marker, const QPoint& point)
    : QWidget(parent)
    , _marker(marker)
    , _position(point)
{
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
}

QPoint HighlightPoint::GetPosition() const
{
    return _position;
}

void HighlightPoint::SetPosition(const QPoint& point)
{
    _position = point;
    // The point (100, 50) gives an 8 x 8 widget at (96, 46).
    setGeometry(point.x() - KPointRadius, point.y() - KPointRadius, 2 * KPointRadius, 2 * KPointRadius);
    update();
}

int HighlightPoint::GetAlpha() const
{
    return _alpha;
}

void HighlightPoint::SetAlpha(int alpha)
{
    _alpha = alpha;
}

QGraphicsProxyWidget* HighlightPoint::GetGraphicsProxyWidget() const
{
    return _proxy;
}

void HighlightPoint::SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy)
{
    _proxy = proxy;
}

void HighlightPoint::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QColor colour = _marker ? _marker->GetColor() : QColor();
    const QRect dot(0, 0, 2 * KPointRadius, 2 * KPointRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(dot);
    // At alpha 0 this second circle leaves the colour unchanged, and at 255 it covers it
    // completely.
    painter.setBrush(QColor(0, 0, 0, _alpha));
    painter.drawEllipse(dot);
}

} // namespace Varnesk
