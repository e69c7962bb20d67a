#pragma once

#include "CamData.h"
#include "HighlightType.h"
#include "SkinTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QVector>

class QPainter;

namespace Varnesk {
class ActionDataManager;
}

namespace KVSkinLib {

class SkinPrivate;
class WidgetSetItem;

// An overlay gauge drawn over video frames: laid out for the rectangle of the picture it is
// drawn on, anchored at one corner of it, and painted once per frame from that frame's
// sensor values. A skin is used by one thread at a time; the unit system is one
// process-wide setting shared by all skins.
class Skin : public QObject
{
    Q_OBJECT

public:
    Skin();
    explicit Skin(QSharedPointer<SkinPrivate> d);
    ~Skin() override;

    // A skin read from a skin file; null when it cannot be read.
    static QSharedPointer<Skin> Load(QString path);
    // The built-in gauge of an overlay kind (1 to 6 and 8); null for every other kind. The
    // skin library's resources must be registered first (Q_INIT_RESOURCE(kvskin)).
    static QSharedPointer<Skin> CreateSkin(OverlayType type);
    // The group background followed by the gauges of the listed kinds side by side.
    static QSharedPointer<Skin> CreateGroupSkin(const QVector<OverlayType>& types);
    // One skin made of the widget sets of the listed skins: the first is the background,
    // the others lose their own bands.
    static QSharedPointer<Skin> CreateGroup(const QVector<QSharedPointer<Skin>>& skins);

    void Render(QPainter* painter, const RenderData& data);
    // A still picture of the skin without sensor values; null before a viewport is set.
    QImage ToImage(QImage::Format format);
    // The part of the viewport the skin's drawing stays inside after the last layout: the
    // rectangles of its widgets and items with a margin for what is drawn past them
    // (descenders, a turning needle or arrow, soft edges). Empty before a layout.
    QRectF DrawingArea() const;
    void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType);

    void SetViewport(const QRectF& viewport);
    QRectF Viewport() const;
    void Size(const QSizeF& size);
    const QSizeF& Size() const;
    void SetOriginPoint(const QPointF& point);
    const QPointF& OriginPoint() const;
    void SetReferentOrigin(OriginSource corner);
    bool GetSwapWidgetOriginHorizontally() const;
    bool GetSwapWidgetOriginVertically() const;

    void SetCamDataStats(const CamDataStats& stats);
    QString GetPersonName();
    void SetPersonName(QString name);
    double GetWeight();
    void SetWeight(double weight);
    const QString& Filepath() const;
    const QString& Name() const;
    const QString& Version() const;
    QList<QSharedPointer<WidgetSetItem>>& GetWidgetSetItems();

    static MetricSystem GetMetricSystem();
    static void SetMetricSystem(MetricSystem system);

private:
    QSharedPointer<SkinPrivate> d;
};

} // namespace KVSkinLib
