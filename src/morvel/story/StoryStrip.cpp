/*
 * Ties the strip to its story and its player and paints the result. Signals of the StoryManager
 * rebuild or patch the items, while signals of the StoryStreamer move the selection and wake the
 * timer that advances the play indicator. Slots that react to changed highlights ask
 * EndDragOnStoryChange first and do nothing more when it returns true. Painting reads the state
 * that these slots leave behind and hands the drawing to StoryStripPainter. Set the manager before
 * the player: the items have to exist, and player positions have to be translatable, when the
 * player's current item is selected.
 */
#include "StoryStrip.h"

#include "FontUtils.h"
#include "Logger.h"
#include "OstrelMorvelContextMenu.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "Utils.h"
#include "private/MovieLengthReader.h"
#include "private/StoryStripGeometry.h"
#include "private/StoryStripPainter.h"
#include "private/StoryStripTrimWriter.h"

#include <QAction>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// The strip's other concerns live beside its private pieces: the layout, the gestures (hit
// tests, press, move and release, trimming) and the reordering by drag and drop in
// private/StoryStripLayout.cpp, private/StoryStripGestures.cpp and private/StoryStripDragDrop.cpp.

namespace Varnesk {

using namespace StoryStripGeometry;

// Empty until the first strip is constructed. The text also serves as the mark for "no
// soundtrack": OnSoundtrackAreaMousePress compares _soundtrackText with it, so both have to be set
// from this one string.
QString StoryStrip::ADD_SOUND_TRACK_TEXT;

namespace {
// Queued connections and signal spies name the reason as the signal spells it.
const int KReasonMetaType = qRegisterMetaType<StoryStrip::PlayPosChangeReason>("StoryStrip::PlayPosChangeReason");
} // namespace

// Sets up fonts, icons, threads and timers only. The strip has no items until SetStoryManager
// calls UpdateAllItems, and neither timer is started here.
StoryStrip::StoryStrip(QWidget* parent)
    : QWidget(parent)
    , _editedTag(false)
    , _timelineFont(FontUtils::GetDefaultFont(Font::Regular, 11))
    , _soundtrackFont(FontUtils::GetDefaultFont(Font::Bold, 14))
    , _soundtrackIcon(":/icons/story/bt_mystorylist_soundtrack.png")
    , _offlineIcon(":/common/overlay/icons/filetype/ic_thumbnails_video.png")
    , _thumbnailThread(KThumbnailSize, KThumbnailSize)
    , _trimWriter(new StoryStripTrimWriter)
    , _movieLengths(new MovieLengthReader)
{
    // Emitted on this thread, a batch at a time.
    connect(&_thumbnailThread, &ThumbnailLoadingThread::LoadFinished, this, &StoryStrip::OnThumbnailLoaded);
    // Started after the connection above, so no loaded thumbnail can be announced before the strip
    // listens.
    _thumbnailThread.start(QThread::InheritPriority);
    connect(_movieLengths.get(), &MovieLengthReader::LengthsRead, this, &StoryStrip::OnMovieLengthsRead);

    // Without tracking, Qt delivers move events only while a button is held, and the hover states
    // that UpdateMouseCursor and the painting read could not follow a free mouse.
    setMouseTracking(true);
    setAcceptDrops(true);

    _dragAnimationTimer.setInterval(20);
    connect(&_dragAnimationTimer, &QTimer::timeout, this, &StoryStrip::OnAnimationTimerTick);
    // At 24 px per second a tick of 150 ms moves the indicator by 3 to 4 px at normal speed.
    _playPositionTimer.setInterval(150);
    _playPositionTimer.setObjectName("playPositionTimer");
    connect(&_playPositionTimer, &QTimer::timeout, this, &StoryStrip::OnTimerTick);

    // Translated once and shared: later strips reuse the text of the first one.
    if (ADD_SOUND_TRACK_TEXT.isEmpty())
        ADD_SOUND_TRACK_TEXT = tr("Select a Soundtrack", "STR_FL_CR_009_04_07");
    _soundtrackText = ADD_SOUND_TRACK_TEXT;
}

// Has to be defined where StoryStripTrimWriter and MovieLengthReader are complete types, because
// the unique_ptr members delete them; the header only declares both classes.
StoryStrip::~StoryStrip()
{
    // Stop the reader first: it still reads the requests ahead of the stop request, whose
    // results no longer reach this strip.
    disconnect(&_thumbnailThread, nullptr, this, nullptr);
    _thumbnailThread.Stop();
    ClearItems();
}

// Needs a manager that is not null and stays alive while the strip uses it, as the pointer is kept
// raw. Connections add up, so call it once per manager.
void StoryStrip::SetStoryManager(StoryManager* manager)
{
    _storyManager = manager;
    connect(manager, &StoryManager::HighlightsAddedToStory, this, &StoryStrip::OnHighlightsAddedToStory);
    connect(manager, &StoryManager::StoryStartedOver, this, &StoryStrip::OnStoryStartedOver);
    // The deleted positions are dropped, because the slot builds the whole strip again.
    connect(manager, &StoryManager::PlayableItemsDeletedFromStory, this,
            [this](const QVector<int>&) { OnPlayableItemsDeletedFromStory(); });
    connect(manager, &StoryManager::HighlightChanged, this, &StoryStrip::OnHighlightChanged);
    connect(manager, &StoryManager::OfflineItemsRevived, this, &StoryStrip::OnOfflineItemsRevived);
    connect(manager, &StoryManager::OutroMovieInfoLoaded, this, &StoryStrip::OnOutroMovieInfoLoaded);
    // The path in the signal is ignored. The slot gets the manager's current music path and looks
    // up the missing file itself to choose the text of the row.
    connect(manager, &StoryManager::StorySoundtrackMissing, this,
            [this](QString) { OnStoryMusicSelected(_storyManager->GetMusicFilePath()); });
    UpdateAllItems();
}

// A null player detaches the strip. The player is held in a QPointer, so after its deletion
// IsPlayerAlive turns false by itself.
void StoryStrip::SetStoryStreamer(StoryStreamer* player)
{
    _storyStreamer = player;
    if (!player)
        return;
    // The player counts only what it plays, so its index is translated to a strip index when a
    // manager is there. Seek is false because the player already stands at this item.
    SelectItem(_storyManager ? _storyManager->ItemAtPlayerPosition(player->GetCurrentPlayableItemIndex())
                             : player->GetCurrentPlayableItemIndex(),
               false);
    connect(player, &StoryStreamer::HighlightLoaded, this, &StoryStrip::OnStreamerHighlightLoaded);
    connect(player, &StoryStreamer::MusicSeekDone, this, &StoryStrip::MusicSeekDone);
    // The indicator follows a playing story or a seek; paused, it stands and the ticks wait.
    const auto follow = [this]() {
        // A hidden strip leaves the timer off; showEvent starts it when the strip is shown again.
        if (isVisible())
            _playPositionTimer.start();
    };
    connect(player, &MovieStreamerBase::MoviePlayed, this, follow);
    connect(player, &MovieStreamerBase::SeekRequested, this, follow);
}

void StoryStrip::SetHorizontalScrollBar(QScrollBar* scrollBar)
{
    _horizontalScrollBar = scrollBar;
}

// Outside multi-selection the item replaces the selection; in multi-selection it is toggled.
// KUndefinedItemIndex clears the selection in both modes. With seek set, the player is sent to the
// item last clicked, which need not be `index`.
void StoryStrip::SelectItem(int index, bool seek)
{
    const int selectedIndex = index;
    LOG_ASSERT(selectedIndex >= KUndefinedItemIndex);
    // Tested before the pivot is moved, so an index past the end changes nothing at all.
    if (index >= _items.size()) {
        LOG_WARNING(QString("Item with index %1 not found. Total items count is %2").arg(index).arg(_items.size()));
        return;
    }
    // The pivot is the fixed end of a later range selection. It moves even when the item is
    // toggled off or was already the only one selected.
    _selectRangePivotIndex = index;
    if (index == KUndefinedItemIndex) {
        LOG_TRACE("StoryStrip::SelectItem Clearing selection.");
        _selectedIndices.clear();
    } else if (_isMultiSelectionMode) {
        if (_selectedIndices.contains(index)) {
            LOG_TRACE(QString("StoryStrip::SelectItem Removing item from selection (multiple selecti mode): %1").arg(index));
            _selectedIndices.removeAll(index);
        } else {
            LOG_TRACE(QString("StoryStrip::SelectItem Adding item to selection(multiple selecti mode): %1").arg(index));
            _selectedIndices.append(index);
        }
    } else {
        // Selecting the sole selected item again sends no signal, no seek and no repaint.
        if (_selectedIndices.size() == 1 && _selectedIndices.first() == index)
            return;
        LOG_TRACE(QString("StoryStrip::SelectItem Clearing old selection and selecting item: %1").arg(index));
        _selectedIndices = {index};
    }
    // A click that toggles an item off leaves the seek without its target, so the lowest selected
    // item takes over: with 1, 3 and 4 selected, a click on 3 leaves 1 and 4 and seeks to 1. If
    // nothing stays selected, the clicked item remains the target.
    if (seek && _clickItemIndex != KUndefinedItemIndex) {
        int target = _clickItemIndex;
        if (!_selectedIndices.isEmpty() && !_selectedIndices.contains(_clickItemIndex))
            target = *std::min_element(_selectedIndices.begin(), _selectedIndices.end());
        emit SeekToPlayableItem(target);
    }
    emit SelectionChanged(_selectedIndices);
    update();
}

// Replaces the selection by the run from the pivot to `index`, both included and in walking order:
// pivot 4 and index 2 give 4, 3, 2. The list is therefore not sorted. The pivot stays, so the next
// range starts from the same item. Needs a pivot set by an earlier SelectItem.
void StoryStrip::AddRangeToSelectionList(int index)
{
    const int selectedIndex = index;
    LOG_ASSERT(KUndefinedItemIndex != selectedIndex);
    LOG_ASSERT(KUndefinedItemIndex != _selectRangePivotIndex);
    _selectedIndices.clear();
    const int step = index >= _selectRangePivotIndex ? 1 : -1;
    for (int i = _selectRangePivotIndex;; i += step) {
        _selectedIndices.append(i);
        if (i == index)
            break;
    }
    emit SelectionChanged(_selectedIndices);
    update();
}

// Takes in the outro as well when there is one, so code that moves the selection has to pick out
// the movable items. Refused while a highlight is being edited.
void StoryStrip::OnSelectAllPlayableElements()
{
    if (_isHighlightEditingStarted)
        return;
    LOG_ACTION("StoryStrip::OnSelectAllPlayableElements");
    _selectedIndices.clear();
    for (int i = 0; i < _items.size(); ++i)
        _selectedIndices.append(i);
    emit SelectionChanged(_selectedIndices);
    update();
}

// Both setters and the timer come through here. An unchanged x returns without a signal, so
// listeners hear of real moves only.
void StoryStrip::MovePlayIndicator(int x, PlayPosChangeReason reason)
{
    if (x == _playIndicatorPos)
        return;
    const int low = qMin(_playIndicatorPos, x);
    const int high = qMax(_playIndicatorPos, x);
    // One rectangle covers the old and the new place, with room for the width of the pointer. Both
    // corners belong to it: a move from 100 to 103 repaints x 89 to 113.
    update(QRect(QPoint(low - 11, 0), QPoint(high + 10, 130)));
    // Stored before the signal, so a slot that asks PlayIndicatorPos gets the new place.
    _playIndicatorPos = x;
    emit PlayIndicatorPositionChanged(x, reason);
}

// Takes x as it is; SetPlayIndicatorPositionBounded is the variant that keeps it within the story.
void StoryStrip::SetPlayIndicatorPosition(int x, PlayPosChangeReason reason)
{
    MovePlayIndicator(x, reason);
}

// Clamps the mouse to the span from the time origin to the player's end time. The lower bound is
// applied last, so the origin wins should the two ever cross.
void StoryStrip::SetPlayIndicatorPositionBounded(QMouseEvent* event, PlayPosChangeReason reason)
{
    if (!IsPlayerAlive())
        return;
    int x = event->pos().x();
    x = qMin(x, XForPlayTime(_storyStreamer->EndTime()));
    x = qMax(x, KTimeOrigin);
    MovePlayIndicator(x, reason);
}

bool StoryStrip::IsInPlayIndicatorArea(const QMouseEvent* event) const
{
    // The grip is 12 px square: with the indicator at 100 it takes x 94 to 105 and y 6 to 17.
    return QRect(_playIndicatorPos - 6, 6, 12, 12).contains(event->pos());
}

void StoryStrip::OnTimerTick()
{
    // Ticks end when there is nothing to follow: no player, one that is not running, or one paused
    // with no seek pending. A pending seek keeps the timer alive until the new time is known, and
    // a drag of the indicator keeps it alive until the mouse lets go.
    if (!_isDraggingPlayIndicator
        && (!IsPlayerAlive() || !_storyStreamer->IsRunning()
            || (_storyStreamer->Paused() && !_storyStreamer->SeekPending()))) {
        // One last move to where the paused player stands; then the ticks wait for a play or a seek.
        _playPositionTimer.stop();
        if (IsPlayerAlive() && _storyStreamer->IsRunning() && _storyStreamer->CurrentTime() != -1.0)
            MovePlayIndicator(qRound(_storyStreamer->CurrentTime() * KPixelsPerSecond) + KTimeOrigin, PPCR_PlayerPaused);
        return;
    }
    // While a seek is pending or the user holds the indicator, the tick moves nothing but the
    // timer runs on, so the following resumes without a restart.
    if (!IsPlayerAlive() || !_storyStreamer->IsRunning() || _storyStreamer->SeekPending() || _isDraggingPlayIndicator)
        return;
    const double time = _storyStreamer->CurrentTime();
    // -1.0 means that the player has no time to show; the indicator keeps its place.
    if (time == -1.0)
        return;
    MovePlayIndicator(XForPlayTime(time),
                      _storyStreamer->Paused() ? PPCR_PlayerPaused : PPCR_Playback);
}

void StoryStrip::OnSoundtrackAreaMousePress(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Nothing to remove while the placeholder is shown. A missing soundtrack has a text of its
        // own, so the menu is offered for it too.
        if (_soundtrackText == ADD_SOUND_TRACK_TEXT)
            return;
        LOG_ACTION("Right mouse button pressed - story strip, Add Soundtrack area (soundtrack exists).");
        OstrelMorvelContextMenu menu(nullptr);
        QAction* remove = menu.QMenu::addAction(tr("Remove", "STR_FL_CR_009_04_20"));
        // exec blocks until the menu closes and returns null when it is dismissed, which matches
        // no action.
        if (menu.exec(event->globalPos()) == remove) {
            _soundtrackText = ADD_SOUND_TRACK_TEXT;
            repaint();
            emit RemoveStoryMusicClicked();
        }
    } else if (event->button() == Qt::LeftButton) {
        LOG_ACTION("Left mouse button pressed - story strip, Add Soundtrack area.");
        _mouseClickObject = MCO_Soundtrack;
    }
}

