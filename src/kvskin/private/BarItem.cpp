#include "BarItem.h"

#include "CamData.h"
#include "SkinPicture.h"

#include <QPainter>

namespace KVSkinLib {

BarItem::BarItem() = default;

BarItem::~BarItem() = default;

void BarItem::Calculate()
{
    VisualSkinItem::Calculate();
    _scaledImage = SkinPicture::ScaleToItem(_image, _boundingRect.size());
    _scaledMask = SkinPicture::ScaleMask(_mask, _scaledImage.size());
}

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
    if (_scaledMask.isNull()) {
        painter->save();
        painter->translate(_topLeft);
        painter->translate(width / 2, height / 2);
        painter->scale(sx, sy);
        painter->translate(-width / 2, -height / 2);
        painter->drawImage(QPointF(0, 0), _scaledImage);
        painter->restore();
        return;
    }
    QImage layer(_scaledImage.size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QPointF anchor(width / 2, _scalePos == SISBottom ? height : height / 2);
        layerPainter.translate(anchor);
        layerPainter.scale(sx, sy);
        layerPainter.translate(-anchor);
        layerPainter.drawImage(QPointF(0, 0), _scaledImage);
    }
    SkinPicture::MultiplyAlpha(layer, _scaledMask);
    painter->drawImage(_topLeft, layer);
}

} // namespace KVSkinLib
