// The story strip's gestures: the hit tests of its areas, the mouse press, move and release
// handling, and trimming a highlight by its edge handles, whose record the trim writer then
// stores in the camera file.
#include "StoryStrip.h"

#include "Logger.h"
#include "MovieLengthReader.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryStripGeometry.h"
#include "StoryStripTrimWriter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace Varnesk {

using namespace StoryStripGeometry;

namespace {
// Guards the trim writer: NaN, infinity, a negative start and an empty or reversed range are
// turned down. A drag can produce such a record. With 0.2 - 0.8 s stored, the one second minimum
// puts a dragged left edge at 0.8 - 1 = -0.2 s, and mouseReleaseEvent then shows the stored record
// again instead of writing.
bool IsUsableRecord(const KVTag& tag)
{
    return std::isfinite(tag.start) && std::isfinite(tag.end) && tag.start >= 0.0f && tag.end > tag.start;
}

// Shared by the press and release handlers so that both log their state in the same form; the
// three flags are cast to int and appear as 0 or 1.
QString PressStateLine(const char* handler, int button, int clickObject, int handle, bool editing, bool scrubbing,
                       bool overItem)
{
    return QString("StoryStrip::%1, btn:%2; mouse click object started:%3; dragged edit handle:%4; hl editing "
                   "started:%5; dragging play pos indicator: %6; mouse pressed over hl item: %7; ")
        .arg(handler)
        .arg(button)
        .arg(clickObject)
        .arg(handle)
        .arg(int(editing))
        .arg(int(scrubbing))
        .arg(int(overItem));
}
} // namespace

// Only y counts, so the row reacts along its whole length. The band 127 to 165 lies between the
// separator lines that the painter draws at y 126 and 166.
bool StoryStrip::IsInAddSoundtrackArea(const QPoint& pos) const
{
    return pos.y() >= 127 && pos.y() <= 165;
}

// Again a band over the full width. It ends at y 41, clear of the item row that begins at y 54, so
// a press cannot belong to both.
bool StoryStrip::IsInTimelineArea(const QPoint& pos) const
{
    return pos.y() >= 1 && pos.y() <= 41;
}

bool StoryStrip::IsInAddHighlightsBtnArea(const QPoint& pos) const
{
    return _addHighlightsBtnRect.contains(pos);
}

// Returns an index into _items, or -1 for a gap, the empty strip or a y outside the row. The outro
// sits behind the highlights in _items, so the result can equal the highlight count; check it
// before using it on the story.
int StoryStrip::ItemIndexFromPoint(int x, int y) const
{
    if (y < 55 || y > 125)
        return -1;
    for (int i = 0; i < _items.size(); ++i)
        if (_items[i]->rect.contains(x, y))
            return i;
    return -1;
}

// Each handle is a circle of radius 6 at half the item's height, around left + 1 and around right,
// the same places where the painter draws the knobs. Only selected highlights that are not offline
// have handles. The circles reach into the gap, but neighbours stay apart: one item's right centre
// and the next one's left centre are 14 px from each other, and the two radii add up to 12.
void StoryStrip::EditHandleAndIndexFromPoint(int x, int y, EditHandle* handle, int* index)
{
    *handle = EH_None;
    *index = -1;
    for (int itemIndex : qAsConst(_selectedIndices)) {
        LOG_ASSERT(itemIndex >= 0);
        LOG_ASSERT(itemIndex < _items.size());
        // The asserts above report a selection that no longer fits the items; this test keeps such
        // an index from being used.
        if (itemIndex < 0 || itemIndex >= _items.size())
            continue;
        const BaseVideoItem* item = _items[itemIndex];
        if (item->GetType() != BaseVideoItem::IT_Highlight || static_cast<const HighlightItem*>(item)->offline)
            continue;
        const int left = item->rect.left(), right = item->rect.right();
        const int dy = item->rect.top() + 36 - y;
        // The left handle is tested first and wins where the two overlap. A one second item is 12
        // px wide, say 40 to 51, with centres at 41 and 51; x 46 is 5 px from both and gives the
        // left handle.
        if ((left + 1 - x) * (left + 1 - x) + dy * dy <= 36) {
            *index = itemIndex;
            *handle = EH_Left;
            return;
        }
        if ((right - x) * (right - x) + dy * dy <= 36) {
            *index = itemIndex;
            *handle = EH_Right;
            return;
        }
    }
}