void StoryStrip::OnTimelineAreaMousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    LOG_ACTION("Left mouse button pressed - story strip, timeline area.");
    if (!IsPlayerAlive())
        return;
    emit ScrubbingStarted();
    // Slots of ScrubbingStarted may run inside the emit and delete the player, so it is checked
    // again before use.
    if (!IsPlayerAlive())
        return;
    // Taken before the pause below; afterwards a playing story could no longer be told from one
    // that was paused already.
    _resumePlaybackAfterScrub = !_storyStreamer->Paused();
    if (_resumePlaybackAfterScrub)
        _storyStreamer->Pause();
    // Set before the indicator moves: from here on OnTimerTick leaves the position to the mouse.
    _isDraggingPlayIndicator = true;
    SetPlayIndicatorPositionBounded(event, PPCR_UserInput);
    UpdateMouseCursor(event);
}

void StoryStrip::OnAddhighlightsBtnAreaMousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    LOG_ACTION("Left mouse button pressed - story strip, Add Highlights area.");
    _mouseClickObject = MCO_AddHighlightsButton;
}

// The first match wins: a running drag goes before an edit handle, a handle before the item under
// it, and items before the indicator and the add button. `event` may be null; the last two need a
// mouse position and are then skipped.
void StoryStrip::UpdateMouseCursor(QMouseEvent* event)
{
    if (_isDraggingHighlights || _isDraggingPlayIndicator)
        setCursor(Utils::GetKVCursor(Utils::CloseHand));
    else if (_isMouseOverEditHandle || _draggedEditHandle != EH_None)
        setCursor(Qt::SizeHorCursor);
    else if (_hoveredItemIndex >= 0 && _hoveredItemIndex < _items.size())
        setCursor(Utils::GetKVCursor(_items[_hoveredItemIndex]->GetType() == BaseVideoItem::IT_Outro
                                         ? Utils::PointHand
                                         : Utils::OpenHand));
    else if (event && IsInPlayIndicatorArea(event))
        setCursor(Utils::GetKVCursor(Utils::OpenHand));
    else if (event && _addHighlightsBtnRect.contains(event->pos()))
        setCursor(Utils::GetKVCursor(Utils::PointHand));
    else
        setCursor(Qt::ArrowCursor);
}

