#pragma once

#include "CamData.h"
#include "HighlightType.h"
#include "SkinTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QEnableSharedFromThis>
#include <QSharedPointer>
#include <QVector>

#include <atomic>

class QPainter;

namespace Varnesk {
class ActionDataManager;
}

namespace KVSkinLib {

class Skin;
class WidgetSetItem;

// The item tree of a skin and its layout, including the side-by-side layout of a group.
class SkinPrivate : public QObject, public QEnableSharedFromThis<SkinPrivate>
{
    Q_OBJECT

public:
    SkinPrivate();
    ~SkinPrivate() override;

    // A skin read from a skin file; null when the file cannot be read (the reader logs why).
    static QSharedPointer<SkinPrivate> Load(QString path);
    static QSharedPointer<SkinPrivate> CreateGroup(const QVector<QSharedPointer<Skin>>& skins);

    void Render(QPainter* painter, const RenderData& data);
    QImage ToImage(QImage::Format format);
    // See Skin::DrawingArea.
    QRectF DrawingArea() const;
    void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType);

    void SetViewport(const QRectF& viewport);
    QRectF Viewport() const { return _viewport; }
    void Size(const QSizeF& size);
    const QSizeF& Size() const { return _viewportSize; }
    void SetOriginPoint(const QPointF& point);
    const QPointF& OriginPoint() const { return _viewportOrigin; }
    void SetReferentOrigin(OriginSource corner);
    bool GetSwapWidgetOriginHorizontally() const { return _swapWidgetOriginHorizontally; }
    bool GetSwapWidgetOriginVertically() const { return _swapWidgetOriginVertically; }

    void SetCamDataStats(const CamDataStats& stats) { _camDataStats = stats; }
    const CamDataStats& GetCamDataStats() const { return _camDataStats; }
    QString GetPersonName() const { return _personName; }
    void SetPersonName(const QString& name) { _personName = name; }
    double GetWeight() const { return _weight; }
    void SetWeight(double weight) { _weight = weight; }
    const QString& Filepath() const { return _filepath; }
    const QString& Name() const { return _name; }
    const QString& Version() const { return _version; }
    void SetFilepath(const QString& path) { _filepath = path; }
    void SetName(const QString& name) { _name = name; }
    void SetVersion(const QString& version) { _version = version; }

    QList<QSharedPointer<WidgetSetItem>>& GetWidgetSetItems() { return _widgetSets; }
    // Appends a set to the drawing order and points the set at this skin.
    void AddWidgetSet(const QSharedPointer<WidgetSetItem>& set);

    bool IsGroupMode() const { return _groupMode; }
    // Shared baselines of a group's texts in the painter's coordinates; -1 until the first
    // text drawn after a layout fixes them.
    double GetGroupValueBaseline() const { return _groupValueBaseline; }
    void SetGroupValueBaseline(double baseline) { _groupValueBaseline = baseline; }
    double GetGroupUnitBaseline() const { return _groupUnitBaseline; }
    void SetGroupUnitBaseline(double baseline) { _groupUnitBaseline = baseline; }

    static MetricSystem GetMetricSystem();
    static void SetMetricSystem(MetricSystem system);

private:
    void Calculate();
    void CalculateGroup();
    void SetViewportRect(const QRectF& viewport);

    QString _name;
    QString _version;
    QString _filepath;
    QList<QSharedPointer<WidgetSetItem>> _widgetSets;
    QRectF _viewport{0, 0, -1, -1};
    QString _personName{""};
    double _weight = 0;
    CamDataStats _camDataStats;
    bool _swapWidgetOriginHorizontally = false;
    bool _swapWidgetOriginVertically = false;
    double _groupValueBaseline = -1;
    double _groupUnitBaseline = -1;
    bool _groupMode = false;
    // Set by every layout: a skin drawn before it has a viewport is laid out once, not at
    // every frame.
    bool _laidOut = false;
    // Copies of the viewport's parts for the operations that hand out references.
    QSizeF _viewportSize{-1, -1};
    QPointF _viewportOrigin{0, 0};

    // Written by the settings on the main thread, read by text items on every drawing thread.
    static std::atomic<int> _metricSystem;
};

} // namespace KVSkinLib
