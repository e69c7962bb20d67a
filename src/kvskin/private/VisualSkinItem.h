#pragma once

#include "HighlightType.h"
#include "SkinItem.h"
#include "SkinTypes.h"

#include <QPointF>
#include <QSharedPointer>

namespace Varnesk {
class ActionDataManager;
}

namespace KVSkinLib {

class SkinPrivate;
class WidgetSetItem;

// An item with a place in a skin file: its authored geometry (corner, position, size and
// alignment, in pixels or percent of its parent), the sensor value it shows and its parent
// widget. Calculate turns the authored geometry into pixels: a widget inside its skin's
// viewport, a drawing item inside its widget.
class VisualSkinItem : public SkinItem
{
public:
    VisualSkinItem();
    ~VisualSkinItem() override;

    void Calculate() override;
    virtual void Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType);

    // The authored fields, set once by whoever builds the item tree.
    void SetControlType(ControlType type) { _controlType = type; }
    ControlType GetControlType() const { return _controlType; }
    void SetOrigin(OriginSource origin) { _origin = origin; }
    OriginSource GetOrigin() const { return _origin; }
    void SetItemAlign(SkinItemAlignment align) { _itemAlign = align; }
    void SetScalePos(SkinItemScale scalePos) { _scalePos = scalePos; }
    void SetPosition(const SkinItemPosition& position) { _position = position; }
    // A coordinate of exactly -1 means "not given".
    void SetGroupBottomPosition(const SkinItemPosition& position) { _groupBottomPosition = position; }
    void SetGroupTopPosition(const SkinItemPosition& position) { _groupTopPosition = position; }
    void SetSize(const SkinItemSize& size) { _size = size; }
    const SkinItemSize& GetSize() const { return _size; }
    void SetParent(VisualSkinItem* parent) { _parent = parent; }
    VisualSkinItem* GetParent() const { return _parent; }
    void SetAspectRatio(double ratio) { _aspectRatio = ratio; }

    // The item's top-left corner in its parent's coordinates after the last layout (for a
    // widget: in the painter's coordinates of the skin).
    const QPointF& GetTopLeft() const { return _topLeft; }

protected:
    // The widget set and skin the item belongs to (through its widget for a drawing
    // item); null when the tree is not linked up.
    QSharedPointer<WidgetSetItem> OwningSet() const;
    QSharedPointer<SkinPrivate> OwningSkin() const;

    // Width and height of an item in a parent of (pw, ph) from the authored lengths W and
    // H; false when a derived length cannot be computed (the item is then 0 x 0).
    bool ComputeSize(double W, double H, double pw, double ph, double& w, double& h) const;

    ControlType _controlType = CT_None;
    OriginSource _origin = BottomLeft;
    SkinItemAlignment _itemAlign = SIAOrigin;
    SkinItemScale _scalePos = SISCenter;
    SkinItemPosition _position;
    SkinItemPosition _groupBottomPosition;
    SkinItemPosition _groupTopPosition;
    SkinItemSize _size;
    VisualSkinItem* _parent = nullptr;
    QPointF _topLeft{0, 0};
    double _aspectRatio = 1.0;
};

} // namespace KVSkinLib
