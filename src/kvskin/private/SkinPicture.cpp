#include "SkinPicture.h"

#include <QPainter>
#include <QPointF>
#include <QTransform>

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
    const Qt::AspectRatioMode mode =
        itemRatio == double(pictureRatio) ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio;
    return picture.scaled(width, height, mode, Qt::SmoothTransformation);
}

QImage ScaleMask(const QImage& mask, const QSize& size)
{
    if (mask.isNull() || size.isEmpty())
        return QImage();
    return mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

void MultiplyAlpha(QImage& layer, const QImage& mask)
{
    for (int y = 0; y < layer.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const QRgb* maskLine = y < mask.height() ? reinterpret_cast<const QRgb*>(mask.constScanLine(y)) : nullptr;
        for (int x = 0; x < layer.width(); ++x) {
            const int maskAlpha = maskLine && x < mask.width() ? qAlpha(maskLine[x]) : 0;
            const QRgb pixel = line[x];
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) * maskAlpha / 255);
        }
    }
}

void DrawTransformed(QPainter* painter, const QPointF& topLeft, const QImage& picture, const QImage& mask,
                     const QTransform& transform)
{
    if (mask.isNull()) {
        painter->save();
        painter->translate(topLeft);
        painter->setTransform(transform, true);
        painter->drawImage(QPointF(0, 0), picture);
        painter->restore();
        return;
    }
    QImage layer(picture.size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        layerPainter.setTransform(transform);
        layerPainter.drawImage(QPointF(0, 0), picture);
    }
    MultiplyAlpha(layer, mask);
    painter->drawImage(topLeft, layer);
}

} // namespace SkinPicture

} // namespace KVSkinLib
