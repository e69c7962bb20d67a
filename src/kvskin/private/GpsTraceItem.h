#pragma once

#include "VisualSkinItem.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVector>

namespace Varnesk {
struct GpsSensorData;
}

namespace KVSkinLib {

struct RenderData;

// The whole GPS track of a clip as a line fitted into the item (Mercator projection, north
// up), its start and end marked, and the current position as a chevron turned to the
// course over ground, with a ring in the highlight's colour spreading from it every two
// seconds while the picture moves.
class GpsTraceItem : public VisualSkinItem
{
public:
    GpsTraceItem();
    ~GpsTraceItem() override;

    Type getType() const override { return SITGpsTrace; }
    void Calculate() override;
    // Also moves the ring on.
    void Render(QPainter* painter, const RenderData& data) const override;
    // Takes the highlight's colour and projects the clip's whole track into the item's
    // current rectangle; without sensor data the item has no track and draws nothing.
    void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType) override;

    // Projects and fits a whole track (fixes of 2D or 3D only) into the item's rectangle.
    QVector<QPointF> MercatorProjection(const QVector<Varnesk::GpsSensorData>& track);
    // One position with the fitting of the last whole track; false for a position that
    // cannot be projected.
    bool MercatorProjection(double latitude, double longitude, QPointF& point) const;

    void SetImage(const QImage& image) { _image = image; }
    void SetShadeImage(const QImage& image) { _shadeImage = image; }
    const QVector<QPointF>& GetTrace() const { return _trace; }
    const QImage& GetScaledImage() const { return _scaledImage; }
    double GetPixelScale() const { return _pixelScale; }
    double GetScale() const { return _scale; }
    const QColor& GetHighlightColour() const { return _highlightColour; }
    // Seconds since the ring last started.
    double GetPulsePhase() const { return _pulsePhase; }

private:
    // Projected, not yet fitted; false when the position cannot be projected.
    static bool Project(double latitude, double longitude, QPointF& point);

    QVector<QPointF> _trace;
    QImage _image;
    QImage _scaledImage;
    QImage _shadeImage;
    QImage _scaledShadeImage;
    QPointF _extent{0, 0};
    QPointF _minimum{0, 0};
    // Whether the track set the minimum and the extent (any value is a real coordinate).
    bool _extentSet = false;
    bool _minimumSet = false;
    double _scale = 0;
    QPointF _margin{0, 0};
    double _pixelScale = 0;
    mutable double _pulsePhase = 0;
    QColor _highlightColour;
    mutable bool _pulseRunning = false;
    mutable quint32 _pulseStart = 0;
};

} // namespace KVSkinLib
