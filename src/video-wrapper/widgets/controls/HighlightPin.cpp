/*
 * Paints a highlight's badge from a stored outline, a colour asked from the marker at each paint
 * and an icon fetched once. The position setters go through PositionUpdated, which moves the
 * widget, while SetPinOffset rebuilds the outline through UpdatePinPath before asking for a
 * repaint.
 */
#include "HighlightPin.h"

#include "HighlightMarker.h"
#include "private/HighlightUtils.h"

#include <QPainter>
#include <cmath>

#include <algorithm>

namespace Varnesk {

// Stores the point but sets no geometry; the first call of a position setter or PositionUpdated
// does that.
HighlightPin::HighlightPin(QWidget* parent, HighlightMarker* marker, const QPoint& point)
    : QWidget(parent)
    , _marker(marker)
    , _positionX(point.x())
    , _positionY(point.y())
{
    if (_marker)
        _icon = HighlightUtils::GetHighlightIcon(HighlightType(_marker->GetTag().type));
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    _path = GetPinPath();
}

int HighlightPin::GetPositionX() const
{
    return _positionX;
}

void HighlightPin::SetPositionX(int x)
{
    _positionX = x;
    PositionUpdated();
}

int HighlightPin::GetPositionY() const
{
    return _positionY;
}

void HighlightPin::SetPositionY(int y)
{
    _positionY = y;
    PositionUpdated();
}

void HighlightPin::PositionUpdated()
{
    // For the point (100, 200) the widget is at (80, 142), 40 wide and 45 high. The circle's
    // centre is then at y 162 and the resting tip at 187, 13 px above the point.
    setGeometry(_positionX - KPinRadius, _positionY - KIconCenterYOffset - KPinRadius, 2 * KPinRadius,
                KPinRadius + KMaxPinOffset);
    update();
}

int HighlightPin::GetPinOffset() const
{
    return _pinOffset;
}

void HighlightPin::SetPinOffset(int offset)
{
    // The outline is only defined from the plain circle (20) to the pointer at rest (25):
    // below 20 its width would be the root of a negative number, and 0 would divide by zero.
    _pinOffset = std::clamp(offset, int(KPinRadius), int(KMaxPinOffset));
    UpdatePinPath();
    update();
}

void HighlightPin::UpdatePinPath()
{
    _path = GetPinPath();
}

QPainterPath HighlightPin::GetPinPath() const
{
    const int r = KPinRadius;
    const int o = _pinOffset;
    // The pointer's sides touch the circle where its tangents from the tip meet it.
    const int p = r * r / o;
    const int q = int(std::floor(std::sqrt(double(r * r - p * p)) + 0.5));

    QPainterPath path;
    // Circle and triangle overlap, and the default odd-even rule would leave a hole there.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QRectF(0, 0, 2 * r, 2 * r));
    path.moveTo(r - p, r + q);
    path.lineTo(r + p, r + q);
    path.lineTo(r, r + o);
    path.closeSubpath();
    return path;
}

int HighlightPin::GetAlpha() const
{
    return _alpha;
}

void HighlightPin::SetAlpha(int alpha)
{
    _alpha = alpha;
}

bool HighlightPin::GetDrawPin() const
{
    return _drawPin;
}

void HighlightPin::SetDrawPin(bool draw)
{
    _drawPin = draw;
}

QGraphicsProxyWidget* HighlightPin::GetGraphicsProxyWidget() const
{
    return _proxy;
}

void HighlightPin::SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy)
{
    _proxy = proxy;
}

void HighlightPin::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!_drawPin)
        return;

    const QColor colour = _marker ? _marker->GetColor() : QColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(_path, Qt::white);

    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    // The inset is 20 - 16 = 4, which is also the corner where the icon is drawn.
    const int inset = KPinRadius - KIconRadius;
    painter.drawEllipse(QRect(inset, inset, 2 * KIconRadius, 2 * KIconRadius));
    if (!_icon.isNull())
        painter.drawImage(QPointF(4.0, 4.0), _icon);

    // Drawn last with the same outline, so the veil darkens disc and icon too.
    painter.fillPath(_path, QColor(0, 0, 0, _alpha));
}

} // namespace Varnesk
