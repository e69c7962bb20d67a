#include "HeartRateItem.h"

#include "CamData.h"
#include "Logger.h"
#include "SkinPicture.h"

#include <QPainter>

#include <cmath>

namespace KVSkinLib {

namespace {
// One beat moves the pulse from 1 to 0 in 10800 / (0.05 x rate x bpm) frames.
constexpr double KPulseStep = 0.05;
constexpr double KPulseDivisor = 10800;
} // namespace

HeartRateItem::HeartRateItem() = default;

HeartRateItem::~HeartRateItem() = default;

void HeartRateItem::Calculate()
{
    VisualSkinItem::Calculate();
    _scaledMinImage = SkinPicture::ScaleToItem(_minImage, _boundingRect.size());
    _scaledMaxImage = SkinPicture::ScaleToItem(_maxImage, _boundingRect.size());
    _scaledCropMask = SkinPicture::ScaleMask(_cropMask, _scaledMinImage.size());
}

double HeartRateItem::Brightness(double heartRate)
{
    if (heartRate < 60)
        return 0;
    if (heartRate >= 240)
        return 1.5;
    return (heartRate - 60) / 120;
}

double HeartRateItem::HeartRate(const RenderData& data) const
{
    return std::max(0.0, std::min(double(data.Current.HeartRate), data.Stats.MaxHeartRate));
}

QImage HeartRateItem::Layer(const RenderData& data, double pulse) const
{
    if (_scaledMinImage.isNull())
        return QImage();
    const double v = HeartRate(data);
    const int width = _scaledMinImage.width();
    const int height = _scaledMinImage.height();

    QImage layer(width, height, QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::HighQualityAntialiasing);
        painter.drawImage(0, 0, _scaledMinImage);
        painter.setOpacity(pulse * Brightness(v));
        if (!_scaledMaxImage.isNull())
            painter.drawImage(0, 0, _scaledMaxImage);
    }

    // The pulse mask shrinks towards scaleMin of the heart's width at the bottom of a beat.
    QImage pulseLayer;
    if (!_mask.isNull()) {
        const double m = width * (_scaleMin + (1 - _scaleMin) * pulse);
        const int maskWidth = int(std::trunc(m));
        pulseLayer = QImage(width, height, QImage::Format_ARGB32);
        pulseLayer.fill(Qt::transparent);
        if (maskWidth > 0) {
            const QImage scaled = _mask.scaledToWidth(maskWidth, Qt::SmoothTransformation);
            QPainter painter(&pulseLayer);
            painter.setRenderHint(QPainter::HighQualityAntialiasing);
            painter.drawImage(QPointF(std::trunc((width - m) / 2), std::trunc((height - scaled.height()) / 2.0)), scaled);
        }
    }

    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const QRgb* pulseLine = pulseLayer.isNull() ? nullptr : reinterpret_cast<const QRgb*>(pulseLayer.constScanLine(y));
        const QRgb* cropLine = _scaledCropMask.isNull() || y >= _scaledCropMask.height()
                                   ? nullptr
                                   : reinterpret_cast<const QRgb*>(_scaledCropMask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const double pulseAlpha = pulseLine ? qAlpha(pulseLine[x]) : 255;
            const double cropAlpha = cropLine && x < _scaledCropMask.width() ? qAlpha(cropLine[x]) : 0;
            const QRgb pixel = line[x];
            const int alpha = int(std::trunc(255 * (pulseAlpha / 255) * ((255 - cropAlpha) / 255) * (qAlpha(pixel) / 255.0)));
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha);
        }
    }
    return layer;
}

void HeartRateItem::Render(QPainter* painter, const RenderData& data) const
{
    LOG_ASSERT(CT_AntHeartBeatRate == _controlType);
    const double p = _pulse;
    if (data.Animate) {
        _pulse = p - KPulseStep * data.Rate * HeartRate(data) / KPulseDivisor;
        if (_pulse < 0)
            _pulse = 1.0;
    }
    const QImage layer = Layer(data, p);
    if (!layer.isNull())
        painter->drawImage(_topLeft, layer);
}

} // namespace KVSkinLib