// Hands the trimmed record to the writer and deals with the outcome in a callback. The story may
// change before the answer comes, so the callback carries the highlight's id besides its index. It
// also captures this, so it must not run once the strip is gone.
void StoryStrip::WriteTrim(int index, const LibraryHighlight& highlight, const KVTag& tag)
{
    // The item keeps its trimmed length meanwhile; the stored record comes back through the
    // story once it is written.
    QUuid highlightId;
    highlight.GetHead().UniqueId(highlightId);
    _trimWriter->Write(highlight.GetFilepath(), tag, [this, index, highlightId](bool written) {
        // A trim that was not made: show the record as it is stored, unless the item has
        // moved or is being trimmed again.
        if (!written && _draggedEditHandle == EH_None && _storyManager && index < _storyManager->GetHighlightCount()) {
            // An index that is still in range may hold another highlight by now, so the ids are
            // compared before anything is laid out again. The edited record has to be cleared
            // first, because UpdateAfterHighlightEdit prefers its length to the stored one.
            QUuid id;
            _storyManager->GetHighlightAt(index).highlight.GetHead().UniqueId(id);
            if (id == highlightId) {
                _editedTag = KVTag(false);
                UpdateAfterHighlightEdit(index, EH_None);
            }
        }
        // Emitted for success and failure alike, also when the item was not found again.
        emit TrimWriteEnded(written);
    });
}

// The latest time, in seconds, to which an edge may be dragged. The header length kept in the item
// goes first and the container's length second; 0 means that neither is known, and
// DragHighlightHandle then does not trim.
float StoryStrip::EdgeLimit(const HighlightItem& item, const QString& path) const
{
    if (item.videoDuration > 0.0f)
        return item.videoDuration;
    // The movie header could not be read: fall back to what the container says, once the
    // length reader has it.
    MovieLengthReader::Lengths lengths;
    if (_movieLengths->Known(path, &lengths) && lengths.containerSeconds > 0.0f)
        return lengths.containerSeconds;
    return 0.0f;
}

