#pragma once

#include "SkinPicture.h"
#include "VisualSkinItem.h"

#include <QImage>

namespace KVSkinLib {

// A picture turned about a centre of rotation by an angle proportional to a sensor value;
// with a mask, the turning picture is seen only through the fixed mask.
class Needle : public VisualSkinItem
{
public:
    Needle();
    ~Needle() override;

    Type getType() const override { return SITNeedle; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;

    // The rotation in degrees (positive turns clockwise on the screen) for these values.
    double Rotation(const RenderData& data) const;

    void SetImage(const QImage& image) { _image = image; }
    void SetMask(const QImage& mask) { _mask = mask; }
    void SetAngles(double startAngle, double spanAngle)
    {
        _startAngle = startAngle;
        _spanAngle = spanAngle;
    }
    void SetRange(double minValue, double maxValue)
    {
        _minValue = minValue;
        _maxValue = maxValue;
    }
    void SetCenterOfRotation(double x, UnitType xType, double y, UnitType yType);
    void SetPinPoint(double x, UnitType xType, double y, UnitType yType);
    // 0 clockwise ("cw"), 1 counter-clockwise ("ccw").
    void SetDirection(int direction) { _direction = direction; }
    const QImage& GetScaledImage() const { return _scaledImage; }
    double GetImageAngle() const { return _imageAngle; }

private:
    QImage _image;
    QImage _scaledImage;
    QImage _mask;
    // The parts of the scaled picture and mask that are drawn.
    SkinPicture::Trimmed _drawnImage;
    SkinPicture::Trimmed _drawnMask;
    double _startAngle = 0;
    double _spanAngle = 180;
    double _minValue = 0;
    double _maxValue = 100;
    double _centerOfRotationX = 0;
    double _centerOfRotationY = 0;
    UnitType _centerOfRotationXType = UTPixels;
    UnitType _centerOfRotationYType = UTPixels;
    double _pinPointX = 0;
    double _pinPointY = 0;
    UnitType _pinPointXType = UTPixels;
    UnitType _pinPointYType = UTPixels;
    QPointF _centerInImage;
    QPointF _pinInImage;
    QPointF _centerInScaledImage;
    double _imageAngle = 0;
    int _direction = 1;
};

} // namespace KVSkinLib