void StoryStrip::OnStoryMusicSelected(QString path)
{
    _soundtrackText = path.isEmpty() ? ADD_SOUND_TRACK_TEXT : QFileInfo(path).fileName();
    // A saved soundtrack that cannot be reached is shown so until the user picks another.
    const QString missing = _storyManager ? _storyManager->GetMissingMusicFilePath() : QString();
    if (path.isEmpty() && !missing.isEmpty())
        _soundtrackText = tr("Soundtrack missing: %1", "1F84C6A2-93D5-4E07-8B3A-5D2E70F9C1B6").arg(QFileInfo(missing).fileName());
    // An empty path is passed on as well, so the player learns that no music is selected.
    if (IsPlayerAlive())
        _storyStreamer->SetBackgroundMusic(path);
    repaint();
}

// The selection is dropped before the rebuild because its indices count the items of the old story
// and could name others afterwards.
void StoryStrip::OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items)
{
    LOG_TRACE(QString("StoryStrip::OnHighlightsAddedToStory adding %1 highlight(s) to the story. New highlight count is %2")
                  .arg(items.size())
                  .arg(_storyManager ? _storyManager->GetHighlightCount() : 0));
    if (EndDragOnStoryChange(true))
        return;
    SelectItem(KUndefinedItemIndex, false);
    UpdateAllItems();
}

