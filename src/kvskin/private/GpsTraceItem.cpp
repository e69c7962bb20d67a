/*
 * Projects a clip's GPS fixes into a line fitted to the item and draws the current position on top
 * of it. Init stores the minimum, scale and margins of that fit, and Render sends the current
 * position through the same fit, so chevron and line agree. Init reads the item's rectangle and so
 * has to follow the layout; after a change of size it is needed again, because Calculate rescales
 * the pictures but leaves the track alone. Render is const yet moves the ring on through mutable
 * members, so its result depends on earlier calls.
 */
#include "GpsTraceItem.h"

#include "ActionData.h"
#include "CamData.h"
#include "KVTag.h"
#include "Logger.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace KVSkinLib {

namespace {
// Sizes for an item 1920 pixels wide, scaled with the item.
constexpr double KEndRadius = 36;
constexpr double KLineWidth = 42;
constexpr double KRingRadius = 288;
constexpr double KChevronScale = 1.5;
const QColor KEdgeColour(0, 0, 0, 102);
const QColor KLineColour(255, 255, 255, 204);

int Round(double value)
{
    return int(std::floor(value + 0.5));
}
} // namespace

GpsTraceItem::GpsTraceItem() = default;

GpsTraceItem::~GpsTraceItem() = default;

void GpsTraceItem::Calculate()
{
    VisualSkinItem::Calculate();
    // An item 480 pixels wide gives 0.25, so a picture 100 pixels wide becomes 150 by the chevron
    // scale and then 37.5, rounded to 38.
    _pixelScale = 2 * _boundingRect.width() / 3840;
    const auto scaled = [this](const QImage& picture) {
        if (picture.isNull())
            return QImage();
        const QSize size(Round(Round(KChevronScale * picture.width()) * _pixelScale),
                         Round(Round(KChevronScale * picture.height()) * _pixelScale));
        if (size.isEmpty())
            return QImage();
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    _scaledImage = scaled(_image);
    _scaledShadeImage = scaled(_shadeImage);
}

void GpsTraceItem::Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType)
{
    _pulsePhase = 0;
    _highlightColour = KVTag::GetHighlightColour(highlightType, false);
    _trace = sensorData ? MercatorProjection(sensorData->GetGpsSensorData()) : QVector<QPointF>();
}

bool GpsTraceItem::Project(double latitude, double longitude, QPointF& point)
{
    if (std::isnan(latitude) || std::isnan(longitude))
        return false;
    // The clamp keeps phi within ±π/2 and so a within 0 to π/2. Latitude 45 gives ln(tan 67.5°),
    // about 0.881; latitude 90 gives exactly π/2 and is refused.
    const double phi = std::max(-M_PI / 2, std::min(M_PI / 2, latitude * M_PI / 180));
    const double a = phi / 2 + M_PI / 4;
    if (a == M_PI / 2 || a == -M_PI / 2)
        return false;
    point = QPointF(longitude * M_PI / 180, std::log(std::tan(a)));
    return true;
}

QVector<QPointF> GpsTraceItem::MercatorProjection(const QVector<Varnesk::GpsSensorData>& track)
{
    _minimum = QPointF(0, 0);
    _extent = QPointF(0, 0);
    _minimumSet = false;
    _extentSet = false;
    LOG_TRACE(QString("GpsTraceItem::MercatorProjection: %1 gps points").arg(track.size()));

    QVector<QPointF> points;
    for (const Varnesk::GpsSensorData& sample : track) {
        if (sample.Data.FixMode != Varnesk::GpsFix2D && sample.Data.FixMode != Varnesk::GpsFix3D)
            continue;
        QPointF point;
        if (!Project(sample.Data.Latitude, sample.Data.Longitude, point))
            continue;
        points.append(point);
        _minimum = _minimumSet ? QPointF(std::min(_minimum.x(), point.x()), std::min(_minimum.y(), point.y())) : point;
        _minimumSet = true;
    }
    // A second pass, as it needs the final minimum. Once shifted, the points start at 0 on both
    // axes, so their largest coordinates are the track's extent.
    for (QPointF& point : points) {
        point -= _minimum;
        _extent = _extentSet ? QPointF(std::max(_extent.x(), point.x()), std::max(_extent.y(), point.y())) : point;
        _extentSet = true;
    }

    const double width = _boundingRect.width();
    const double height = _boundingRect.height();
    // The smaller ratio fits both axes without distortion: in a 200 x 100 item an extent of 0.01 x
    // 0.01 gives a scale of 10000 and margins of 50 and 0. Without extent on an axis the scale
    // stays 0, which avoids the division and puts the points in the item's middle.
    _scale = 0;
    if (_extent.x() != 0 && _extent.y() != 0)
        _scale = std::min(width / _extent.x(), height / _extent.y());
    _margin = QPointF((width - _extent.x() * _scale) / 2, (height - _extent.y() * _scale) / 2);
    // Projected y grows northwards but the painter's y grows downwards, so y is measured from the
    // bottom edge.
    for (QPointF& point : points)
        point = QPointF(point.x() * _scale + _margin.x(), height - _margin.y() - point.y() * _scale);

    LOG_TRACE(QString("GpsTraceItem::MercatorProjection: %1 2D points").arg(points.size()));
    return points;
}

