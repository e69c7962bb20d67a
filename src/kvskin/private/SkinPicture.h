#pragma once

#include <QImage>
#include <QPoint>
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

// The part of a picture that has any coverage (alpha above 0), widened by a margin of the
// picture's own transparent pixels, cut out once per layout. Drawn at its offset it puts
// the same pixels where the whole picture would: smooth sampling at its edges reads the same
// transparent neighbours, and nothing outside it adds anything. Skins keep most of their
// pictures' squares empty around a thin needle or an arc, and every frame pays for every
// pixel drawn. A picture without alpha, or one with no coverage at all, stays whole.
struct Trimmed
{
    QImage image;
    QPoint offset;
};
Trimmed Trim(const QImage& picture, int margin);
// The margin for pictures drawn smooth, moved or scaled: a sample reads its neighbour, and
// the antialiased edge one more.
constexpr int KSampleMargin = 2;

// A mask for a picture of that size: scaled to exactly that size, smooth, as 32-bit ARGB
// so its alpha can be read per pixel. Null for a null mask or an empty size.
QImage ScaleMask(const QImage& mask, const QSize& size);
// The mask scaled as above, premultiplied (the painter's own format) and cut to its covered
// part, as DrawTransformed takes it. Null for a null mask or an empty size.
Trimmed TrimmedMask(const QImage& mask, const QSize& size);

// Draws the picture with its top-left corner at topLeft, moved within its own rectangle by
// the transform (picture and mask given trimmed, their offsets in the whole picture's
// coordinates). With a mask, the moved picture is drawn into a premultiplied layer (smooth,
// antialiased), whose alpha is then multiplied by the mask's (best given premultiplied, the
// painter's own format), and the layer is drawn at topLeft; the layer covers only where the
// moved picture's rectangle meets the mask's covered part, as every other pixel stays
// transparent.
void DrawTransformed(QPainter* painter, const QPointF& topLeft, const Trimmed& picture, const Trimmed& mask,
                     const QTransform& transform);

} // namespace SkinPicture

} // namespace KVSkinLib