void StoryStrip::OnPlayableItemsDeletedFromStory()
{
    LOG_TRACE("StoryStrip::OnPlayableItemsDeletedFromStory");
    if (EndDragOnStoryChange(true))
        return;
    SelectItem(KUndefinedItemIndex, false);
    UpdateAllItems();
}

void StoryStrip::OnOfflineItemsRevived(const QVector<int>& positions)
{
    LOG_TRACE(QString("StoryStrip::OnOfflineItemsRevived: %1 item(s)").arg(positions.size()));
    if (EndDragOnStoryChange(false))
        return;
    // Items that mirror the story, each revived one still a placeholder here: only those are
    // made anew. Otherwise the strip is built again.
    const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
    // The strip may hold one item more than the story, and only if that item is the outro: 3
    // highlights allow 3 items, or 4 with the outro last.
    bool mirrors = count > 0 && (_items.size() == count
                                 || (_items.size() == count + 1 && _items.last()->GetType() == BaseVideoItem::IT_Outro));
    for (int position : positions) {
        // The order of the tests matters: the position is checked against the count before it
        // indexes _items, and the type before the cast. One failing position turns the whole
        // update into a rebuild.
        mirrors = mirrors && position >= 0 && position < count && _items[position]->GetType() == BaseVideoItem::IT_Highlight
                  && static_cast<HighlightItem*>(_items[position])->offline
                  && !_storyManager->GetHighlightAt(position).offline;
    }
    if (!mirrors || positions.isEmpty()) {
        UpdateAllItems();
        update();
        return;
    }
    int first = count;
    for (int position : positions) {
        auto* old = static_cast<HighlightItem*>(_items[position]);
        // The new item starts at the old left edge; its final place comes from LayOutFrom below.
        _items[position] = MakeItem(_storyManager->GetHighlightAt(position), old->rect.left());
        delete old;
        first = qMin(first, position);
    }
    // One pass from the lowest revived position covers them all: positions 5 and 2 are laid out
    // from 2 on.
    LayOutFrom(first);
    update();
}

