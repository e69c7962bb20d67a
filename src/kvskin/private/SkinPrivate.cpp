/*
 * Lays out a skin's widget sets against a viewport and draws them in list order. The setters for
 * viewport, size, origin and mirroring return early when nothing differs and otherwise lay out at
 * once, so Render normally only draws. A group takes its sets from several skins: the first set
 * serves as background, the second follows at offset 0, and later ones go to its right at half
 * scale. The sets and their items reach the viewport, the mirroring flags and the shared text
 * baselines through a weak reference back to this object.
 */
#include "SkinPrivate.h"

#include "SkinFactory.h"

#include "Logger.h"
#include "Skin.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace KVSkinLib {

std::atomic<int> SkinPrivate::_metricSystem{MSMetric};

namespace {

// The larger of the two is used: an area 200 high gives a margin of 30, while one 20 high would
// give 3 and so gets 4.
constexpr double KDrawingMarginShare = 0.15;
constexpr double KDrawingMarginPixels = 4.0;

// The tolerance is absolute because a coordinate is often 0, where a relative one would shrink to
// nothing.
bool SameCoordinate(double a, double b)
{
    return std::abs(a - b) <= 1e-12;
}

// The tolerance grows with the longer length, about 2e-9 at 1920. Two zeros still match, as the
// test is "not greater than".
bool SameLength(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

bool SameSize(const QSizeF& a, const QSizeF& b)
{
    return SameLength(a.width(), b.width()) && SameLength(a.height(), b.height());
}

// Smooth pictures and high-quality antialiasing. Qt 5.15 ignores its separate
// high-quality hint, so antialiasing itself stands for it.
void SetRenderHints(QPainter* painter)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
}

} // namespace

SkinPrivate::SkinPrivate()
{
    _camDataStats.Reset();
}

SkinPrivate::~SkinPrivate() = default;

// The group shares the set objects with the skins passed in and alters them: backgrounds are
// removed from every skin but the first, and AddWidgetSet points each set at the group. Null skins
// are skipped. Nothing is laid out here; that waits for a viewport setter or a drawing call.
QSharedPointer<SkinPrivate> SkinPrivate::CreateGroup(const QVector<QSharedPointer<Skin>>& skins)
{
    QSharedPointer<SkinPrivate> group(new SkinPrivate);
    for (int i = 1; i < skins.size(); ++i) {
        if (!skins.at(i))
            continue;
        for (const auto& set : skins.at(i)->GetWidgetSetItems()) {
            if (set)
                set->RemoveItems(SkinItem::SITBackground);
        }
    }
    for (const auto& skin : skins) {
        if (!skin)
            continue;
        for (const auto& set : skin->GetWidgetSetItems())
            group->AddWidgetSet(set);
    }
    group->_groupMode = true;
    return group;
}

QSharedPointer<SkinPrivate> SkinPrivate::Load(QString path)
{
    // The skin is held by a shared pointer from the start, because AddWidgetSet calls
    // sharedFromThis, which needs one.
    QSharedPointer<SkinPrivate> skin(new SkinPrivate);
    if (!SkinFactory::ParseSkinFile(path, skin))
        return {};
    skin->_filepath = path;
    return skin;
}

void SkinPrivate::AddWidgetSet(const QSharedPointer<WidgetSetItem>& set)
{
    // The reference back is weak, so that a skin and its sets do not keep each other alive.
    if (set)
        set->SetSkin(sharedFromThis().toWeakRef());
    // A null set is appended too and takes up an index, so every loop over the list has to test
    // for null.
    _widgetSets.append(set);
}

MetricSystem SkinPrivate::GetMetricSystem()
{
    // Relaxed order is enough: the value stands alone and no other data is published through it.
    return static_cast<MetricSystem>(_metricSystem.load(std::memory_order_relaxed));
}

void SkinPrivate::SetMetricSystem(MetricSystem system)
{
    _metricSystem.store(system, std::memory_order_relaxed);
}

// Every change of the viewport goes through here, which keeps the copies behind Size() and
// OriginPoint() in step with it.
void SkinPrivate::SetViewportRect(const QRectF& viewport)
{
    _viewport = viewport;
    _viewportSize = viewport.size();
    _viewportOrigin = viewport.topLeft();
}

void SkinPrivate::SetViewport(const QRectF& viewport)
{
    // An empty viewport is ignored and the old layout stays, whereas Size accepts a length of
    // zero.
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return;
    if (SameCoordinate(viewport.x(), _viewport.x()) && SameCoordinate(viewport.y(), _viewport.y())
        && SameSize(viewport.size(), _viewport.size()))
        return;
    SetViewportRect(viewport);
    Calculate();
}

void SkinPrivate::Size(const QSizeF& size)
{
    if (size.width() < 0 || size.height() < 0) {
        LOG_WARNING("Skin size not valid.");
        return;
    }
    // The initial size is -1 by -1 and negative sizes were refused above, so the first accepted
    // size is never taken as unchanged.
    if (SameSize(size, _viewport.size()))
        return;
    SetViewportRect(QRectF(_viewport.topLeft(), size));
    Calculate();
}

void SkinPrivate::SetOriginPoint(const QPointF& point)
{
    if (SameCoordinate(point.x(), _viewport.x()) && SameCoordinate(point.y(), _viewport.y()))
        return;
    SetViewportRect(QRectF(point, _viewport.size()));
    Calculate();
}

