// The story strip's reordering: the selected highlights dragged as one block to another
// place in the story, the drop zones between the items that stay, and the sliding of the
// items that make room.
#include "StoryStrip.h"

#include "Logger.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryStripGeometry.h"
#include "Utils.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace Varnesk {

using namespace StoryStripGeometry;

namespace {

// The items making room for a dragged one slide there in steps of this many percent, one a
// timer tick; a step of more than the whole way puts them there at once.
constexpr float KDragAnimationStepPercent = 20.0f;
// It has to exceed 100 by itself: AdvanceDragAnimation ends a slide only when its progress goes
// past 100, and a slide may still stand at 0 when this step is added.
constexpr float KDragAnimationToTheEnd = 200.0f;

} // namespace

bool StoryStrip::IsMovableItemSetSelected() const
{
    for (int index : _selectedIndices)
        if (index >= 0 && index < _items.size() && _items[index]->IsMovable())
            return true;
    return false;
}

// The indices come in the order of selection, not of the strip, so a caller that depends on order
// sorts them. Indices that no longer fit _items are skipped.
QList<int> StoryStrip::GetSelectedMovableItemIndices() const
{
    QList<int> indices;
    for (int index : _selectedIndices)
        if (index >= 0 && index < _items.size() && _items[index]->IsMovable())
            indices.append(index);
    return indices;
}

// Only the selection shrinks; the items stay in _items. Because each index is looked up in _items,
// this has to run before any item is taken out or moved.
void StoryStrip::DeleteAllMovableItems()
{
    QList<int> kept;
    for (int index : qAsConst(_selectedIndices))
        if (index < 0 || index >= _items.size() || !_items[index]->IsMovable())
            kept.append(index);
    _selectedIndices = kept;
}

