/*
 * Paints a pixmap scaled to fit the label and centred, and tells layouts which height suits a
 * given width. Both follow from the stored pixmap's proportions; the base label never receives the
 * pixmap.
 */
#include "AspectRatioPixmapLabel.h"

#include <QPainter>

namespace Varnesk {

AspectRatioPixmapLabel::AspectRatioPixmapLabel(QWidget* parent)
    : QLabel(parent)
{
    QSizePolicy policy = sizePolicy();
    // Without this flag layouts would not ask for heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AspectRatioPixmapLabel::setPixmap(const QPixmap& pixmap)
{
    _pixmap = pixmap;
    update();
}

int AspectRatioPixmapLabel::heightForWidth(int width) const
{
    // Without a pixmap there is no ratio to keep.
    if (_pixmap.width() <= 0 || _pixmap.height() <= 0)
        return QLabel::heightForWidth(width);
    return int(double(width) * _pixmap.height() / _pixmap.width());
}

void AspectRatioPixmapLabel::paintEvent(QPaintEvent*)
{
    // Also keeps the divisions below from meeting a zero height.
    if (_pixmap.width() <= 0 || _pixmap.height() <= 0 || width() <= 0 || height() <= 0)
        return;
    const int labelWidth = width();
    const int labelHeight = height();
    const float ratio = float(_pixmap.width()) / float(_pixmap.height());
    QRect target;
    // A pixmap wider in proportion than the label fills its width: 200x100 in 300x300 is drawn
    // 300x150 from y = 75. Otherwise it fills the height.
    if (ratio > float(labelWidth) / float(labelHeight)) {
        const int drawHeight = int(float(labelWidth) / ratio);
        target = QRect(0, (labelHeight - drawHeight) / 2, labelWidth, drawHeight);
    } else {
        const int drawWidth = int(ratio * float(labelHeight));
        target = QRect((labelWidth - drawWidth) / 2, 0, drawWidth, labelHeight);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, _pixmap);
}

} // namespace Varnesk
