/*
 * Scales a needle picture by the distance from its centre of rotation to its tip and turns it by
 * an angle taken from a sensor value. The setters just store their values; Calculate derives
 * scale, position and the picture's own angle from them, so it has to run after them and before
 * Render. It works from the parent's rectangle, which must therefore be laid out first, and does
 * not call the base class's version. Render gets the angle from Rotation and turns the trimmed
 * picture about a pivot.
 */
#include "Needle.h"

#include "CamData.h"
#include "Logger.h"
#include "SkinPicture.h"

#include <QPainter>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace KVSkinLib {

Needle::Needle() = default;

Needle::~Needle() = default;

void Needle::SetCenterOfRotation(double x, UnitType xType, double y, UnitType yType)
{
    _centerOfRotationX = x;
    _centerOfRotationXType = xType;
    _centerOfRotationY = y;
    _centerOfRotationYType = yType;
}

void Needle::SetPinPoint(double x, UnitType xType, double y, UnitType yType)
{
    _pinPointX = x;
    _pinPointXType = xType;
    _pinPointY = y;
    _pinPointYType = yType;
}

void Needle::Calculate()
{
    // This return and the next leave the results of an earlier layout as they were.
    if (_image.isNull()) {
        LOG_ERROR("Needle::Calculate() - Image is not valid");
        return;
    }
    if (!_parent) {
        LOG_WARNING("Parent is NULL");
        return;
    }
    const double imageWidth = _image.width();
    const double imageHeight = _image.height();
    const auto inImage = [](double value, UnitType type, double extent) {
        return type == UTPercent ? value * extent / 100 : value;
    };
    _centerInImage = QPointF(inImage(_centerOfRotationX, _centerOfRotationXType, imageWidth),
                             inImage(_centerOfRotationY, _centerOfRotationYType, imageHeight));
    _pinInImage = QPointF(inImage(_pinPointX, _pinPointXType, imageWidth),
                          inImage(_pinPointY, _pinPointYType, imageHeight));

    const double pw = _parent->BoundingRect().width();
    const double ph = _parent->BoundingRect().height();
    double width = 0;
    double height = 0;
    ComputeSize(_size.width, _size.height, pw, ph, width, height);
    _boundingRect = QRectF(-width / 2, -height / 2, width, height);

    // The needle from its centre to its tip is half the item's width long; a needle
    // without length cannot be scaled.
    const double length = std::hypot(_pinInImage.x() - _centerInImage.x(), _pinInImage.y() - _centerInImage.y());
    // Written as a negation so that a NaN length is caught too. The cleared picture makes Render
    // return at once.
    if (!(length > 0) || !std::isfinite(length)) {
        LOG_ERROR("Needle::Calculate() - centre of rotation and tip coincide");
        _scaledImage = QImage();
        _drawnImage = {};
        _drawnMask = {};
        return;
    }
    // A width of 200 and a length of 50 give s = 2, so a picture 120 wide becomes 240. If
    // truncation leaves a width of 0, the picture is null and nothing is drawn.
    const double s = (width / 2) / length;
    const int scaledWidth = int(imageWidth * s);
    _scaledImage = scaledWidth > 0 ? _image.scaledToWidth(scaledWidth, Qt::SmoothTransformation) : QImage();

    double x = _position.xUnit == UTPercent ? _position.x * pw / 100 : _position.x;
    double y = _position.yUnit == UTPercent ? _position.y * ph / 100 : _position.y;
    const bool right = _origin == TopRight || _origin == BottomRight;
    const bool bottom = _origin == BottomRight || _origin == BottomLeft;
    // Offsets from the right or bottom count from the last pixel: with pw 400, x = 0 gives 399 and
    // x = 10 gives 389.
    const QPointF anchor(right ? pw - x - 1 : x, bottom ? ph - y - 1 : y);

    _centerInScaledImage = QPointF(
        _centerOfRotationXType == UTPercent ? _centerOfRotationX * _scaledImage.width() / 100 : _centerOfRotationX * s,
        _centerOfRotationYType == UTPercent ? _centerOfRotationY * _scaledImage.height() / 100 : _centerOfRotationY * s);

    // The y difference is swapped because image y grows downwards: a tip to the right gives 0, one
    // straight up 90.
    double angle = qRadiansToDegrees(std::atan2(_centerInImage.y() - _pinInImage.y(), _pinInImage.x() - _centerInImage.x()));
    if (angle < 0)
        angle += 360;
    // Adding 360 to a tiny negative angle can round to 360 itself, which has to become 0.
    if (angle >= 360)
        angle -= 360;
    _imageAngle = angle;

    _topLeft = anchor - _centerInScaledImage;
    _drawnImage = SkinPicture::Trim(_scaledImage, SkinPicture::KSampleMargin);
    _drawnMask = SkinPicture::TrimmedMask(_mask, _scaledImage.size());
}