// Blocks until the drag ends. The drag handlers below run meanwhile and reorder _items and
// _selectedIndices under the caller.
Qt::DropAction StoryStrip::ExecDrag(QDrag* drag)
{
    return drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// Returns true while a drag is running, which means the layout is put off until
// StartDragHighlightItems resumes. A request to clear the selection is remembered across repeated
// calls, while the drag itself is cancelled once.
bool StoryStrip::EndDragOnStoryChange(bool clearSelection)
{
    if (!_isDragRunning)
        return false;
    // The drag's positions belong to the story as it was: end it, and lay the strip out
    // from the model once the drag has returned.
    _clearSelectionAfterDrag = _clearSelectionAfterDrag || clearSelection;
    if (!_dragEndedByStoryChange) {
        LOG_TRACE("StoryStrip: the story changed while highlights were dragged; the drag is cancelled.");
        _dragEndedByStoryChange = true;
        QDrag::cancel();
    }
    return true;
}

void StoryStrip::StartDragHighlightItems()
{
    LOG_ASSERT(_clickItemIndex >= 0);
    if (_clickItemIndex < 0 || _clickItemIndex >= _items.size()) {
        LOG_WARNING(QString("StoryStrip::StartDragHighlightItems() Item with index %1 not found. Total items count is %2")
                        .arg(_clickItemIndex)
                        .arg(_items.size()));
        return;
    }
    auto* drag = new QDrag(this);
    QList<int> indices = GetSelectedMovableItemIndices();
    LOG_ACTION(QString("Started dragging highlight(s). Hl indices %1").arg(Utils::IntListToString(indices)));
    // Ascending order makes the picture match the strip from left to right. These are the
    // positions before the drag, and MoveHighlights is given them as such, although dragMoveEvent
    // has reordered _items by then.
    std::sort(indices.begin(), indices.end());

    // The picture: the dragged items side by side in their selected look.
    int pictureWidth = 6;
    for (int index : qAsConst(indices))
        pictureWidth += _items[index]->rect.width() + KItemGap;
    QPixmap picture(pictureWidth, KThumbnailSize);
    picture.fill(Qt::transparent);
    int hotSpotX = 0;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        int x = 6;
        for (int index : qAsConst(indices)) {
            const auto* item = static_cast<const HighlightItem*>(_items[index]);
            painter.save();
            painter.translate(x - item->rect.left(), -item->rect.top());
            DrawHighlightItem(painter, false, *item, true);
            painter.restore();
            // The dragged items left of the pressed one push the hot spot to the right, so the
            // picture hangs from the cursor at the point of the item that was pressed.
            if (index < _clickItemIndex)
                hotSpotX += item->rect.width() + KItemGap;
            x += item->rect.width() + KItemGap;
            update(item->rect.adjusted(-6, 0, 6, 0));
        }
    }
    const QRect pressed = _items[_clickItemIndex]->rect;
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(hotSpotX + _mousePressPos.x() - pressed.left(), _mousePressPos.y() - pressed.top()));
    auto* mimeData = new QMimeData;
    // The payload is empty because the format alone marks the drag as the strip's own; what is
    // dragged is read from the selection.
    mimeData->setData(KHighlightMimeType, QByteArray());
    drag->setMimeData(mimeData);
    drag->setDragCursor(QPixmap(":/resources/mouse-cursors/close_hand.png"), Qt::MoveAction);

    // dragMoveEvent rewrites the selection as the block moves, so a drag that comes to nothing
    // needs this copy to restore it.
    const QList<int> selectionBefore = _selectedIndices;
    _dragSourceIndex = _clickItemIndex;
    _dragTargetIndex = -1;
    _isDraggingHighlights = true;
    _hoveredItemIndex = -1;

    // Where the items that stay would stand without the dragged ones.
    _remainingItemRects.clear();
    int left = KTimeOrigin;
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i]->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = dynamic_cast<HighlightItem*>(_items[i]);
        LOG_ASSERT(NULL != item);
        if (!item)
            continue;
        item->isAnimating = false;
        if (_selectedIndices.contains(i))
            continue;
        QRect rect = item->rect;
        rect.moveLeft(left);
        _remainingItemRects.append(rect);
        // QRect::right() is left + width - 1, hence the extra 1: an item 100 wide at 10 has its
        // right at 109, and the next one starts at 110 + KItemGap.
        left = rect.right() + KItemGap + 1;
    }

    if (IsPlayerAlive() && _storyStreamer->IsRunning() && !_storyStreamer->Paused())
        _storyStreamer->Pause();

    _dragAnimationTimer.start();
    // Both flags are reset before _isDragRunning is set, since EndDragOnStoryChange may set them
    // from the moment the drag runs.
    _dragEndedByStoryChange = false;
    _clearSelectionAfterDrag = false;
    _isDragRunning = true;
    const Qt::DropAction action = ExecDrag(drag);
    _isDragRunning = false;
    LOG_TRACE(QString("Highlight drag operation finished with drop action:%1").arg(int(action)));

    // A single item dropped at its own index is no move. Several items may be one even then: with
    // 1 and 3 selected and 1 pressed, slot 1 gathers them at 1 and 2.
    const bool performed = !_dragEndedByStoryChange && action == Qt::MoveAction && _dragTargetIndex != -1
        && !(_dragTargetIndex == _dragSourceIndex && indices.size() < 2);
    if (!performed) {
        LOG_TRACE("Highlight(s) move not performed.");
        _selectedIndices = selectionBefore;
        if (_clearSelectionAfterDrag)
            _selectedIndices.clear();
        // The items were already reordered on screen during the drag; this puts them back in the
        // story's order.
        UpdateAllItems();
        if (_clearSelectionAfterDrag)
            emit SelectionChanged(_selectedIndices);
    } else {
        // Holds the block's new indices across MoveHighlights, so the moved items stay selected
        // whatever the story's change does to the selection.
        const QList<int> selectionAfter = _selectedIndices;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        _storyManager->MoveHighlights(indices, _dragTargetIndex);
        QApplication::restoreOverrideCursor();
        _selectedIndices = selectionAfter;
        LOG_TRACE(QString("Highlight move performed. Currently selected %1 items starting from index %2")
                      .arg(_selectedIndices.size())
                      .arg(_dragTargetIndex));
        emit SelectionChanged(QList<int>(_selectedIndices));
    }

    update();
    _isDraggingHighlights = false;
    _dragTargetIndex = -1;
    _dragSourceIndex = -1;
    _hoveredItemIndex = -1;
    _clickItemIndex = -1;
    _editItemIndex = -1;
    _isLeftButtonPressed = false;
    _isSelectionPending = false;
    _isMultiSelectionMode = false;
    StopDragAnimation();
}

void StoryStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(KHighlightMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void StoryStrip::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(KHighlightMimeType) || _dragEndedByStoryChange) {
        event->ignore();
        UpdateMouseCursor(nullptr);
        return;
    }
    const int x = qRound(event->posF().x());
    const int n = _remainingItemRects.size();
    // Slot s puts the block after s of the remaining items, so there are n + 1 slots. With centres
    // at 100, 200 and 300, slot 0 is x below 140, slot 1 is 160 to 240, slot 2 is 260 to 340 and
    // slot 3 is beyond. At 150 no zone matches and nothing moves.
    auto inZone = [this, n, x](int s) {
        if (s == 0)
            return x < Centre(_remainingItemRects[0]) + 40;
        if (s < n)
            return x >= Centre(_remainingItemRects[s]) - 40 && x <= Centre(_remainingItemRects[s]) + 40;
        return x > Centre(_remainingItemRects[n - 1]) + 40;
    };
    // Where zones overlap the current slot holds until the mouse leaves its zone.
    int slot = -1;
    if (n > 0 && !(_dragTargetIndex >= 0 && _dragTargetIndex <= n && inZone(_dragTargetIndex))) {
        for (int s = 0; s <= n && slot < 0; ++s)
            if (s != _dragTargetIndex && inZone(s))
                slot = s;
    }
    if (slot >= 0) {
        LOG_TRACE(QString("Story strip drag move event: moving curent item(s) from position %1 to %2")
                      .arg(_dragTargetIndex)
                      .arg(slot));
        _dragTargetIndex = slot;
        QList<int> moved = GetSelectedMovableItemIndices();
        // Taking from the highest index down keeps the lower ones valid; prepending then restores
        // the strip's order.
        std::sort(moved.begin(), moved.end(), std::greater<int>());
        // Only items from low to high can change place. Dragging B of A B C D E to slot 3 gives A
        // C D B E, with low 1 and high 3, so A and E stay put.
        const int low = qMin(moved.last(), slot);
        const int high = qMax(slot, moved.first());
        DeleteAllMovableItems();
        QList<BaseVideoItem*> dragged;
        for (int index : qAsConst(moved))
            dragged.prepend(_items.takeAt(index));
        int x0 = slot == 0 ? KTimeOrigin : _remainingItemRects[slot - 1].right() + KItemGap + 1;
        for (int k = 0; k < dragged.size(); ++k) {
            // The block jumps to its place at once. The loop below computes the same x for it, so
            // its items do not slide.
            _items.insert(slot + k, dragged[k]);
            dragged[k]->rect.moveLeft(x0);
            x0 = dragged[k]->rect.right() + KItemGap + 1;
            _selectedIndices.append(slot + k);
        }
        // The items in between slide to their new places.
        LOG_ASSERT(KUndefinedItemIndex != high);
        int x1 = low == 0 ? KTimeOrigin : _remainingItemRects[low - 1].right() + KItemGap + 1;
        for (int k = low; k <= high && k < _items.size(); ++k) {
            auto* item = dynamic_cast<HighlightItem*>(_items[k]);
            LOG_ASSERT(NULL != item);
            if (!item)
                continue;
            // Starting from the present left edge lets an item caught in mid-slide turn to its new
            // target without a jump.
            item->animationStartX = item->rect.left();
            item->animationTargetX = x1;
            if (item->animationStartX != item->animationTargetX) {
                item->isAnimating = true;
                item->animationProgress = 0.0f;
            }
            x1 += item->rect.width() + KItemGap;
        }
        update();
    }
    // Accepted between the zones too, so that a release there drops the block at the last slot it
    // took.
    event->accept();
    UpdateMouseCursor(nullptr);
}

void StoryStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

// This only answers the drag; the story is changed in StartDragHighlightItems once ExecDrag has
// returned the action.
void StoryStrip::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(KHighlightMimeType) && !_dragEndedByStoryChange)
        event->acceptProposedAction();
    else
        event->ignore();
}

void StoryStrip::AdvanceDragAnimation(float percent)
{
    bool moved = false;
    for (BaseVideoItem* base : qAsConst(_items)) {
        if (base->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = static_cast<HighlightItem*>(base);
        if (!item->isAnimating)
            continue;
        // From 100 to 200 in steps of 20 the left edge goes 120, 140 and so on to 200 at the fifth
        // tick. The progress is then exactly 100, so the sixth tick clears isAnimating.
        item->animationProgress += percent;
        if (item->animationProgress > 100.0f) {
            item->animationProgress = 100.0f;
            item->isAnimating = false;
        }
        const int left = int(float(item->animationTargetX - item->animationStartX) * item->animationProgress / 100.0f
                             + float(item->animationStartX));
        if (left != item->rect.left()) {
            item->rect.moveLeft(left);
            moved = true;
        }
    }
    if (moved)
        update();
}

void StoryStrip::OnAnimationTimerTick()
{
    AdvanceDragAnimation(KDragAnimationStepPercent);
    // Sent at every tick, even when nothing slid, with the index the pressed item had before the
    // drag.
    emit HighlightDragged(_dragSourceIndex);
}

void StoryStrip::StopDragAnimation()
{
    _dragAnimationTimer.stop();
    AdvanceDragAnimation(KDragAnimationToTheEnd);
}

} // namespace Varnesk
