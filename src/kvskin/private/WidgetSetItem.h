#pragma once

#include "HighlightType.h"
#include "SkinItem.h"

#include <QList>
#include <QPointF>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Varnesk {
class ActionDataManager;
}

namespace KVSkinLib {

class SkinPrivate;
class WidgetItem;

// The widgets of a skin that are laid out together, with what a group skin needs to place
// the set beside the others: an offset, a scale and the right end of its texts.
class WidgetSetItem : public SkinItem
{
public:
    WidgetSetItem();
    ~WidgetSetItem() override;

    Type getType() const override { return SITWidgetSet; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;
    void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType);
    void RemoveItems(SkinItem::Type type);
    // Every widget's authored width becomes that many pixels.
    void SetWidgetsWidth(double width);
    QPointF GetFirstWidgetPosition() const;

    // Adds a widget at the end of the drawing order; the caller links the widget back to
    // the set (WidgetItem::SetWidgetSet) since only the holder of the set's shared pointer can.
    void AddWidget(const QSharedPointer<WidgetItem>& widget);
    const QList<QSharedPointer<WidgetItem>>& GetWidgets() const { return _widgets; }
    void SetSkin(const QWeakPointer<SkinPrivate>& skin) { _skin = skin; }
    const QWeakPointer<SkinPrivate>& GetSkin() const { return _skin; }

    double GetGroupOffset() const { return _groupOffset; }
    void SetGroupOffset(double offset) { _groupOffset = offset; }
    double GetGroupScale() const { return _groupScale; }
    void SetGroupScale(double scale) { _groupScale = scale; }
    double GetGroupExtent() const { return _groupExtent; }
    // Raises the group extent to the given right end when it is smaller.
    void RaiseGroupExtent(double rightEnd);

private:
    QList<QSharedPointer<WidgetItem>> _widgets;
    QWeakPointer<SkinPrivate> _skin;
    double _groupOffset = 0;
    double _groupScale = 1.0;
    double _groupExtent = -1;
};

} // namespace KVSkinLib