double Needle::Rotation(const RenderData& data) const
{
    const CamData& values = data.Current;
    const CamDataStats& stats = data.Stats;
    // Controls that set no maximum below use the configured one; those without a value keep the
    // minimum, so the needle rests at its start.
    double value = _minValue;
    double maximum = _maxValue;
    switch (_controlType) {
    case CT_Speed:
        value = values.Speed;
        maximum = stats.MaxSpeed;
        break;
    case CT_MaxSpeed: value = stats.MaxSpeed; break;
    case CT_Altitude:
        value = values.Altitude;
        maximum = stats.MaxAltitude;
        break;
    case CT_AntHeartBeatRate:
        value = values.HeartRate;
        maximum = stats.MaxHeartRate;
        break;
    case CT_GyroX: value = values.GyroX; break;
    case CT_GyroY: value = values.GyroY; break;
    case CT_GyroZ: value = values.GyroZ; break;
    case CT_GForce:
        value = values.GForce;
        maximum = stats.MaxGForce;
        break;
    case CT_Pressure: value = values.Pressure; break;
    case CT_Temperature: value = values.Temperature; break;
    case CT_None:
    case CT_GpsTime:
    case CT_PersonName: break;
    default:
        LOG_ERROR_ONCE(QString::number(int(_controlType)),
                       QString("Needle - no value for the control %1").arg(int(_controlType)));
        break;
    }
    // Below the minimum, or with a maximum under the minimum, the needle rests at its start.
    double v = value;
    if (_controlType != CT_None) {
        // Raising to the minimum comes last so that it wins: with minimum 20, maximum 10 and value
        // 15, v becomes 10 and then 20.
        v = std::min(v, maximum);
        v = std::max(v, _minValue);
    }
    // Guards the division below. The picture is then drawn unturned, whatever the start angle.
    if (std::abs(maximum - _minValue) < 0.01)
        return 0;
    // With image angle 90, start 225, span 270, range 0 to 100 and direction 0, the value 0 gives
    // -135, pointing to the lower left, and 50 gives -135 + 135 = 0, straight up. Direction 1
    // flips the sign of the span's share.
    const double d = _direction == 1 ? 1 : -1;
    return (_imageAngle - _startAngle) - _spanAngle * (v - _minValue) / ((maximum - _minValue) * d);
}

void Needle::Render(QPainter* painter, const RenderData& data) const
{
    if (_scaledImage.isNull())
        return;
    const double rotation = Rotation(data);
    // Without a mask the needle turns about its centre of rotation; with one, the needle
    // picture turns about its middle under the fixed mask.
    const QPointF pivot = _drawnMask.image.isNull()
                              ? QPointF(_centerInScaledImage)
                              : QPointF(_scaledImage.width() / 2.0, _scaledImage.height() / 2.0);
    // The calls act on a point in reverse order: the pivot moves to the origin, the picture turns,
    // and the pivot moves back.
    QTransform transform;
    transform.translate(pivot.x(), pivot.y());
    transform.rotate(rotation);
    transform.translate(-pivot.x(), -pivot.y());
    SkinPicture::DrawTransformed(painter, _topLeft, _drawnImage, _drawnMask, transform);
}

} // namespace KVSkinLib
