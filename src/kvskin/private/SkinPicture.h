#pragma once

#include <QImage>
#include <QSizeF>

class QPainter;
class QPointF;
class QTransform;

namespace KVSkinLib {

// The picture rules shared by the image, bar, needle and heart-rate items.
namespace SkinPicture {

// The picture scaled to an item of that size (rounded to whole pixels, halves upward):
// its aspect ratio kept when the item's ratio equals the picture's exactly (the item's
// height and the picture's ratio taken in single precision), otherwise stretched; smooth.
// Null for a null picture or an empty or unusable size.
QImage ScaleToItem(const QImage& picture, const QSizeF& itemSize);

// A mask for a picture of that size: scaled to exactly that size, smooth, as 32-bit ARGB
// so its alpha can be read per pixel. Null for a null mask or an empty size.
QImage ScaleMask(const QImage& mask, const QSize& size);

// Multiplies each pixel's alpha of a 32-bit ARGB (not premultiplied) layer by the alpha of
// the mask pixel at the same row and column; a pixel outside the mask becomes transparent.
void MultiplyAlpha(QImage& layer, const QImage& mask);

// Draws the picture with its top-left corner at topLeft, moved within its own rectangle by
// the transform. With a mask, the moved picture is drawn into a layer of the picture's size
// (smooth, antialiased), cut by the mask, and the layer is drawn at topLeft.
void DrawTransformed(QPainter* painter, const QPointF& topLeft, const QImage& picture, const QImage& mask,
                     const QTransform& transform);

} // namespace SkinPicture

} // namespace KVSkinLib
