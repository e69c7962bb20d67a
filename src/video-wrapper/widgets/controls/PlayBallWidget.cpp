/*
 * Draws a round handle that its owner moves about by its centre. The constructor fixes the size
 * and the ring's outline once, and painting fills the ring, then the dot if innerDot is set. As
 * innerDot is a plain field, whoever changes it must also call update.
 */
#include "PlayBallWidget.h"

#include "Utils.h"

#include <QPainter>

namespace Varnesk {

PlayBallWidget::PlayBallWidget(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    setCursor(Utils::GetKVCursor(Utils::OpenHand));
    const int diameter = 2 * KPlayBallRadius;
    resize(diameter, diameter);
    // Odd-even filling of two concentric ellipses leaves the ring between them.
    _outline.setFillRule(Qt::OddEvenFill);
    _outline.addEllipse(QRectF(0, 0, diameter, diameter));
    // The inset of 2 on both sides plus 16 makes the full 20, so the three constants must change
    // together.
    _outline.addEllipse(QRectF(KPlayBallBorder, KPlayBallBorder, KPlayBallInnerDiameter, KPlayBallInnerDiameter));
}

void PlayBallWidget::SetPosition(const QPoint& centre)
{
    _position = centre;
    // A centre of (100, 50) puts the top left corner at (90, 40).
    move(centre.x() - KPlayBallRadius, centre.y() - KPlayBallRadius);
}

void PlayBallWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillPath(_outline, QColor(0, 0, 0, 128));
    if (innerDot) {
        painter.setBrush(Qt::white);
        // (2, 2) to (17, 17) inclusive.
        painter.drawEllipse(QRect(QPoint(KPlayBallBorder, KPlayBallBorder),
                                  QPoint(KPlayBallBorder + KPlayBallInnerDiameter - 1,
                                         KPlayBallBorder + KPlayBallInnerDiameter - 1)));
    }
}

} // namespace Varnesk
