/*
 * Computes an item's size and top-left corner from its configured lengths, position and anchor
 * corner. A widget is measured against the skin's viewport, and any other item against its
 * parent's rectangle, so parents must be laid out before their children. In a group, widgets are
 * also shifted and scaled by their set, texts are scaled back up, and separate group positions can
 * replace the normal ones. When the surroundings are not known yet, the previous geometry is kept.
 */
#include "VisualSkinItem.h"

#include "Logger.h"
#include "SkinPrivate.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <cmath>

namespace KVSkinLib {

namespace {

// Halves go up for either sign: 20.5 gives 21 and -20.5 gives -20.
double RoundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

OriginSource MirrorHorizontally(OriginSource corner)
{
    switch (corner) {
    case TopLeft: return TopRight;
    case TopRight: return TopLeft;
    case BottomLeft: return BottomRight;
    case BottomRight: return BottomLeft;
    }
    return corner;
}

OriginSource MirrorVertically(OriginSource corner)
{
    switch (corner) {
    case TopLeft: return BottomLeft;
    case BottomLeft: return TopLeft;
    case TopRight: return BottomRight;
    case BottomRight: return TopRight;
    }
    return corner;
}

} // namespace

VisualSkinItem::VisualSkinItem()
{
    // By default an item is 20 percent wide; the negative height means it is derived from the
    // aspect ratio.
    _size.width = 20;
    _size.height = -1;
    _size.widthUnit = UTPercent;
    _size.heightUnit = UTPercent;
}

VisualSkinItem::~VisualSkinItem() = default;

void VisualSkinItem::Init(const Varnesk::ActionDataManager*, HighlightType)
{
}

QSharedPointer<WidgetSetItem> VisualSkinItem::OwningSet() const
{
    // Looks no further than the direct parent: an item whose parent is not a widget has no set,
    // and therefore no skin.
    const VisualSkinItem* widget = getType() == SITWidget ? this : _parent;
    if (!widget || widget->getType() != SITWidget)
        return {};
    return static_cast<const WidgetItem*>(widget)->GetWidgetSet().toStrongRef();
}

QSharedPointer<SkinPrivate> VisualSkinItem::OwningSkin() const
{
    const QSharedPointer<WidgetSetItem> set = OwningSet();
    return set ? set->GetSkin().toStrongRef() : QSharedPointer<SkinPrivate>();
}

// W and H are the configured lengths after group scaling, and pw and ph the surrounding lengths
// that percentages refer to. The signs are tested on _size itself, where a negative length means
// "derive from the other".
bool VisualSkinItem::ComputeSize(double W, double H, double pw, double ph, double& w, double& h) const
{
    const double width = _size.widthUnit == UTPercent ? W * pw / 100 : W;
    const double height = _size.heightUnit == UTPercent ? H * ph / 100 : H;
    // Lengths that are both given are used unrounded; only the derived case below rounds to whole
    // pixels.
    if (_size.height >= 0 && _size.width >= 0) {
        w = width;
        h = height;
        return true;
    }
    // One length follows from the other: a zero or unusable ratio gives no size at all
    // rather than an infinite or undefined one.
    const bool usable = std::isfinite(_aspectRatio) && _aspectRatio != 0;
    // With 20 percent of 1920 and an aspect ratio of 2, the width is 384 and the height 192. A
    // zero ratio may be divided by here, but the result is discarded by the test that follows.
    const double derived = _size.height < 0 ? width / _aspectRatio : height * _aspectRatio;
    if (!usable || !std::isfinite(derived)) {
        LOG_WARNING_ONCE(QString::number(_aspectRatio),
                         QString("Skin item size cannot be derived from the aspect ratio %1").arg(_aspectRatio));
        w = h = 0;
        return false;
    }
    if (_size.height < 0) {
        w = RoundHalfUp(width);
        h = RoundHalfUp(derived);
    } else {
        w = RoundHalfUp(derived);
        h = RoundHalfUp(height);
    }
    return true;
}

void VisualSkinItem::Calculate()
{
    QPointF P(0, 0);
    double pw = 0;
    double ph = 0;
    double W = _size.width;
    double H = _size.height;
    OriginSource corner = _origin;
    QSharedPointer<WidgetSetItem> set;
    QSharedPointer<SkinPrivate> skin;

    if (getType() == SITWidget) {
        set = OwningSet();
        skin = set ? set->GetSkin().toStrongRef() : QSharedPointer<SkinPrivate>();
        // Without a skin there is no viewport to measure against, so the old geometry stays.
        if (!skin)
            return;
        const QRectF viewport = skin->Viewport();
        P = viewport.topLeft();
        if (skin->IsGroupMode()) {
            P.rx() += set->GetGroupOffset();
            // Scaling the configured length covers pixels and percentages alike: 20 percent at
            // scale 0.5 becomes 10 percent.
            W *= set->GetGroupScale();
            H *= set->GetGroupScale();
        }
        pw = viewport.width();
        ph = viewport.height();
        // Mirroring applies to widgets only; the items inside keep their own corners, so a widget
        // moves to another corner without its contents being flipped.
        if (corner >= TopLeft && corner <= BottomLeft) {
            if (skin->GetSwapWidgetOriginHorizontally())
                corner = MirrorHorizontally(corner);
            if (skin->GetSwapWidgetOriginVertically())
                corner = MirrorVertically(corner);
        }
    } else {
        if (!_parent) {
            LOG_WARNING("Parent is NULL");
            return;
        }
        set = OwningSet();
        skin = set ? set->GetSkin().toStrongRef() : QSharedPointer<SkinPrivate>();
        pw = _parent->BoundingRect().width();
        ph = _parent->BoundingRect().height();
    }

    // Negative lengths mean that the viewport has not been set.
    if (pw < 0 || ph < 0)
        return;

    const bool groupMode = skin && skin->IsGroupMode();
    const double groupScale = set ? set->GetGroupScale() : 1.0;
    // The parent widget has already shrunk, so dividing by the scale restores the text's size. For
    // a parent reduced from 200 to 100, a text of 40 percent becomes 80 percent of 100, which is
    // again 80. Other items shrink with the widget.
    if (groupMode && getType() == SITText && groupScale != 0) {
        W /= groupScale;
        H /= groupScale;
    }

    double w = 0;
    double h = 0;
    ComputeSize(W, H, pw, ph, w, h);
    // The rectangle's corner is the reference point, not the item's place; that is in _topLeft, so
    // callers combine _topLeft with this size.
    _boundingRect = QRectF(P, QSizeF(w, h));

    double x = _position.x;
    double y = _position.y;
    UnitType xUnit = _position.xUnit;
    UnitType yUnit = _position.yUnit;
    // Scaled sets may have positions of their own, defined for the two left corners only.
    if (groupMode && groupScale != 1.0) {
        const SkinItemPosition* groupPosition = nullptr;
        if (corner == TopLeft)
            groupPosition = &_groupTopPosition;
        else if (corner == BottomLeft)
            groupPosition = &_groupBottomPosition;
        else
            LOG_ASSERT(false);
        if (groupPosition) {
            // The value -1 means "not set", tested for each axis separately, so one coordinate can
            // be replaced while the other keeps its normal value and unit.
            if (groupPosition->x != -1) {
                x = groupPosition->x;
                xUnit = groupPosition->xUnit;
            }
            if (groupPosition->y != -1) {
                y = groupPosition->y;
                yUnit = groupPosition->yUnit;
            }
        }
    }
    if (xUnit == UTPercent)
        x = x * pw / 100;
    if (yUnit == UTPercent)
        y = y * ph / 100;

    // These factors select the anchored side, and distances count inward from it. With pw 1000, x
    // 50 and w 200, a left anchor gives 50 and a right anchor gives 1000 - 50 - 200 = 750.
    const double fx = (corner == TopRight || corner == BottomRight) ? 1 : 0;
    const double fy = (corner == BottomRight || corner == BottomLeft) ? 1 : 0;
    _topLeft.setX(P.x() + fx * pw + (1 - 2 * fx) * x - fx * w);
    _topLeft.setY(P.y() + fy * ph + (1 - 2 * fy) * y - fy * h);

    // Moves the item by half its size toward its anchor corner, so that the position marks its
    // centre. The right-anchored item above goes from 750 to 850, with its centre at 950, 50 from
    // the edge.
    if (_itemAlign == SIACenter) {
        switch (corner) {
        case TopLeft: _topLeft += QPointF(-w / 2, -h / 2); break;
        case TopRight: _topLeft += QPointF(w / 2, -h / 2); break;
        case BottomRight: _topLeft += QPointF(w / 2, h / 2); break;
        case BottomLeft: _topLeft += QPointF(-w / 2, h / 2); break;
        }
    }
}

} // namespace KVSkinLib