void StoryStrip::OnHighlightChanged(int position, StoryHighlightInfo item)
{
    const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
    LOG_TRACE(QString("StoryStrip::OnHighlightChanged hl position %1 (of %2)").arg(position).arg(count));
    LOG_ASSERT(position >= 0);
    LOG_ASSERT(position < _storyManager->GetHighlightCount());
    if (EndDragOnStoryChange(false))
        return;
    // An offline item that came back is laid out anew, as the items after it.
    const bool cameBack = position >= 0 && position < _items.size()
        && _items[position]->GetType() == BaseVideoItem::IT_Highlight
        && static_cast<HighlightItem*>(_items[position])->offline != item.offline;
    // cameBack holds for either change of the offline flag, so an item that has just gone offline
    // also leads to a rebuild.
    if (position < 0 || position >= count || cameBack) {
        UpdateAllItems();
        update();
        return;
    }
    // The handle is EH_None when the change does not come from a trim in this strip.
    UpdateAfterHighlightEdit(position, _draggedEditHandle);
}

void StoryStrip::OnStoryStartedOver()
{
    LOG_TRACE("StoryStrip::OnStoryStartedOver");
    if (EndDragOnStoryChange(true))
        return;
    SelectItem(KUndefinedItemIndex, false);
}

// Follows the player without seeking, as a seek would send the player back to the item it has just
// loaded. Ignored in multi-selection, where SelectItem would toggle the item instead of following
// it.
void StoryStrip::OnStreamerHighlightLoaded(int index)
{
    // While highlights are dragged the selection names the dragged items.
    // The player counts the items it plays: offline ones are not among them.
    if (!_isMultiSelectionMode && !_isDraggingHighlights)
        SelectItem(_storyManager ? _storyManager->ItemAtPlayerPosition(index) : index, false);
}