// The areas are tested in a fixed order and the first hit takes the event. The soundtrack row, the
// timeline and the add button get presses of whatever button, since the left button filter comes
// after them. What remains is either a press on an edit handle or the start of a click or drag on
// the item row.
void StoryStrip::mousePressEvent(QMouseEvent* event)
{
    LOG_ACTION(PressStateLine("mousePressEvent", int(event->button()), _mouseClickObject, _draggedEditHandle,
                              _isHighlightEditingStarted, _isDraggingPlayIndicator, _isMousePressedOverItem));
    if (_isDraggingHighlights) {
        LOG_TRACE("StoryStrip::mousePressEvent - Ignoring event because dragging highlight is in progress.");
        return;
    }
    const QPoint pos = event->pos();
    if (IsInAddSoundtrackArea(pos)) {
        OnSoundtrackAreaMousePress(event);
        return;
    }
    if (IsInTimelineArea(pos)) {
        OnTimelineAreaMousePress(event);
        return;
    }
    if (IsInAddHighlightsBtnArea(pos)) {
        OnAddhighlightsBtnAreaMousePress(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    _isLeftButtonPressed = true;
    _mousePressPos = pos;
    // Trimming the left edge scrolls the strip under the mouse, which would shift widget
    // coordinates. The drag distance is therefore measured in global coordinates from this point.
    _mousePressGlobalPos = event->globalPos();
    // Handles are looked up before items because they stick out past the item's rectangle, where
    // ItemIndexFromPoint finds nothing.
    EditHandleAndIndexFromPoint(pos.x(), pos.y(), &_draggedEditHandle, &_editItemIndex);
    const int highlightCount = _storyManager ? _storyManager->GetHighlightCount() : 0;
    if (_draggedEditHandle != EH_None) {
        LOG_ACTION(QString("Left mouse button pressed - Story strip edit highlight handle %1 pressed. Edited hl item "
                           "is %2 (of %3 item(s))")
                       .arg(_draggedEditHandle)
                       .arg(_editItemIndex)
                       .arg(highlightCount));
        LOG_ASSERT(_editItemIndex >= 0);
        LOG_ASSERT(_editItemIndex < _storyManager->GetHighlightCount());
        // Zero marks the limit as unknown; DragHighlightHandle asks again on later moves for as
        // long as it stays zero.
        _editEdgeLimit = 0.0f;
        if (_editItemIndex >= 0 && _editItemIndex < highlightCount) {
            const StoryHighlightInfo& info = _storyManager->GetHighlightAt(_editItemIndex);
            const KVTagHead& tag = info.highlight.GetHead();
            // The stored time of the grabbed edge is the base for the whole drag. Each move adds
            // the total distance since the press to it, so rounding does not build up from step to
            // step.
            _editEdgeTimeAtPress = _draggedEditHandle == EH_Left ? tag.start : tag.end;
            _editEdgeLimit = EdgeLimit(*static_cast<HighlightItem*>(_items[_editItemIndex]),
                                       info.highlight.GetFilepath());
        }
        // The left handle scrolls the strip as the item grows. The position at the press and the
        // growth since then are kept apart, and UpdateAfterHighlightEdit sets the scroll bar to
        // their sum.
        _scrollValueAtEditStart = _horizontalScrollBar ? _horizontalScrollBar->value() : 0;
        _leftEditScrollOffset = 0;
        emit SeekToPlayableItem(_editItemIndex);
        emit UpdateSideStackMenuFocus();
        UpdateMouseCursor(event);
        return;
    }

    _clickItemIndex = ItemIndexFromPoint(pos.x(), pos.y());
    LOG_ACTION(QString("Left mouse button pressed - Story strip, pressed highlight item %1").arg(_clickItemIndex));
    _isMousePressedOverItem = _clickItemIndex != -1;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifiers are compared for equality, so Ctrl and Shift held together count as neither
    // and the press is handled as a plain click.
    const bool command = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    _isMultiSelectionMode = command || shift;
    if (_isMultiSelectionMode && IsPlayerAlive() && _storyStreamer->IsRunning() && !_storyStreamer->Paused())
        _storyStreamer->Pause();
    // Read after the pause above, so that it reflects it. A press beside the items goes on only
    // while the player is paused; otherwise it ends here with no selection pending.
    const bool pausedPlayer = IsPlayerAlive() && _storyStreamer->IsRunning() && _storyStreamer->Paused();
    if (!_isMousePressedOverItem && !pausedPlayer)
        return;
    if (command) {
        // An item that is already selected is left alone until the release, because the press may
        // be the start of dragging the whole selection. An unselected one joins at once.
        if (!_isMousePressedOverItem || _selectedIndices.contains(_clickItemIndex)) {
            _isSelectionPending = true;
        } else {
            SelectItem(_clickItemIndex, true);
            emit UpdateSideStackMenuFocus();
        }
    } else if (shift) {
        // A range needs a pivot to start from; without one, or beside the items, the press is
        // settled on release like a plain click.
        if (!_isMousePressedOverItem || _selectRangePivotIndex == KUndefinedItemIndex) {
            _isSelectionPending = true;
        } else {
            emit SeekToPlayableItem(_clickItemIndex);
            AddRangeToSelectionList(_clickItemIndex);
            emit UpdateSideStackMenuFocus();
        }
    } else {
        // A plain press does not select yet: the release does if it stays a click, mouseMoveEvent
        // does if it turns into a drag.
        _isSelectionPending = true;
    }
}

// What the press began decides the branch: trimming, dragging items, scrubbing, or else mere
// hovering. The order matters, as a handle drag also has _isLeftButtonPressed set.
void StoryStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (_isDraggingHighlights)
        return;
    const QPoint pos = event->pos();
    if (_draggedEditHandle != EH_None) {
        LOG_ASSERT(_editItemIndex >= 0);
        LOG_ASSERT(_editItemIndex < _storyManager->GetHighlightCount());
        if (IsPlayerAlive() && _storyStreamer->IsRunning() && !_storyStreamer->Paused())
            _storyStreamer->Pause();
        DragHighlightHandle(event->globalPos().x() - _mousePressGlobalPos.x());
    } else if (_isLeftButtonPressed && _isMousePressedOverItem) {
        const int distance = qAbs(pos.x() - _mousePressPos.x()) + qAbs(pos.y() - _mousePressPos.y());
        // Below the platform's drag distance the press stays a click and its pending selection is
        // kept. With a distance of 10, a move of 6 px across and 3 px down sums to 9 and starts
        // nothing.
        if (distance < QApplication::startDragDistance())
            return;
        // Dragging an item outside the selection selects it first, so that the dragged set
        // includes the item under the mouse.
        if (_isSelectionPending && !_selectedIndices.contains(_clickItemIndex)) {
            SelectItem(_clickItemIndex, true);
            emit UpdateSideStackMenuFocus();
        }
        if (IsMovableItemSetSelected())
            StartDragHighlightItems();
    } else if (_isDraggingPlayIndicator) {
        if (IsPlayerAlive())
            SetPlayIndicatorPositionBounded(event, PPCR_UserInput);
    } else {
        _hoveredItemIndex = ItemIndexFromPoint(pos.x(), pos.y());
        EditHandle handle;
        int index;
        EditHandleAndIndexFromPoint(pos.x(), pos.y(), &handle, &index);
        _isMouseOverEditHandle = handle != EH_None;
        _isMouseOverSoundtrackArea = IsInAddSoundtrackArea(pos);
        update();
    }
    UpdateMouseCursor(event);
}

// Turns the total distance dragged, in pixels, into a new time for the grabbed edge, at 24 px a
// second. An edge pressed at 5 s and moved by 48 px lands at 7 s, then is held between 0 and the
// video's length. With no movement or no known length it returns before the editing flag is set,
// so a mere press on a handle writes nothing on release.
void StoryStrip::DragHighlightHandle(int dx)
{
    const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
    LOG_ASSERT(_editItemIndex >= 0);
    LOG_ASSERT(_editItemIndex < _storyManager->GetHighlightCount());
    LOG_ASSERT(_editItemIndex < _items.size());
    if (_editItemIndex < 0 || _editItemIndex >= count || _editItemIndex >= _items.size())
        return;
    // The video's length may have arrived since the press; without it the handles do not trim.
    if (_editEdgeLimit <= 0.0f)
        _editEdgeLimit = EdgeLimit(*static_cast<HighlightItem*>(_items[_editItemIndex]),
                                   _storyManager->GetHighlightAt(_editItemIndex).highlight.GetFilepath());
    if (dx == 0 || _editEdgeLimit <= 0.0f)
        return;
    float t = float(dx) / 24.0f + _editEdgeTimeAtPress;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > _editEdgeLimit)
        t = _editEdgeLimit;
    const KVTag& stored = _storyManager->GetHighlightAt(_editItemIndex).highlight.GetTag();
    // The copy is taken from the stored record at each step, not from the last trim, so fields
    // other than the dragged edge keep their stored values.
    KVTag tag = stored;
    if (_draggedEditHandle == EH_Right)
        tag.end = (t - stored.start < 1.0f) ? stored.start + 1.0f : t;
    else
        tag.start = (stored.end - t < 1.0f) ? stored.end - 1.0f : t;
    // Must be set before the call below, which takes the item's new length from it.
    _editedTag = tag;
    _isHighlightEditingStarted = true;
    UpdateAfterHighlightEdit(_editItemIndex, _draggedEditHandle);
}

