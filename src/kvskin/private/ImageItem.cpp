/*
 * Scales one picture to the item's rectangle and draws it, followed for the control CT_3DGForce by
 * a ball for the X and Y acceleration and a bar for Z. Calculate prepares the scaled picture and
 * its trimmed part, so it has to run before Render. The indicator's constants are pixels of the
 * base picture, and DrawIndicators converts them by the ratio of the scaled picture to the
 * original one.
 */
#include "ImageItem.h"

#include "CamData.h"
#include "Logger.h"
#include "SkinPicture.h"
#include "WidgetItem.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace KVSkinLib {

namespace {
// The indicator's geometry in pixels of its 456 x 384 base picture: the dial's centre and
// radius, the ball's radius at rest and its growth, the bar slot and its nominal height.
constexpr double KDialCentre = 192;
constexpr double KDialRadius = 168;
constexpr double KBallRadius = 20;
constexpr double KBallGrowth = 15;
constexpr double KBarLeft = 386;
constexpr double KBarWidth = 44;
constexpr double KBarHeight = 144;
constexpr double KBarMargin = 24;
const QColor KIndicatorBlue(0x00, 0xE7, 0xFF);
} // namespace

ImageItem::ImageItem() = default;

ImageItem::ImageItem(const QImage& image)
    : _image(image)
{
}

ImageItem::~ImageItem() = default;

void ImageItem::Calculate()
{
    VisualSkinItem::Calculate();
    // The type is checked first because static_cast does no check of its own.
    const auto* widget = _parent && _parent->getType() == SITWidget ? static_cast<const WidgetItem*>(_parent) : nullptr;
    if (widget && !_image.isNull() && (_image.width() != widget->GetOrigW() || _image.height() != widget->GetOrigH())) {
        // Calculated again at every layout of every skin that holds the picture: said once.
        const QString sizes = QString::asprintf("(%d, %d) (%d, %d)", widget->GetOrigW(), widget->GetOrigH(),
                                                _image.width(), _image.height());
        LOG_WARNING_ONCE(sizes, QString::asprintf("Original aspect ratio (%d, %d) differs from image aspect ratio (%d, %d).",
                                                  widget->GetOrigW(), widget->GetOrigH(), _image.width(),
                                                  _image.height()));
    }
    _scaledImage = SkinPicture::ScaleToItem(_image, _boundingRect.size());
    _drawnImage = SkinPicture::Trim(_scaledImage, SkinPicture::KSampleMargin);
}

void ImageItem::Render(QPainter* painter, const RenderData& data) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->save();
    // The offset puts the trimmed part back where it lay in the scaled picture.
    if (!_scaledImage.isNull())
        painter->drawImage(_topLeft + QPointF(_drawnImage.offset), _drawnImage.image);
    DrawIndicators(painter, data.Current, data.Stats);
    painter->restore();
}

void ImageItem::DrawIndicators(QPainter* painter, const CamData& values, const CamDataStats& stats) const
{
    // The indicator is measured in pixels of the picture: without one it has no scale.
    if (_controlType != CT_3DGForce || _image.isNull() || _scaledImage.isNull())
        return;
    const double sx = double(_scaledImage.width()) / _image.width();
    const double sy = double(_scaledImage.height()) / _image.height();
    const double px = _topLeft.x();
    const double py = _topLeft.y();
    const double h = _boundingRect.height();

    if (stats.MaxAccelerationX > 0 || stats.MaxAccelerationY > 0) {
        const double ax = values.AccelerationX;
        const double ay = values.AccelerationY;
        // Accelerations of 3 and 4 against maxima of 6 and 8 give k = 5 / 10 = 0.5: a ball of 27.5
        // picture pixels in radius, half way from white to blue. k stays within 0 to 1 as long as
        // the current values do not exceed the maxima.
        const double k = std::sqrt(ax * ax + ay * ay)
                         / std::sqrt(stats.MaxAccelerationX * stats.MaxAccelerationX
                                     + stats.MaxAccelerationY * stats.MaxAccelerationY);
        const auto mix = [k](int blue) { return int((1 - k) * 255 + k * blue); };
        const QColor colour(mix(KIndicatorBlue.red()), mix(KIndicatorBlue.green()), mix(KIndicatorBlue.blue()));
        painter->setBrush(QBrush(colour, Qt::SolidPattern));
        const double r = (KBallRadius + KBallGrowth * k) * sx;
        // One maximum serves both axes, so equal accelerations move the ball equally far on the
        // dial. In the same example m is 8, and the ball moves 63 picture pixels to the left and
        // 84 down.
        const double m = std::max(stats.MaxAccelerationX, stats.MaxAccelerationY);
        const QPointF centre(px + KDialCentre * sx - KDialRadius * sx * ax / m,
                             py + KDialCentre * sy + KDialRadius * sy * ay / m);
        painter->drawEllipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
    }

    if (stats.MaxAccelerationZ > 0) {
        const double height = KBarHeight * sy * std::abs(values.AccelerationZ) / std::abs(stats.MaxAccelerationZ);
        LOG_ASSERT(height <= _boundingRect.height() / 2);
        const double x0 = px + KBarLeft * sx;
        const double W = KBarWidth * sx;
        const double ym = py + h / 2;
        QRectF bar;
        QPointF capCentre;
        QPointF gradientEnd;
        // The bar starts at the item's middle and goes up for positive values, down for negative
        // ones. At base size the gradient ends 168 pixels from the middle, beyond a full bar's
        // 144, so the tip does not quite reach the full blue.
        if (values.AccelerationZ >= 0) {
            bar = QRectF(x0, ym - height, W, height);
            capCentre = QPointF(x0 + W / 2, ym - height);
            gradientEnd = QPointF(x0, py + KBarMargin * sy);
        } else {
            bar = QRectF(x0, ym, W, height);
            capCentre = QPointF(x0 + W / 2, ym + height);
            gradientEnd = QPointF(x0, py + h - KBarMargin * sy);
        }
        // The cap flattens as the bar shortens: at base size, with h 384 and W 44, a full bar of
        // 144 gives 144 x 44 / 720 = 8.8.
        const double capRadius = height * W / (2 * (h - KBarMargin * sy));
        QPainterPath path;
        // Bar and cap overlap; the winding rule fills the overlap, which odd-even filling would
        // leave empty.
        path.setFillRule(Qt::WindingFill);
        path.addRect(bar);
        path.addEllipse(capCentre, W / 2, capRadius);
        QLinearGradient gradient(QPointF(x0, ym), gradientEnd);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, KIndicatorBlue);
        painter->fillPath(path, gradient);
    }
}

} // namespace KVSkinLib
