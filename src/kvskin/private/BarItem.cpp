/*
 * Draws a picture stretched along one or both axes in proportion to a sensor value. Calculate
 * prepares the scaled picture and mask at layout time, and Render then only works out the factor
 * and the transform for each frame.
 */
#include "BarItem.h"

#include "CamData.h"
#include "SkinPicture.h"

#include <QPainter>
#include <QTransform>

namespace KVSkinLib {

BarItem::BarItem() = default;

BarItem::~BarItem() = default;

void BarItem::Calculate()
{
    VisualSkinItem::Calculate();
    _scaledImage = SkinPicture::ScaleToItem(_image, _boundingRect.size());
    _drawnImage = SkinPicture::Trim(_scaledImage, SkinPicture::KSampleMargin);
    // The mask is fitted to the full scaled size, not the trimmed one.
    _drawnMask = SkinPicture::TrimmedMask(_mask, _scaledImage.size());
}

// Maps 0 to the maximum onto _scaleMin to 1: with _scaleMin 0.2, a value of 30 and a maximum of 60
// give 0.2 + 0.8 * 0.5 = 0.6.
double BarItem::Scale(const RenderData& data) const
{
    double value = 0;
    double maximum = 0;
    switch (_controlType) {
    case CT_Speed:
        value = data.Current.Speed;
        maximum = data.Stats.MaxSpeed;
        break;
    case CT_Altitude:
        value = data.Current.Altitude;
        maximum = data.Stats.MaxAltitude;
        break;
    case CT_AntHeartBeatRate:
        value = data.Current.HeartRate;
        maximum = data.Stats.MaxHeartRate;
        break;
    case CT_GForce:
        value = data.Current.GForce;
        maximum = data.Stats.MaxGForce;
        break;
    default: return _scaleMin;
    }
    // Avoids dividing by zero when the statistics hold no maximum.
    if (maximum == 0)
        return _scaleMin;
    const double v = std::max(0.0, std::min(value, maximum));
    return _scaleMin + (1 - _scaleMin) * v / maximum;
}

void BarItem::Render(QPainter* painter, const RenderData& data) const
{
    if (_scaledImage.isNull())
        return;
    const double f = Scale(data);
    const double sx = _scaleAxis == SAX || _scaleAxis == SABoth ? f : 1;
    const double sy = _scaleAxis == SAY || _scaleAxis == SABoth ? f : 1;
    const double width = _scaledImage.width();
    const double height = _scaledImage.height();
    // Without a mask the bar grows about its centre; with one, about its scale position.
    const QPointF anchor(width / 2, !_drawnMask.image.isNull() && _scalePos == SISBottom ? height : height / 2);
    // QTransform applies the last call first, so the anchor stays fixed. At height 100 and factor
    // 0.6, a bottom anchor maps 0..100 to 40..100, a centred one to 20..80.
    QTransform transform;
    transform.translate(anchor.x(), anchor.y());
    transform.scale(sx, sy);
    transform.translate(-anchor.x(), -anchor.y());
    SkinPicture::DrawTransformed(painter, _topLeft, _drawnImage, _drawnMask, transform);
}

} // namespace KVSkinLib