bool GpsTraceItem::MercatorProjection(double latitude, double longitude, QPointF& point) const
{
    QPointF projected;
    if (!Project(latitude, longitude, projected))
        return false;
    projected -= _minimum;
    point = QPointF(projected.x() * _scale + _margin.x(), _boundingRect.height() - _margin.y() - projected.y() * _scale);
    return true;
}

void GpsTraceItem::Render(QPainter* painter, const RenderData& data) const
{
    if (_trace.isEmpty())
        return;
    const double s = _pixelScale;
    painter->save();
    painter->setRenderHint(QPainter::HighQualityAntialiasing);
    painter->translate(_topLeft);

    QPainterPath path;
    path.addEllipse(_trace.first(), KEndRadius * s, KEndRadius * s);
    path.moveTo(_trace.first());
    for (const QPointF& point : _trace)
        path.lineTo(point);
    path.addEllipse(_trace.last(), KEndRadius * s, KEndRadius * s);
    // The dark stroke is 2 pixels wider and drawn first, so 1 pixel of it shows on either side of
    // the light one.
    painter->setPen(QPen(KEdgeColour, KLineWidth * s + 2));
    painter->drawPath(path);
    painter->setPen(QPen(KLineColour, KLineWidth * s));
    painter->drawPath(path);

    // Without a fix the sensor values hold no position: only the track is shown.
    QPointF position;
    if (!data.Current.GpsValid || !MercatorProjection(data.Current.Latitude, data.Current.Longitude, position)) {
        painter->restore();
        return;
    }

    const quint32 t = data.Current.Time;
    // The ring restarts from 0 when animation begins; when it stops, the phase keeps its value and
    // the ring stands still.
    if (_pulseRunning) {
        if (!data.Animate)
            _pulseRunning = false;
    } else if (data.Animate) {
        _pulseStart = t;
        _pulsePhase = 0;
        _pulseRunning = true;
    }
    if (_pulseRunning) {
        // Unsigned subtraction stays right when the millisecond time wraps: from 4294967000 to 500
        // is 796 ms. A small jump back in time gives a huge difference, which the test below turns
        // into a restart.
        _pulsePhase = quint32(t - _pulseStart) / 1000.0;
        if (_pulsePhase > 2) {
            _pulsePhase = 0;
            _pulseStart = t;
        }
    }

    // The disc grows and fades during the first second and is absent during the next. At phase 0.5
    // and pixel scale 0.25 its alpha is 128 and its radius 36.
    if (_pulsePhase >= 0 && _pulsePhase <= 1) {
        painter->save();
        QColor colour = _highlightColour;
        colour.setAlpha(int(std::floor((1 - _pulsePhase) * 255 + 0.5)));
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        const double radius = std::trunc(KRingRadius * s * _pulsePhase);
        painter->drawEllipse(position, radius, radius);
        painter->restore();
    }

    painter->translate(position);
    // The chevron picture has to point right: track 90 leaves it unturned and track 0, north,
    // turns it by -90 to point up.
    painter->rotate(data.Current.Track - 90);
    if (!_scaledShadeImage.isNull())
        painter->drawImage(QPointF(-_scaledShadeImage.width() / 2.0, -_scaledShadeImage.height() / 2.0), _scaledShadeImage);
    if (!_scaledImage.isNull())
        painter->drawImage(QPointF(-_scaledImage.width() / 2.0, -_scaledImage.height() / 2.0), _scaledImage);
    painter->restore();
}

} // namespace KVSkinLib