void SkinPrivate::SetReferentOrigin(OriginSource corner)
{
    // BottomLeft is the neutral corner that sets neither flag; TopRight sets both. A widget
    // anchored at BottomLeft therefore ends up at the corner given here.
    const bool horizontal = corner == TopRight || corner == BottomRight;
    const bool vertical = corner == TopLeft || corner == TopRight;
    if (horizontal == _swapWidgetOriginHorizontally && vertical == _swapWidgetOriginVertically)
        return;
    _swapWidgetOriginHorizontally = horizontal;
    _swapWidgetOriginVertically = vertical;
    Calculate();
}

void SkinPrivate::Calculate()
{
    _laidOut = true;
    if (!_groupMode) {
        for (const auto& set : _widgetSets) {
            if (set)
                set->Calculate();
        }
        return;
    }
    CalculateGroup();
}

void SkinPrivate::CalculateGroup()
{
    if (_widgetSets.size() < 2) {
        LOG_WARNING(QString("SkinPrivate::Calculate: at least 2 widgetsets expected, sets: %1").arg(_widgetSets.size()));
        return;
    }
    // Positions are about to change, so the baselines are cleared and the first text drawn
    // afterwards fixes them anew.
    _groupValueBaseline = -1;
    _groupUnitBaseline = -1;
    // The gap follows the viewport width: 48 at 3840 wide, 24 at 1920.
    const double gap = _viewport.width() * 48 / 3840;

    const QSharedPointer<WidgetSetItem> background = _widgetSets.at(0);
    const QSharedPointer<WidgetSetItem> first = _widgetSets.at(1);
    if (background) {
        background->SetGroupOffset(0);
        background->Calculate();
    }
    double x = 0;
    if (first) {
        first->SetGroupOffset(0);
        first->Calculate();
        // The extent is raised by the texts as they are laid out, so it can be read only after
        // Calculate.
        x = first->GetGroupExtent() + gap;
    }
    for (int i = 2; i < _widgetSets.size(); ++i) {
        const QSharedPointer<WidgetSetItem>& set = _widgetSets.at(i);
        if (!set)
            continue;
        // Offset and scale must be set before Calculate, which reads them. With a first extent of
        // 600 and a gap of 24 this set starts at 624; if its own extent is 200, the next one
        // starts at 848.
        set->SetGroupOffset(x);
        set->SetGroupScale(0.5);
        set->Calculate();
        x = x + set->GetGroupExtent() + gap;
    }
    if (background) {
        // Only now is the total width known, so the background is laid out a second time. The
        // running x already includes a gap after the last set.
        background->SetWidgetsWidth(x + (first ? first->GetFirstWidgetPosition().x() : 0));
        background->Calculate();
    }
}

void SkinPrivate::Render(QPainter* painter, const RenderData& data)
{
    LOG_ASSERT(painter->paintEngine() != 0);
    // Without a viewport the layout stays what it is until one is set: every change of the
    // skin lays it out again itself.
    if ((_viewport.width() < 0 || _viewport.height() < 0) && !_laidOut)
        Calculate();
    // Saving and restoring keeps the render hints from reaching the caller's later drawing.
    painter->save();
    SetRenderHints(painter);
    for (const auto& set : _widgetSets) {
        if (set)
            set->Render(painter, data);
    }
    painter->restore();
}

QImage SkinPrivate::ToImage(QImage::Format format)
{
    if (_viewport.width() < 0 || _viewport.height() < 0)
        return QImage();
    QImage image(int(_viewport.width() + 0.5), int(_viewport.height() + 0.5), format);
    if (image.isNull())
        return image;
    // A new QImage has undefined pixels, so it must be filled before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const RenderData data;
    painter.save();
    SetRenderHints(&painter);
    for (const auto& set : _widgetSets) {
        if (!set)
            continue;
        set->Calculate();
        set->Render(&painter, data);
    }
    painter.restore();
    painter.end();
    return image;
}

// Reads the positions left by the last layout. Item corners are relative to their widget, so the
// widget's corner is added to each.
QRectF SkinPrivate::DrawingArea() const
{
    QRectF area;
    for (const auto& set : _widgetSets) {
        if (!set)
            continue;
        for (const auto& widget : set->GetWidgets()) {
            if (!widget)
                continue;
            const QPointF corner = widget->GetTopLeft();
            area = area.united(QRectF(corner, widget->BoundingRect().size()));
            for (const auto& item : widget->GetItems()) {
                if (item)
                    area = area.united(QRectF(corner + item->GetTopLeft(), item->BoundingRect().size()));
            }
        }
    }
    if (area.isEmpty())
        return QRectF();
    // Items draw past their rectangles by up to about 7% of the skin's height (the trace's
    // arrow at the edge of the trace, texts below their baseline): twice that, at least a few
    // pixels for the soft edges.
    const double margin = std::max(KDrawingMarginPixels, KDrawingMarginShare * area.height());
    // An area of 400 by 200 at the origin becomes 460 by 260, starting at -30, -30.
    return area.adjusted(-margin, -margin, margin, margin);
}

void SkinPrivate::Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType)
{
    for (const auto& set : _widgetSets) {
        if (set)
            set->Init(sensorData, highlightType);
    }
}

} // namespace KVSkinLib
