/*
 * Passes layout, drawing, initialisation and edits on to a list of widgets in list order, skipping
 * null entries. Calculate also rebuilds the set's bounding rectangle and resets the group extent,
 * which RaiseGroupExtent then only pushes up until the next layout.
 */
#include "WidgetSetItem.h"

#include "Logger.h"
#include "WidgetItem.h"

namespace KVSkinLib {

WidgetSetItem::WidgetSetItem() = default;

WidgetSetItem::~WidgetSetItem() = default;

void WidgetSetItem::Calculate()
{
    // QRectF::united ignores a null rectangle, so this start value adds nothing to the result.
    _boundingRect = QRectF(0, 0, 0, 0);
    // Reset ahead of the loop, so that an extent raised while the widgets are laid out is kept.
    _groupExtent = -1;
    for (const auto& widget : _widgets) {
        if (!widget)
            continue;
        widget->Calculate();
        _boundingRect = _boundingRect.united(widget->BoundingRect());
    }
}

void WidgetSetItem::Render(QPainter* painter, const RenderData& data) const
{
    for (const auto& widget : _widgets) {
        if (widget)
            widget->Render(painter, data);
    }
}

void WidgetSetItem::Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType)
{
    for (const auto& widget : _widgets) {
        if (widget)
            widget->Init(sensorData, highlightType);
    }
}

void WidgetSetItem::RemoveItems(SkinItem::Type type)
{
    for (const auto& widget : _widgets) {
        if (widget)
            widget->RemoveItems(type);
    }
}

void WidgetSetItem::SetWidgetsWidth(double width)
{
    for (const auto& widget : _widgets) {
        if (widget)
            widget->SetWidthInPixels(width);
    }
}

QPointF WidgetSetItem::GetFirstWidgetPosition() const
{
    if (_widgets.isEmpty() || !_widgets.first()) {
        LOG_ASSERT(false);
        return QPointF(0, 0);
    }
    return _widgets.first()->GetTopLeft();
}

void WidgetSetItem::AddWidget(const QSharedPointer<WidgetItem>& widget)
{
    _widgets.append(widget);
}

void WidgetSetItem::RaiseGroupExtent(double rightEnd)
{
    // From -1, an end of 120 is taken; a later 80 changes nothing.
    if (_groupExtent < rightEnd)
        _groupExtent = rightEnd;
}

} // namespace KVSkinLib
