/*
 * Draws the ball in three layers (a white disc, the play ball's band, then the coloured disc with
 * the icon) and turns left-button presses into calls on the editor. The two setters store scene
 * points and ask for a repaint; paintEvent converts the play ball's point into the widget's own
 * coordinates. The editor can be null from the start or after Detach, so it is tested before each
 * use: painting then falls back to white, and the mouse events are ignored.
 */
#include "HighlightIcon.h"

#include "HighlightEditor.h"
#include "HighlightPin.h"
#include "PlayBallWidget.h"
#include "Utils.h"
#include "private/HighlightUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Varnesk {

namespace {

constexpr int KPinRadius = HighlightPin::KPinRadius;
constexpr int KIconRadius = HighlightPin::KIconRadius;
constexpr int KPlayBallRadius = PlayBallWidget::KPlayBallRadius;
// Strength of the band where the play ball passes beneath the ball.
constexpr int KPlayBallBandAlpha = 102;

} // namespace

HighlightIcon::HighlightIcon(QWidget* parent, HighlightEditor* editor)
    : QWidget(parent)
    , _editor(editor)
{
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    setCursor(Utils::GetKVCursor(Utils::PointHand));
    // Without an editor the icon stays null, and paintEvent leaves it out.
    if (_editor)
        _icon = HighlightUtils::GetHighlightIcon(HighlightType(_editor->GetTag().type));
}

void HighlightIcon::SetPosition(const QPoint& point)
{
    _position = point;
    // The widget is the square around the centre, so its left edge is the scene x that paintEvent
    // subtracts from the play ball's position.
    setGeometry(point.x() - KPinRadius, point.y() - KPinRadius, 2 * KPinRadius, 2 * KPinRadius);
    update();
}

void HighlightIcon::SetPlayBallPositionPosition(const QPoint& point)
{
    _playBallPosition = point;
    update();
}

void HighlightIcon::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QColor colour = _editor ? _editor->GetColor() : QColor(Qt::white);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, 2 * KPinRadius, 2 * KPinRadius));
    painter.fillPath(disc, Qt::white);

    if (!_playBallPosition.isNull()) {
        // Scene x to widget x: with the left edge at 100 and the play ball at 110, the band is
        // centred on 10.
        const int px = _playBallPosition.x() - geometry().x();
        // Skipped unless the band, KPlayBallRadius to each side of px, reaches the square.
        if (px - KPlayBallRadius <= 2 * KPinRadius && px + KPlayBallRadius >= 0) {
            painter.save();
            painter.setClipPath(disc);
            painter.fillRect(QRect(px - KPlayBallRadius, 0, 2 * KPlayBallRadius + 1, 2 * KPinRadius + 1),
                             QColor(0, 0, 0, KPlayBallBandAlpha));
            painter.restore();
        }
    }

    // Painted after the band, so the coloured disc lies on top of it.
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    const int inset = KPinRadius - KIconRadius;
    painter.drawEllipse(QRect(inset, inset, 2 * KIconRadius, 2 * KIconRadius));
    if (!_icon.isNull())
        painter.drawImage(QPointF(inset, inset), _icon);
}

void HighlightIcon::mousePressEvent(QMouseEvent* event)
{
    if (!_editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _editor->UpdateColor(true);
    _editor->PlayFromStart();
}

void HighlightIcon::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _editor->UpdateColor(false);
}

// Qt delivers press, release, double click, release: the first press has already called
// PlayFromStart. This override also replaces QWidget's default, which would call mousePressEvent a
// second time.
void HighlightIcon::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!_editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _editor->GoBackToMovie();
}

} // namespace Varnesk
