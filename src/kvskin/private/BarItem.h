#pragma once

#include "SkinPicture.h"
#include "VisualSkinItem.h"

#include <QImage>

namespace KVSkinLib {

// A picture scaled between a minimum scale and full size in proportion to a sensor value,
// along one or both axes; with a mask, seen only through the fixed mask.
class BarItem : public VisualSkinItem
{
public:
    BarItem();
    ~BarItem() override;

    Type getType() const override { return SITBar; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;

    // The scale between the minimum scale and 1 for these values.
    double Scale(const RenderData& data) const;

    void SetScaleAxis(ScaleAxis axis) { _scaleAxis = axis; }
    void SetScaleMin(double scaleMin) { _scaleMin = scaleMin; }
    void SetImage(const QImage& image) { _image = image; }
    void SetMask(const QImage& mask) { _mask = mask; }
    const QImage& GetScaledImage() const { return _scaledImage; }

private:
    ScaleAxis _scaleAxis = SAInvalid;
    double _scaleMin = 0;
    QImage _image;
    QImage _scaledImage;
    QImage _mask;
    // The parts of the scaled picture and mask that are drawn.
    SkinPicture::Trimmed _drawnImage;
    SkinPicture::Trimmed _drawnMask;
};

} // namespace KVSkinLib