// Painting ---------------------------------------------------------------------------------

void StoryStrip::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!_storyManager)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect exposed = event->rect();
    // Later parts cover earlier ones: backgrounds lie under the items, and the play indicator is
    // drawn last, above everything. Item indices are checked because a selected or hovered index
    // may no longer have an item.
    DrawTimeline(painter, exposed);
    for (int index : qAsConst(_selectedIndices))
        if (index >= 0 && index < _items.size())
            StoryStripPainter::DrawItemBackground(painter, _items[index]->rect);
    if (_hoveredItemIndex >= 0 && _hoveredItemIndex < _items.size())
        StoryStripPainter::DrawItemBackground(painter, _items[_hoveredItemIndex]->rect);
    DrawPlayableItems(painter, exposed);
    DrawAddSoundtrackBtn(exposed, painter);
    DrawAddHighlightsBtn(exposed, painter);
    DrawPlayerPositionPointer(painter);
}

void StoryStrip::DrawTimeline(QPainter& painter, const QRect& exposed)
{
    StoryStripPainter::DrawTimeline(painter, exposed, _timelineFont);
}

void StoryStrip::DrawPlayableItems(QPainter& painter, const QRect& exposed)
{
    for (int index = 0; index < _items.size(); ++index) {
        BaseVideoItem* base = _items[index];
        // GetType decides the cast. Whatever is not the outro is taken for a HighlightItem, so a
        // third item type would need a branch of its own here.
        if (base->GetType() == BaseVideoItem::IT_Outro) {
            if (base->rect.intersects(exposed))
                StoryStripPainter::DrawOutroItem(painter, *static_cast<OutroItem*>(base));
            continue;
        }
        const auto* item = static_cast<HighlightItem*>(base);
        // Tested 6 px wider on both sides, so an item is also redrawn when only the strip beside
        // its edge is exposed.
        if (!item->rect.adjusted(-6, 0, 6, 0).intersects(exposed))
            continue;
        bool selected = _selectedIndices.contains(index);
        // While highlights are dragged the selected ones travel with the drag's picture.
        if (_isDraggingHighlights) {
            if (selected)
                continue;
            selected = false;
        }
        const bool edited = (_isMouseOverEditHandle && _hoveredItemIndex == index) || _editItemIndex == index;
        DrawHighlightItem(painter, edited, *item, selected);
    }
}

