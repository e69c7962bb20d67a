/*
 * Lays out and draws one gauge. Layout runs from the outside in: the widget's own geometry comes
 * first, then that of its items, which are placed inside it. Drawing moves the painter to the
 * corner the layout left in _topLeft, so Calculate has to come before Render.
 */
#include "WidgetItem.h"

#include <QPainter>

namespace KVSkinLib {

WidgetItem::WidgetItem() = default;

WidgetItem::~WidgetItem() = default;

void WidgetItem::Calculate()
{
    VisualSkinItem::Calculate();
    for (const auto& item : _items) {
        if (item)
            item->Calculate();
    }
}

void WidgetItem::Render(QPainter* painter, const RenderData& data) const
{
    painter->save();
    painter->translate(_topLeft);
    for (const auto& item : _items) {
        if (item)
            item->Render(painter, data);
    }
    painter->restore();
}

void WidgetItem::Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType)
{
    for (const auto& item : _items) {
        if (item)
            item->Init(sensorData, highlightType);
    }
}

void WidgetItem::RemoveItems(SkinItem::Type type)
{
    // Runs backwards so that a removal does not shift the indexes still to be visited.
    for (int i = _items.size() - 1; i >= 0; --i) {
        if (_items.at(i) && _items.at(i)->getType() == type)
            _items.removeAt(i);
    }
}

void WidgetItem::AddItem(const QSharedPointer<VisualSkinItem>& item)
{
    if (item)
        item->SetParent(this);
    _items.append(item);
}

void WidgetItem::SetOriginalSize(int origW, int origH)
{
    _origW = origW;
    _origH = origH;
    // 300 x 200 gives 1.5; a height of 0 gives 0 instead of a division by zero.
    _aspectRatio = origH != 0 ? double(origW) / origH : 0.0;
}

void WidgetItem::SetWidthInPixels(double width)
{
    _size.width = width;
    _size.widthUnit = UTPixels;
}

} // namespace KVSkinLib
