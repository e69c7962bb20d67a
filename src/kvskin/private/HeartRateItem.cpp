#include "HeartRateItem.h"

#include "CamData.h"
#include "Logger.h"
#include "SkinPicture.h"

#include <QMutexLocker>
#include <QPainter>

#include <array>
#include <cmath>

namespace KVSkinLib {

namespace {
// One beat moves the pulse from 1 to 0 in 10800 / (0.05 x rate x bpm) frames.
constexpr double KPulseStep = 0.05;
constexpr double KPulseDivisor = 10800;

// The factors of a pixel's alpha, 255 x pulse/255 x (255 - crop)/255 x alpha/255, each
// worked out once for every byte value and multiplied in the same order, so that the product
// is the same double as when it is computed pixel by pixel.
struct AlphaFactors
{
    std::array<double, 256> pulse;
    std::array<double, 256> crop;
    std::array<double, 256> alpha;

    AlphaFactors()
    {
        for (int i = 0; i < 256; ++i) {
            const double value = i;
            pulse[size_t(i)] = 255 * (value / 255);
            crop[size_t(i)] = (255 - value) / 255;
            alpha[size_t(i)] = i / 255.0;
        }
    }
};

const AlphaFactors& Factors()
{
    static const AlphaFactors factors;
    return factors;
}
} // namespace

HeartRateItem::HeartRateItem() = default;

HeartRateItem::~HeartRateItem() = default;

void HeartRateItem::SetMask(const QImage& mask)
{
    QMutexLocker locker(&_cacheMutex);
    _mask = mask;
    _scaledMaskAlphas.clear();
}

const QImage& HeartRateItem::ScaledMaskAlpha(int maskWidth) const
{
    auto found = _scaledMaskAlphas.find(maskWidth);
    if (found == _scaledMaskAlphas.end())
        found = _scaledMaskAlphas.insert(
            maskWidth, _mask.scaledToWidth(maskWidth, Qt::SmoothTransformation).convertToFormat(QImage::Format_Alpha8));
    return found.value();
}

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

    QMutexLocker locker(&_cacheMutex);
    // The layer of the frame before is reused unless a caller still holds it.
    if (_layer.size() != _scaledMinImage.size())
        _layer = QImage(width, height, QImage::Format_ARGB32);
    QImage& layer = _layer;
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

    // The pulse mask shrinks towards scaleMin of the heart's width at the bottom of a beat,
    // centred on the heart at whole pixels; outside it nothing of the heart is seen.
    const QImage* pulseMask = nullptr;
    int maskLeft = 0;
    int maskTop = 0;
    if (!_mask.isNull()) {
        const double m = width * (_scaleMin + (1 - _scaleMin) * pulse);
        const int maskWidth = int(std::trunc(m));
        if (maskWidth > 0) {
            pulseMask = &ScaledMaskAlpha(maskWidth);
            maskLeft = int(std::trunc((width - m) / 2));
            maskTop = int(std::trunc((height - pulseMask->height()) / 2.0));
        }
    }

    const AlphaFactors& factors = Factors();
    const int cropWidth = std::min(width, _scaledCropMask.width());
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const QRgb* cropLine = _scaledCropMask.isNull() || y >= _scaledCropMask.height()
                                   ? nullptr
                                   : reinterpret_cast<const QRgb*>(_scaledCropMask.constScanLine(y));
        // The pulse mask's alpha on this line: none without a mask, 0 outside a mask.
        const uchar* pulseLine = nullptr;
        int pulseBegin = 0;
        int pulseEnd = width;
        if (!_mask.isNull()) {
            const int maskY = y - maskTop;
            if (pulseMask && maskY >= 0 && maskY < pulseMask->height()) {
                pulseLine = pulseMask->constScanLine(maskY) - maskLeft;
                pulseBegin = std::max(0, maskLeft);
                pulseEnd = std::min(width, maskLeft + pulseMask->width());
            } else {
                pulseBegin = pulseEnd = 0;
            }
        }
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const int pixelAlpha = qAlpha(pixel);
            if (pixelAlpha == 0)
                continue; // stays fully transparent
            const int pulseAlpha = x < pulseBegin || x >= pulseEnd ? 0 : pulseLine ? pulseLine[x] : 255;
            const int cropAlpha = cropLine && x < cropWidth ? qAlpha(cropLine[x]) : 0;
            const int alpha = int(std::trunc(factors.pulse[size_t(pulseAlpha)] * factors.crop[size_t(cropAlpha)]
                                             * factors.alpha[size_t(pixelAlpha)]));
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