void StoryStrip::DrawHighlightItem(QPainter& painter, bool edited, const HighlightItem& item, bool selected)
{
    if (item.offline) {
        StoryStripPainter::DrawOfflineItem(painter, item, selected, _offlineIcon, tr("Video missing", "7B3E9D04-2F61-4A8C-B5D7-E1C08A46F293"));
        return;
    }
    StoryStripPainter::DrawHighlightItem(painter, edited, item, selected);
}

// Starts from the place the time would have without offline items, then pushes it right past each
// offline item that begins at or before it. Second 10 lies 240 px after the origin; an offline
// item 100 px wide before it adds 100 px and one gap. x grows on the way, so it can reach further
// offline items; the loop relies on the items being sorted from left to right.
int StoryStrip::XForPlayTime(double seconds) const
{
    int x = qRound(seconds * KPixelsPerSecond) + KTimeOrigin;
    for (const BaseVideoItem* base : _items) {
        if (base->GetType() != BaseVideoItem::IT_Highlight || !static_cast<const HighlightItem*>(base)->offline)
            continue;
        if (base->rect.left() > x)
            break;
        x += base->rect.width() + KItemGap;
    }
    return x;
}

// The reverse of XForPlayTime: subtracts the room of the offline items left of x. An item with
// left 100 and width 72 has right 171, so a point beyond it loses 72 px and the gap. For x 130,
// inside the item, 30 px are skipped, which gives the time at its left edge.
double StoryStrip::PlayTimeForX(int x) const
{
    int skipped = 0;
    for (const BaseVideoItem* base : _items) {
        if (base->GetType() != BaseVideoItem::IT_Highlight || !static_cast<const HighlightItem*>(base)->offline)
            continue;
        if (base->rect.left() >= x)
            break;
        // A point on an offline item is the start of what follows it.
        skipped += qMin(x, base->rect.right() + KItemGap + 1) - base->rect.left();
    }
    return (x - skipped - KTimeOrigin) / KPixelsPerSecond;
}

void StoryStrip::DrawAddSoundtrackBtn(const QRect& exposed, QPainter& painter)
{
    StoryStripPainter::DrawSoundtrackRow(painter, exposed, _isMouseOverSoundtrackArea, _soundtrackIcon,
                                         _soundtrackFont, _soundtrackText);
}

void StoryStrip::DrawAddHighlightsBtn(const QRect& exposed, QPainter& painter)
{
    StoryStripPainter::DrawAddHighlightsButton(painter, exposed, _addHighlightsBtnRect);
    // The saved story holds more items than were loaded: they stay saved after these.
    const int unloaded = _storyManager ? _storyManager->GetUnloadedItemCount() : 0;
    if (unloaded > 0) {
        painter.setPen(QColor(0xCC, 0xCC, 0xCC));
        painter.setFont(_soundtrackFont);
        // The text begins 24 px after the button: with a button at left 40 and 72 px wide, right()
        // is 111 and the text starts at x 135.
        painter.drawText(QRect(_addHighlightsBtnRect.right() + 24, _addHighlightsBtnRect.top(), 400,
                               _addHighlightsBtnRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         tr("%1 more clips are saved but not loaded", "E40A7C95-1B28-4D6F-A3C9-72F5D8E06B14").arg(unloaded));
    }
}

void StoryStrip::DrawPlayerPositionPointer(QPainter& painter)
{
    StoryStripPainter::DrawPlayIndicator(painter, _playIndicatorPos);
}

void StoryStrip::DrawButtons(QPainter& painter, const QRect& exposed)
{
    DrawAddSoundtrackBtn(exposed, painter);
    DrawAddHighlightsBtn(exposed, painter);
}

void StoryStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Started whatever the player does: if it is paused or absent, the first tick brings the
    // indicator up to date where it can and stops the timer again.
    if (!_playPositionTimer.isActive())
        _playPositionTimer.start();
}

void StoryStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (_playPositionTimer.isActive())
        _playPositionTimer.stop();
}

} // namespace Varnesk
