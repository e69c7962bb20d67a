#pragma once

#include "VisualSkinItem.h"

#include <QList>
#include <QWeakPointer>

namespace KVSkinLib {

// One gauge: a rectangle placed in the skin's viewport, inside which its drawing items are
// laid out and drawn in list order.
class WidgetItem : public VisualSkinItem
{
public:
    WidgetItem();
    ~WidgetItem() override;

    Type getType() const override { return SITWidget; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;
    void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType) override;

    // Removes every item of that kind, keeping the order of the others.
    void RemoveItems(SkinItem::Type type);

    // Links the widget to its set (the set keeps the widget alive).
    void SetWidgetSet(const QWeakPointer<WidgetSetItem>& set) { _widgetSet = set; }
    const QWeakPointer<WidgetSetItem>& GetWidgetSet() const { return _widgetSet; }
    void SetMetricSystem(MetricSystem system) { _metricSystem = system; }
    MetricSystem GetMetricSystem() const { return _metricSystem; }
    // Adds a drawing item at the end of the drawing order and makes this widget its parent.
    void AddItem(const QSharedPointer<VisualSkinItem>& item);
    const QList<QSharedPointer<VisualSkinItem>>& GetItems() const { return _items; }
    // The frame the widget was authored for; its aspect ratio becomes the widget's.
    void SetOriginalSize(int origW, int origH);
    int GetOrigW() const { return _origW; }
    int GetOrigH() const { return _origH; }
    // The authored width in pixels, whatever unit it had.
    void SetWidthInPixels(double width);

private:
    QWeakPointer<WidgetSetItem> _widgetSet;
    MetricSystem _metricSystem = MSMetric;
    QList<QSharedPointer<VisualSkinItem>> _items;
    int _origW = 0;
    int _origH = 0;
};

} // namespace KVSkinLib