// Finishes what the press began, then resets the press state. A button area acts only if the left
// button is released inside it again, so moving off before the release calls the click off.
void StoryStrip::mouseReleaseEvent(QMouseEvent* event)
{
    LOG_ACTION(PressStateLine("mouseReleaseEvent", int(event->button()), _mouseClickObject, _draggedEditHandle,
                              _isHighlightEditingStarted, _isDraggingPlayIndicator, _isMousePressedOverItem));
    const bool left = event->button() == Qt::LeftButton;
    const QPoint pos = event->pos();
    if (_isDraggingHighlights) {
        LOG_TRACE("StoryStrip::mouseReleaseEvent - Ignoring event because dragging highlight is in progress. Flags "
                  "are reset anyway.");
    } else if (_mouseClickObject == MCO_Soundtrack) {
        if (left && IsInAddSoundtrackArea(pos)) {
            LOG_ACTION("Add Soundtrack button (story strip) clicked.");
            if (IsPlayerAlive() && _storyStreamer->IsRunning() && _storyStreamer->Paused())
                SelectItem(KUndefinedItemIndex, false);
            emit AddSoundTrackClicked();
        }
    } else if (_mouseClickObject == MCO_AddHighlightsButton) {
        if (left && _addHighlightsBtnRect.contains(pos)) {
            LOG_ACTION("Add Highlights button (story strip) clicked.");
            emit ShowHighlightsForAddToStoryClicked();
        }
    } else if (left) {
        if (_draggedEditHandle != EH_None && _isHighlightEditingStarted) {
            LOG_ACTION(QString("Left mouse button released - edit highlight handle %1 released. Edited hl item %2")
                           .arg(_draggedEditHandle)
                           .arg(_editItemIndex));
            const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
            LOG_ASSERT(_editItemIndex >= 0);
            LOG_ASSERT(_editItemIndex < _storyManager->GetHighlightCount());
            if (_editItemIndex >= 0 && _editItemIndex < count) {
                // Held by value, so it does not depend on the story's list while the trim is
                // handed over.
                const LibraryHighlight hl = _storyManager->GetHighlightAt(_editItemIndex).highlight;
                LOG_ASSERT(hl.IsValid());
                LOG_ASSERT(_editedTag.IsInUse());
                bool writing = false;
                if (!IsUsableRecord(_editedTag)) {
                    LOG_ERROR(QString("StoryStrip: the trimmed highlight %1 - %2 s of %3 is not written")
                                  .arg(double(_editedTag.start))
                                  .arg(double(_editedTag.end))
                                  .arg(hl.GetFilepath()));
                } else if (hl.IsValid()) {
                    WriteTrim(_editItemIndex, hl, _editedTag);
                    writing = true;
                }
                if (!writing) {
                    // Show the record as it is stored, not a trim that was not made.
                    _editedTag = KVTag(false);
                    UpdateAfterHighlightEdit(_editItemIndex, EH_None);
                }
            }
        } else if (_isSelectionPending) {
            // The click is complete. The index is -1 when a paused strip was clicked beside its
            // items, and then the side menu focus is not updated.
            SelectItem(_clickItemIndex, true);
            if (_isMousePressedOverItem)
                emit UpdateSideStackMenuFocus();
        }
        if (_isDraggingPlayIndicator) {
            LOG_ACTION("Left mouse button released - moving play position indicator finished.");
            // The player may be gone since the scrub began: then there is nothing to seek.
            if (IsPlayerAlive()) {
                // The mouse may be released beyond either end of the story, so the time is bounded
                // by the streamer's own range before seeking.
                double t = PlayTimeForX(pos.x());
                t = qMin(t, _storyStreamer->EndTime());
                t = qMax(t, _storyStreamer->StartTime());
                _storyStreamer->Seek(t);
                emit UpdateSideStackMenuFocus();
                if (_resumePlaybackAfterScrub && IsPlayerAlive())
                    _storyStreamer->Pause();
            }
        }
    }

    // Only a left release ends the gesture; releasing another button in the middle of a trim or
    // scrub leaves its state as it is.
    if (left) {
        _editedTag = KVTag(false);
        _draggedEditHandle = EH_None;
        _isHighlightEditingStarted = false;
        _isMouseOverEditHandle = false;
        _isMousePressedOverItem = false;
        _isLeftButtonPressed = false;
        _isSelectionPending = false;
        _isMultiSelectionMode = false;
        _clickItemIndex = -1;
        _editItemIndex = -1;
        if (_isDraggingPlayIndicator) {
            // Cleared before the signal, so a directly connected slot already finds the scrub
            // finished.
            _isDraggingPlayIndicator = false;
            emit ScrubbingFinished();
        }
    }
    _mouseClickObject = MCO_None;
    UpdateMouseCursor(event);
}

// Drops the hover marks only; a trim or drag in progress keeps its state until the button is
// released.
void StoryStrip::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    _hoveredItemIndex = -1;
    _isMouseOverSoundtrackArea = false;
    update();
}

} // namespace Varnesk
