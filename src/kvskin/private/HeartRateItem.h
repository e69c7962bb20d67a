#pragma once

#include "VisualSkinItem.h"

#include <QHash>
#include <QImage>
#include <QMutex>

namespace KVSkinLib {

struct RenderData;

// A heart that brightens with the heart rate and beats: a dim picture with a bright one
// faded in over it, seen through a pulse mask that shrinks and grows with a beat driven by
// the frame rate, minus a fixed crop mask.
class HeartRateItem : public VisualSkinItem
{
public:
    HeartRateItem();
    ~HeartRateItem() override;

    Type getType() const override { return SITHeartRate; }
    void Calculate() override;
    // Also moves the beat on when the picture is animated.
    void Render(QPainter* painter, const RenderData& data) const override;

    void SetScaleMin(double scaleMin) { _scaleMin = scaleMin; }
    void SetMinImage(const QImage& image) { _minImage = image; }
    void SetMaxImage(const QImage& image) { _maxImage = image; }
    // Without a pulse mask the heart does not beat; without a crop mask nothing is cut.
    void SetMask(const QImage& mask);
    void SetCropMask(const QImage& mask) { _cropMask = mask; }
    // The beat, from 1 down towards 0.
    double GetPulse() const { return _pulse; }
    const QImage& GetScaledMinImage() const { return _scaledMinImage; }

    // The opacity of the bright picture at a heart rate, before the beat is applied.
    static double Brightness(double heartRate);
    // The heart as it is drawn for these values at this beat, without moving the beat.
    QImage Layer(const RenderData& data, double pulse) const;

private:
    double HeartRate(const RenderData& data) const;
    // The alpha of the pulse mask smoothly scaled to a width; kept per width, as a beat
    // passes the same few widths again and again. Called with _cacheMutex held.
    const QImage& ScaledMaskAlpha(int maskWidth) const;

    double _scaleMin = 0;
    QImage _minImage;
    QImage _maxImage;
    QImage _scaledMinImage;
    QImage _scaledMaxImage;
    QImage _mask;
    QImage _cropMask;
    QImage _scaledCropMask;
    mutable double _pulse = 1.0;

    // Reused from one frame to the next (Layer may be called from any thread).
    mutable QMutex _cacheMutex;
    mutable QHash<int, QImage> _scaledMaskAlphas;
    mutable QImage _layer;
};

} // namespace KVSkinLib
