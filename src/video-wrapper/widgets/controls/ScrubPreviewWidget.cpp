/*
 * Shows a picture and a caption inside a bubble-shaped outline. DisplayPreview moves the widget,
 * stores the scaled picture and the text and asks for a repaint; paintEvent draws from what is
 * stored. The pointer size has to be set before the first picture.
 */
#include "ScrubPreviewWidget.h"

#include "FontUtils.h"
#include "Logger.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

namespace Varnesk {

ScrubPreviewWidget::ScrubPreviewWidget(int width, int height, QWidget* parent)
    : QWidget(parent)
    , _width(width)
    , _height(height)
{
    setGeometry(0, 0, width, height);
    setAutoFillBackground(false);
    setStyleSheet(QString("background-color: rgba(0,0,0,0);font-family: MontserratBold;font-size: %1pt;color: #FFFFFF;")
                      .arg(12 * FontUtils::GetLogicalScalingFactor()));
}

void ScrubPreviewWidget::DisplayPreview(const QPoint& tip, QImage image, const QString& text)
{
    const QImage& thumbnail = image;
    LOG_ASSERT(!thumbnail.isNull());
    if (thumbnail.isNull())
        return;

    // The tip is the bottom centre: at 120 by 96, a tip of (200, 300) puts the top left corner at
    // (140, 204).
    setGeometry(tip.x() - _width / 2, tip.y() - _height, _width, _height);
    _image = image.scaledToHeight(_height, Qt::FastTransformation);
    _text = text;
    if (!_outlinesBuilt)
        BuildOutlines();
    update();
}

void ScrubPreviewWidget::BuildOutlines()
{
    // With w = 120, h = 96 and p = 10, the pointer runs from (70, 86) down to (60, 96) and up to
    // (50, 86).
    const int w = _width;
    const int h = _height;
    const int p = _pointerSize;
    QPolygon bubble;
    bubble << QPoint(0, 0) << QPoint(w, 0) << QPoint(w, h - p) << QPoint(w / 2 + p, h - p) << QPoint(w / 2, h)
           << QPoint(w / 2 - p, h - p) << QPoint(0, h - p);
    QPolygon band;
    band << QPoint(0, h - KBandHeight) << QPoint(w, h - KBandHeight) << QPoint(w, h - p) << QPoint(w / 2 + p, h - p)
         << QPoint(w / 2, h) << QPoint(w / 2 - p, h - p) << QPoint(0, h - p);
    _bubble = QPainterPath();
    _bubble.addPolygon(bubble);
    _bubble.closeSubpath();
    _band = QPainterPath();
    _band.addPolygon(band);
    _band.closeSubpath();
    _outlinesBuilt = true;
}

void ScrubPreviewWidget::paintEvent(QPaintEvent*)
{
    if (!_outlinesBuilt)
        return;
    QPainter painter(this);
    // The picture is a texture starting at the widget's corner: one narrower than the bubble
    // repeats, a wider one is cut off at the right.
    painter.fillPath(_bubble, QBrush(_image));

    QLinearGradient shade(0, _height - KBandHeight, 0, _height - 1);
    shade.setColorAt(0.0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.35, QColor(0, 0, 0, 64));
    shade.setColorAt(1.0, QColor(0, 0, 0, 128));
    painter.fillPath(_band, shade);

    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int top = _height - 2 * _pointerSize - QFontMetrics(font()).height();
    painter.drawText(QRect(0, top, _width, _height), Qt::AlignHCenter | Qt::AlignTop, _text);
}

} // namespace Varnesk
