/*
 * Prepares a skin's pictures and draws them moved and masked. ScaleToItem and the mask functions
 * resample to a wanted size, and Trim cuts off clear borders while keeping the offset of what is
 * left. DrawTransformed adds those offsets back, so a trimmed picture lands where the whole one
 * would. A null mask image there means that nothing is masked.
 */
#include "SkinPicture.h"

#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace KVSkinLib {

namespace SkinPicture {

QImage ScaleToItem(const QImage& picture, const QSizeF& itemSize)
{
    if (picture.isNull() || !std::isfinite(itemSize.width()) || !std::isfinite(itemSize.height()))
        return QImage();
    const int width = int(std::floor(itemSize.width() + 0.5));
    const int height = int(std::floor(itemSize.height() + 0.5));
    if (width <= 0 || height <= 0)
        return QImage();
    const double itemRatio = itemSize.width() / double(float(itemSize.height()));
    const float pictureRatio = float(picture.width()) / float(picture.height());
    // With exactly equal ratios the result may fall short of the rounded size: a 400 by 100
    // picture for an item of 10 by 2.5 aims at 10 by 3 and comes out as 10 by 2. Otherwise it is
    // stretched to exactly width by height.
    const Qt::AspectRatioMode mode =
        itemRatio == double(pictureRatio) ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio;
    return picture.scaled(width, height, mode, Qt::SmoothTransformation);
}

Trimmed Trim(const QImage& picture, int margin)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return {picture, QPoint(0, 0)};
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width();
    int right = -1;
    int top = argb.height();
    int bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    // A wholly transparent picture goes back whole. Cut down to nothing, a mask like that would
    // look like no mask to DrawTransformed and show the entire picture.
    if (right < 0)
        return {picture, QPoint(0, 0)};
    // With margin 2, covered pixels 10 to 19 on both axes grow to 8 to 21, which gives a 14 by 14
    // copy at offset (8, 8). The picture's own edges limit the growth.
    const QRect covered =
        QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin) & picture.rect();
    if (covered == picture.rect())
        return {picture, QPoint(0, 0)};
    return {picture.copy(covered), covered.topLeft()};
}

QImage ScaleMask(const QImage& mask, const QSize& size)
{
    if (mask.isNull() || size.isEmpty())
        return QImage();
    return mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

Trimmed TrimmedMask(const QImage& mask, const QSize& size)
{
    return Trim(ScaleMask(mask, size).convertToFormat(QImage::Format_ARGB32_Premultiplied), 0);
}

void DrawTransformed(QPainter* painter, const QPointF& topLeft, const Trimmed& picture, const Trimmed& mask,
                     const QTransform& transform)
{
    if (mask.image.isNull()) {
        painter->save();
        painter->translate(topLeft);
        painter->setTransform(transform, true);
        painter->drawImage(QPointF(picture.offset), picture.image);
        painter->restore();
        return;
    }
    // Only where the moved picture and the mask's covered part meet can anything show.
    const QRectF moved = transform.mapRect(QRectF(QPointF(picture.offset), QSizeF(picture.image.size())));
    // The extra pixel on each side leaves room for smoothed edges.
    const QRect reach = moved.toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect area = reach & QRect(mask.offset, mask.image.size());
    if (area.isEmpty())
        return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        layerPainter.translate(-QPointF(area.topLeft()));
        layerPainter.setTransform(transform, true);
        layerPainter.drawImage(QPointF(picture.offset), picture.image);
        // The mask doesn't move with the picture, so the transform is dropped first. DestinationIn
        // then scales the layer's alpha by the mask's, and as the area lies within the mask's
        // rectangle, the mask covers the whole layer.
        layerPainter.resetTransform();
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawImage(mask.offset - area.topLeft(), mask.image);
    }
    painter->drawImage(topLeft + QPointF(area.topLeft()), layer);
}

} // namespace SkinPicture

} // namespace KVSkinLib
