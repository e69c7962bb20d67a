#include "StoryStrip.h"

#include "FontUtils.h"
#include "KVMoviHeader.h"
#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "MovieInfo.h"
#include "OstrelMorvelContextMenu.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "Utils.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>

#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {
const int KTimeOrigin = 40;
const double KPixelsPerSecond = 24.0;
const int KThumbnailSize = 72;
const int KItemTop = 54;
const int KItemGap = 12;
const int KStripHeight = 182;
const char KHighlightMimeType[] = "application/x-highlight";

// Middle of a rectangle's columns, truncated towards zero.
int Centre(const QRect& r)
{
    return (r.left() + r.right()) / 2;
}

int PitchForDuration(float seconds)
{
    return int(seconds / 3.0f * 72.0f + 0.5f);
}

int SlotCount(int width)
{
    return width / KThumbnailSize + (width % KThumbnailSize != 0 ? 1 : 0);
}

QPen StrokePen(const QColor& colour, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
               Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QBrush(colour), width, style, cap, join);
    return pen;
}

// Draws the part of a 72 px tile at tileX that lies inside clip, unscaled.
void DrawClippedTile(QPainter& painter, const QImage& image, const QRect& tile, const QRect& clip)
{
    const QRect visible = tile.intersected(clip);
    if (visible.isEmpty() || image.isNull())
        return;
    const QRect source(visible.left() - tile.left(), 0, visible.width(), visible.height());
    painter.drawImage(visible.topLeft(), image, source);
}

bool IsUsableRecord(const KVTag& tag)
{
    return std::isfinite(tag.start) && std::isfinite(tag.end) && tag.start >= 0.0f && tag.end > tag.start;
}
} // namespace

QString StoryStrip::ADD_SOUND_TRACK_TEXT;

namespace {
// Queued connections and signal spies name the reason as the signal spells it.
const int KReasonMetaType = qRegisterMetaType<StoryStrip::PlayPosChangeReason>("StoryStrip::PlayPosChangeReason");
} // namespace

StoryStrip::StoryStrip(QWidget* parent)
    : QWidget(parent)
    , _editedTag(false)
    , _timelineFont(FontUtils::GetDefaultFont(Font::Regular, 11))
    , _soundtrackFont(FontUtils::GetDefaultFont(Font::Bold, 14))
    , _soundtrackIcon(":/icons/story/bt_mystorylist_soundtrack.png")
    , _thumbnailThread(KThumbnailSize, KThumbnailSize)
{
    connect(&_thumbnailThread, &ThumbnailLoadingThread::LoadFinished, this, &StoryStrip::OnThumbnailLoaded,
            Qt::QueuedConnection);
    _thumbnailThread.start(QThread::InheritPriority);
    _trimWriter.setMaxThreadCount(1);

    setMouseTracking(true);
    setAcceptDrops(true);

    _dragAnimationTimer.setInterval(20);
    connect(&_dragAnimationTimer, &QTimer::timeout, this, &StoryStrip::OnAnimationTimerTick);
    _playPositionTimer.setInterval(150);
    connect(&_playPositionTimer, &QTimer::timeout, this, &StoryStrip::OnTimerTick);

    if (ADD_SOUND_TRACK_TEXT.isEmpty())
        ADD_SOUND_TRACK_TEXT = tr("Select a Soundtrack", "STR_FL_CR_009_04_07");
    _soundtrackText = ADD_SOUND_TRACK_TEXT;
}

StoryStrip::~StoryStrip()
{
    // Stop the reader first: it still reads the requests ahead of the stop request, whose
    // results no longer reach this strip.
    disconnect(&_thumbnailThread, nullptr, this, nullptr);
    _thumbnailThread.Stop();
    ClearItems();
}

int StoryStrip::GetItemWidthForDuration(double seconds)
{
    return int((float)(seconds / 3.0) * 72 + 0.5) - KItemGap;
}

void StoryStrip::SetStoryManager(StoryManager* manager)
{
    _storyManager = manager;
    connect(manager, &StoryManager::HighlightsAddedToStory, this, &StoryStrip::OnHighlightsAddedToStory);
    connect(manager, &StoryManager::StoryStartedOver, this, &StoryStrip::OnStoryStartedOver);
    connect(manager, &StoryManager::PlayableItemsDeletedFromStory, this,
            [this](const QVector<int>&) { OnPlayableItemsDeletedFromStory(); });
    connect(manager, &StoryManager::HighlightChanged, this, &StoryStrip::OnHighlightChanged);
    UpdateAllItems();
}

void StoryStrip::SetStoryStreamer(StoryStreamer* player)
{
    _storyStreamer = player;
    if (!player)
        return;
    SelectItem(player->GetCurrentPlayableItemIndex(), false);
    connect(player, &StoryStreamer::HighlightLoaded, this, &StoryStrip::OnStreamerHighlightLoaded);
    connect(player, &StoryStreamer::MusicSeekDone, this, &StoryStrip::MusicSeekDone);
}

void StoryStrip::SetHorizontalScrollBar(QScrollBar* scrollBar)
{
    _horizontalScrollBar = scrollBar;
}

QSize StoryStrip::sizeHint() const
{
    if (!_storyManager)
        return QWidget::sizeHint();
    return QSize(_contentWidth, KStripHeight);
}

void StoryStrip::RequestThumbnail(HighlightItem& item, HighlightItemImage& slot, const QString& path, float seconds)
{
    if (item.videoDuration > 0.0f)
        _thumbnailThread.LoadThumbnailAsync(path, double(seconds / item.videoDuration), item.highlightId,
                                            slot.thumbnailId);
}

void StoryStrip::UpdateAllItems()
{
    if (!_storyManager)
        return;
    _hoveredItemIndex = -1;
    ClearItems();
    const QVector<StoryHighlightInfo>& highlights = _storyManager->GetHighlights();
    if (highlights.isEmpty())
        return;

    int x = KTimeOrigin;
    for (const StoryHighlightInfo& info : highlights) {
        const KVTag& tag = info.highlight.GetTag();
        const QString path = info.highlight.GetFilepath();
        const int w = PitchForDuration(tag.end - tag.start);
        KVMoviHeader header;
        float videoDuration = 0.0f;
        if (VideoFilesManager::Instance()->GetMovieHeader(path, header))
            videoDuration = float(header.GetDuration()) / 1000.0f;
        // The thumbnail reader opens the video again when it needs it.
        LibraryVideoAccess::Release(path);

        auto* item = new HighlightItem;
        item->rect = QRect(x, KItemTop, w - KItemGap, KThumbnailSize);
        item->highlightType = qint16(tag.type);
        tag.UniqueId(item->highlightId);
        item->videoDuration = videoDuration;
        const int n = SlotCount(w - KItemGap);
        for (int k = 0; k < n; ++k) {
            item->images.append({_emptyThumbnail, QUuid::createUuid()});
            RequestThumbnail(*item, item->images.last(), path, float(3 * k) + tag.start);
        }
        _items.append(item);
        x += w;
    }

    if (_storyManager->IsOutroOn()) {
        const MovieInfo outro = _storyManager->GetOutroMovieInfo();
        if (outro.IsValid()) {
            const int wo = int((float)(outro.DurationSeconds() / 3.0) * 72 + 0.5);
            auto* item = new OutroItem;
            item->rect = QRect(x, KItemTop, wo - KItemGap, KThumbnailSize);
            item->image = QImage(":/story/storystrip/resources/story/ic_mystory_outro_ostrel_small.png")
                              .scaledToHeight(KThumbnailSize, Qt::SmoothTransformation);
            _items.append(item);
            x += wo;
        }
    }

    _addHighlightsBtnRect = QRect(x, KItemTop, KThumbnailSize, KThumbnailSize);
    _contentWidth = x + 96;
    updateGeometry();
}

void StoryStrip::UpdateAfterHighlightEdit(int p, EditHandle handle)
{
    if (!_storyManager)
        return;
    const int count = _storyManager->GetHighlightCount();
    if (count == 0)
        return;
    // The items must mirror the story; rebuild them when they do not.
    bool consistent = p >= 0 && p < count && _items.size() >= count && _items.size() <= count + 1;
    for (int i = 0; consistent && i < count; ++i)
        consistent = _items[i]->GetType() == BaseVideoItem::IT_Highlight;
    if (consistent && _items.size() == count + 1)
        consistent = _items[count]->GetType() == BaseVideoItem::IT_Outro;
    if (!consistent) {
        LOG_ASSERT(consistent);
        UpdateAllItems();
        update();
        return;
    }

    int x = p <= 0 ? KTimeOrigin : _items[p - 1]->rect.right() + 13;
    auto* edited = static_cast<HighlightItem*>(_items[p]);
    const int oldRight = edited->rect.right();
    const QVector<StoryHighlightInfo>& highlights = _storyManager->GetHighlights();
    const bool editedInUse = _editedTag.IsInUse();
    for (int i = p; i < count; ++i) {
        const KVTag& tag = (i == p && editedInUse) ? _editedTag : highlights[i].highlight.GetTag();
        const int w = PitchForDuration(tag.end - tag.start);
        _items[i]->rect = QRect(x, KItemTop, w - KItemGap, KThumbnailSize);
        x += w;
    }
    if (_items.size() == count + 1) {
        BaseVideoItem* outro = _items[count];
        outro->rect.moveLeft(x);
        x = outro->rect.right() + 13;
    }
    _addHighlightsBtnRect.moveLeft(x);
    _contentWidth = _addHighlightsBtnRect.right() + 25;
    updateGeometry();

    const KVTag& stored = highlights[p].highlight.GetTag();
    const QString path = highlights[p].highlight.GetFilepath();
    const float s = stored.start;
    const int n = SlotCount(edited->rect.width());
    if (handle == EH_None) {
        CancelLoadsForHighlight(*edited);
        edited->thumbnailOffset = 0;
        edited->prependedThumbnailCount = 0;
        edited->images.clear();
        for (int k = 0; k < n; ++k) {
            edited->images.append({_emptyThumbnail, QUuid::createUuid()});
            RequestThumbnail(*edited, edited->images.last(), path, s + float(3 * k));
        }
    } else if (handle == EH_Right) {
        CancelLoadsForHighlight(*edited);
        const int d = n - edited->images.size();
        for (int k = 0; k < d; ++k) {
            edited->images.append({_emptyThumbnail, QUuid::createUuid()});
            const int index = edited->images.size() - 1;
            RequestThumbnail(*edited, edited->images.last(), path, s + float(3 * index));
        }
        for (int k = 0; k < -d && !edited->images.isEmpty(); ++k)
            edited->images.removeLast();
    } else {
        const int growth = edited->rect.right() - oldRight;
        const int need = growth - edited->thumbnailOffset;
        int m = 0;
        if (need > 0) {
            m = (need + KThumbnailSize - 1) / KThumbnailSize;
            for (int k = 0; k < m; ++k) {
                edited->images.prepend({_emptyThumbnail, QUuid::createUuid()});
                edited->prependedThumbnailCount += 1;
                RequestThumbnail(*edited, edited->images.first(), path,
                                 s - float(3 * edited->prependedThumbnailCount));
            }
        }
        edited->thumbnailOffset += KThumbnailSize * m - growth;
        _leftEditScrollOffset += growth;
        if (_horizontalScrollBar)
            _horizontalScrollBar->setValue(_scrollValueAtEditStart + _leftEditScrollOffset);
    }
    update();
}

void StoryStrip::SelectItem(int index, bool seek)
{
    const int selectedIndex = index;
    LOG_ASSERT(selectedIndex >= KUndefinedItemIndex);
    if (index >= _items.size()) {
        LOG_WARNING(QString("Item with index %1 not found. Total items count is %2").arg(index).arg(_items.size()));
        return;
    }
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
        if (_selectedIndices.size() == 1 && _selectedIndices.first() == index)
            return;
        LOG_TRACE(QString("StoryStrip::SelectItem Clearing old selection and selecting item: %1").arg(index));
        _selectedIndices = {index};
    }
    if (seek && _clickItemIndex != KUndefinedItemIndex) {
        int target = _clickItemIndex;
        if (!_selectedIndices.isEmpty() && !_selectedIndices.contains(_clickItemIndex))
            target = *std::min_element(_selectedIndices.begin(), _selectedIndices.end());
        emit SeekToPlayableItem(target);
    }
    emit SelectionChanged(_selectedIndices);
    update();
}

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

void StoryStrip::MovePlayIndicator(int x, PlayPosChangeReason reason)
{
    if (x == _playIndicatorPos)
        return;
    const int low = qMin(_playIndicatorPos, x);
    const int high = qMax(_playIndicatorPos, x);
    update(QRect(QPoint(low - 11, 0), QPoint(high + 10, 130)));
    _playIndicatorPos = x;
    emit PlayIndicatorPositionChanged(x, reason);
}

void StoryStrip::SetPlayIndicatorPosition(int x, PlayPosChangeReason reason)
{
    MovePlayIndicator(x, reason);
}

void StoryStrip::SetPlayIndicatorPositionBounded(QMouseEvent* event, PlayPosChangeReason reason)
{
    if (!IsPlayerAlive())
        return;
    int x = event->pos().x();
    x = qMin(x, qRound(_storyStreamer->EndTime() * KPixelsPerSecond) + KTimeOrigin);
    x = qMax(x, KTimeOrigin);
    MovePlayIndicator(x, reason);
}

bool StoryStrip::IsInPlayIndicatorArea(const QMouseEvent* event) const
{
    return QRect(_playIndicatorPos - 6, 6, 12, 12).contains(event->pos());
}

void StoryStrip::OnTimerTick()
{
    if (!IsPlayerAlive() || !_storyStreamer->IsRunning() || _storyStreamer->SeekPending() || _isDraggingPlayIndicator)
        return;
    const double time = _storyStreamer->CurrentTime();
    if (time == -1.0)
        return;
    MovePlayIndicator(qRound(time * KPixelsPerSecond) + KTimeOrigin,
                      _storyStreamer->Paused() ? PPCR_PlayerPaused : PPCR_Playback);
}

void StoryStrip::OnSoundtrackAreaMousePress(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (_soundtrackText == ADD_SOUND_TRACK_TEXT)
            return;
        LOG_ACTION("Right mouse button pressed - story strip, Add Soundtrack area (soundtrack exists).");
        OstrelMorvelContextMenu menu(nullptr);
        QAction* remove = menu.QMenu::addAction(tr("Remove", "STR_FL_CR_009_04_20"));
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
    if (!IsPlayerAlive())
        return;
    _resumePlaybackAfterScrub = !_storyStreamer->Paused();
    if (_resumePlaybackAfterScrub)
        _storyStreamer->Pause();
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
    if (IsPlayerAlive())
        _storyStreamer->SetBackgroundMusic(path);
    repaint();
}

void StoryStrip::OnThumbnailLoaded(QUuid highlightId, QUuid thumbnailId, QImage image)
{
    for (BaseVideoItem* base : qAsConst(_items)) {
        if (base->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = static_cast<HighlightItem*>(base);
        if (item->highlightId != highlightId)
            continue;
        for (HighlightItemImage& slot : item->images) {
            if (slot.thumbnailId == thumbnailId) {
                slot.image = image;
                update(item->rect);
                return;
            }
        }
    }
}

void StoryStrip::CancelLoadsForHighlight(const HighlightItem& item)
{
    QSet<QUuid> ids;
    for (const HighlightItemImage& slot : item.images)
        ids.insert(slot.thumbnailId);
    _thumbnailThread.CancelLoadThumbnails(ids);
}

void StoryStrip::ClearItems()
{
    qDeleteAll(_items);
    _items.clear();
}

void StoryStrip::OnAnimationTimerTick()
{
    bool moved = false;
    for (BaseVideoItem* base : qAsConst(_items)) {
        if (base->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = static_cast<HighlightItem*>(base);
        if (!item->isAnimating)
            continue;
        item->animationProgress += 20.0f;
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
    emit HighlightDragged(_dragSourceIndex);
}

void StoryStrip::StopDragAnimation()
{
    _dragAnimationTimer.stop();
    bool moved = false;
    for (BaseVideoItem* base : qAsConst(_items)) {
        if (base->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = static_cast<HighlightItem*>(base);
        if (!item->isAnimating)
            continue;
        item->isAnimating = false;
        item->animationProgress = 100.0f;
        if (item->rect.left() != item->animationTargetX) {
            item->rect.moveLeft(item->animationTargetX);
            moved = true;
        }
    }
    if (moved)
        update();
}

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

void StoryStrip::OnHighlightChanged(int position, StoryHighlightInfo item)
{
    Q_UNUSED(item);
    const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
    LOG_TRACE(QString("StoryStrip::OnHighlightChanged hl position %1 (of %2)").arg(position).arg(count));
    LOG_ASSERT(position >= 0);
    LOG_ASSERT(position < _storyManager->GetHighlightCount());
    if (EndDragOnStoryChange(false))
        return;
    if (position < 0 || position >= count) {
        UpdateAllItems();
        update();
        return;
    }
    UpdateAfterHighlightEdit(position, _draggedEditHandle);
}

void StoryStrip::OnStoryStartedOver()
{
    LOG_TRACE("StoryStrip::OnStoryStartedOver");
    if (EndDragOnStoryChange(true))
        return;
    SelectItem(KUndefinedItemIndex, false);
}

void StoryStrip::OnStreamerHighlightLoaded(int index)
{
    // While highlights are dragged the selection names the dragged items.
    if (!_isMultiSelectionMode && !_isDraggingHighlights)
        SelectItem(index, false);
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
    DrawTimeline(painter, exposed);
    const QColor fill(0x55, 0x55, 0x55);
    for (int index : qAsConst(_selectedIndices)) {
        if (index >= 0 && index < _items.size()) {
            const QRect r = _items[index]->rect;
            painter.fillRect(QRect(QPoint(r.left(), r.top() - 12), r.bottomRight()), fill);
        }
    }
    if (_hoveredItemIndex >= 0 && _hoveredItemIndex < _items.size()) {
        const QRect r = _items[_hoveredItemIndex]->rect;
        painter.fillRect(QRect(QPoint(r.left(), r.top() - 12), r.bottomRight()), fill);
    }
    DrawPlayableItems(painter, exposed);
    DrawAddSoundtrackBtn(exposed, painter);
    DrawAddHighlightsBtn(exposed, painter);
    DrawPlayerPositionPointer(painter);
}

void StoryStrip::DrawTimeline(QPainter& painter, const QRect& exposed)
{
    painter.setFont(_timelineFont);
    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    const int first = qMax(0, (exposed.left() - KTimeOrigin) / 24);
    const int last = exposed.right() / 24;
    const QFontMetrics metrics(_timelineFont);
    for (int s = first; s <= last; ++s) {
        const int x = KTimeOrigin + 24 * s;
        if (s % 5 != 0) {
            painter.drawLine(x, 26, x, 30);
        } else {
            const QString label = QString::number(double(s), 'f', 1) + "s";
            const int tw = metrics.horizontalAdvance(label);
            painter.drawText(QRect(x - tw / 2, 0, tw, 34), Qt::AlignHCenter | Qt::AlignBottom, label);
        }
    }
}

void StoryStrip::DrawPlayableItems(QPainter& painter, const QRect& exposed)
{
    for (int index = 0; index < _items.size(); ++index) {
        BaseVideoItem* base = _items[index];
        if (base->GetType() == BaseVideoItem::IT_Outro) {
            if (!base->rect.intersects(exposed))
                continue;
            const auto* outro = static_cast<OutroItem*>(base);
            const QRect& r = outro->rect;
            int count = (r.width() + 71) / 72;
            if (count % 2 == 0)
                count += 1;
            const int overflow = count * 72 - r.width();
            for (int tileX = r.left() - overflow / 2;; tileX += 72) {
                const QRect tile(tileX, r.top(), 72, 72);
                if (!tile.intersects(r))
                    break;
                DrawClippedTile(painter, outro->image, tile, r);
            }
            painter.setPen(StrokePen(QColor(0xA1, 0xA1, 0xA1), 2, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(1, 1, -1, -1));
            continue;
        }
        const auto* item = static_cast<HighlightItem*>(base);
        if (!item->rect.adjusted(-6, 0, 6, 0).intersects(exposed))
            continue;
        bool selected = _selectedIndices.contains(index);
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
    const QRect& r = item.rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right();
    for (int k = 0; k < item.images.size(); ++k) {
        const QRect tile(x1 - item.thumbnailOffset + 72 * k, y1, 72, 72);
        if (tile.intersects(r))
            DrawClippedTile(painter, item.images[k].image, tile, r);
    }
    const QColor c = KVTag::GetHighlightColour(HighlightType(quint16(item.highlightType)), selected);
    painter.setPen(StrokePen(c, 2, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    if (!selected)
        return;
    painter.save();
    painter.setPen(StrokePen(c, 2, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(c);
    painter.drawEllipse(QRect(x1 - 5, y1 + 30, 12, 12));
    painter.drawEllipse(QRect(x2 - 6, y1 + 30, 12, 12));
    painter.setBrush(Qt::white);
    if (edited) {
        const QPoint left[3] = {QPoint(x1 + 3, y1 + 31), QPoint(x1 + 3, y1 + 41), QPoint(x1 - 5, y1 + 36)};
        const QPoint right[3] = {QPoint(x2 - 2, y1 + 31), QPoint(x2 - 2, y1 + 41), QPoint(x2 + 6, y1 + 36)};
        painter.drawPolygon(left, 3, Qt::OddEvenFill);
        painter.drawPolygon(right, 3, Qt::OddEvenFill);
    } else {
        painter.drawEllipse(QRect(x1 - 2, y1 + 33, 6, 6));
        painter.drawEllipse(QRect(x2 - 3, y1 + 33, 6, 6));
    }
    painter.restore();
}

void StoryStrip::DrawAddSoundtrackBtn(const QRect& exposed, QPainter& painter)
{
    const int l = exposed.left();
    if (_isMouseOverSoundtrackArea)
        painter.fillRect(QRect(QPoint(l, 126), QPoint(exposed.right(), 165)), QColor(0x55, 0x55, 0x55));
    if (!_soundtrackIcon.isNull())
        painter.drawImage(QPoint(l + (40 - _soundtrackIcon.width()) / 2, 126 + (40 - _soundtrackIcon.height()) / 2),
                          _soundtrackIcon);
    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    painter.setFont(_soundtrackFont);
    const int tw = QFontMetrics(_soundtrackFont).horizontalAdvance(_soundtrackText);
    painter.drawText(QRect(l + 40, 126, tw + 24, 40), Qt::AlignCenter, _soundtrackText);
    painter.setPen(StrokePen(QColor(0x66, 0x66, 0x66), 1, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(l, 126, exposed.right() + 1, 126);
    painter.drawLine(l, 166, exposed.right() + 1, 166);
}

void StoryStrip::DrawAddHighlightsBtn(const QRect& exposed, QPainter& painter)
{
    if (!exposed.intersects(_addHighlightsBtnRect))
        return;
    const QRect& b = _addHighlightsBtnRect;
    const QColor grey(0xCC, 0xCC, 0xCC);
    painter.setPen(StrokePen(grey, 0.5, Qt::SquareCap, Qt::BevelJoin, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(b.left() + 0.5, b.top() + 0.5, b.width() - 1, b.height() - 1));
    painter.setPen(StrokePen(grey, 2, Qt::RoundCap, Qt::BevelJoin));
    const int cx = (b.left() + b.right()) / 2;
    const int cy = (b.top() + b.bottom()) / 2;
    painter.drawLine(cx - 8, cy, cx + 8, cy);
    painter.drawLine(cx, cy - 8, cx, cy + 8);
}

void StoryStrip::DrawPlayerPositionPointer(QPainter& painter)
{
    const int x = _playIndicatorPos;
    const QColor grey(0xCC, 0xCC, 0xCC);
    painter.setPen(StrokePen(grey, 0.5, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(grey);
    painter.drawLine(x, 12, x, 126);
    painter.setPen(QPen(Qt::transparent));
    painter.drawEllipse(QRect(x - 6, 6, 12, 12));
}

void StoryStrip::DrawButtons(QPainter& painter, const QRect& exposed)
{
    DrawAddSoundtrackBtn(exposed, painter);
    DrawAddHighlightsBtn(exposed, painter);
}

// Mouse ------------------------------------------------------------------------------------

bool StoryStrip::IsInAddSoundtrackArea(const QPoint& pos) const
{
    return pos.y() >= 127 && pos.y() <= 165;
}

bool StoryStrip::IsInTimelineArea(const QPoint& pos) const
{
    return pos.y() >= 1 && pos.y() <= 41;
}

bool StoryStrip::IsInAddHighlightsBtnArea(const QPoint& pos) const
{
    return _addHighlightsBtnRect.contains(pos);
}

int StoryStrip::ItemIndexFromPoint(int x, int y) const
{
    if (y < 55 || y > 125)
        return -1;
    for (int i = 0; i < _items.size(); ++i)
        if (_items[i]->rect.contains(x, y))
            return i;
    return -1;
}

void StoryStrip::EditHandleAndIndexFromPoint(int x, int y, EditHandle* handle, int* index)
{
    *handle = EH_None;
    *index = -1;
    for (int itemIndex : qAsConst(_selectedIndices)) {
        LOG_ASSERT(itemIndex >= 0);
        LOG_ASSERT(itemIndex < _items.size());
        if (itemIndex < 0 || itemIndex >= _items.size())
            continue;
        const BaseVideoItem* item = _items[itemIndex];
        if (item->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        const int left = item->rect.left(), right = item->rect.right();
        const int dy = item->rect.top() + 36 - y;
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

void StoryStrip::WriteTrim(int index, const LibraryHighlight& highlight, const KVTag& tag)
{
    // The item keeps its trimmed length meanwhile; the stored record comes back through the
    // story once it is written.
    ++_trimWritesPending;
    const QString path = highlight.GetFilepath();
    QUuid highlightId;
    highlight.GetTag().UniqueId(highlightId);
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, index, highlightId] {
        watcher->deleteLater();
        --_trimWritesPending;
        const bool written = watcher->result();
        // A trim that was not made: show the record as it is stored, unless the item has
        // moved or is being trimmed again.
        if (!written && _draggedEditHandle == EH_None && _storyManager && index < _storyManager->GetHighlightCount()) {
            QUuid id;
            _storyManager->GetHighlightAt(index).highlight.GetTag().UniqueId(id);
            if (id == highlightId) {
                _editedTag = KVTag(false);
                UpdateAfterHighlightEdit(index, EH_None);
            }
        }
        emit TrimWriteEnded(written);
    });
    watcher->setFuture(QtConcurrent::run(&_trimWriter, [path, tag] {
        return VideoFilesManager::Instance()->UpdateHighlight(path, tag);
    }));
}

float StoryStrip::EdgeLimit(const HighlightItem& item, const QString& path) const
{
    if (item.videoDuration > 0.0f)
        return item.videoDuration;
    // The movie header could not be read: fall back to what the container says.
    MovieInfo info;
    if (info.Load(path, false) && info.DurationSeconds() > 0.0)
        return float(info.DurationSeconds());
    return 0.0f;
}

static QString PressStateLine(const char* handler, int button, int clickObject, int handle, bool editing,
                              bool scrubbing, bool overItem)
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
    _mousePressGlobalPos = event->globalPos();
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
        _editEdgeLimit = 0.0f;
        if (_editItemIndex >= 0 && _editItemIndex < highlightCount) {
            const StoryHighlightInfo& info = _storyManager->GetHighlightAt(_editItemIndex);
            const KVTag& tag = info.highlight.GetTag();
            _editEdgeTimeAtPress = _draggedEditHandle == EH_Left ? tag.start : tag.end;
            _editEdgeLimit = EdgeLimit(*static_cast<HighlightItem*>(_items[_editItemIndex]),
                                       info.highlight.GetFilepath());
        }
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
    const bool command = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    _isMultiSelectionMode = command || shift;
    if (_isMultiSelectionMode && IsPlayerAlive() && _storyStreamer->IsRunning() && !_storyStreamer->Paused())
        _storyStreamer->Pause();
    const bool pausedPlayer = IsPlayerAlive() && _storyStreamer->IsRunning() && _storyStreamer->Paused();
    if (!_isMousePressedOverItem && !pausedPlayer)
        return;
    if (command) {
        if (!_isMousePressedOverItem || _selectedIndices.contains(_clickItemIndex)) {
            _isSelectionPending = true;
        } else {
            SelectItem(_clickItemIndex, true);
            emit UpdateSideStackMenuFocus();
        }
    } else if (shift) {
        if (!_isMousePressedOverItem || _selectRangePivotIndex == KUndefinedItemIndex) {
            _isSelectionPending = true;
        } else {
            emit SeekToPlayableItem(_clickItemIndex);
            AddRangeToSelectionList(_clickItemIndex);
            emit UpdateSideStackMenuFocus();
        }
    } else {
        _isSelectionPending = true;
    }
}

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
        if (distance < QApplication::startDragDistance())
            return;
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

void StoryStrip::DragHighlightHandle(int dx)
{
    const int count = _storyManager ? _storyManager->GetHighlightCount() : 0;
    LOG_ASSERT(_editItemIndex >= 0);
    LOG_ASSERT(_editItemIndex < _storyManager->GetHighlightCount());
    LOG_ASSERT(_editItemIndex < _items.size());
    if (_editItemIndex < 0 || _editItemIndex >= count || _editItemIndex >= _items.size())
        return;
    // Without a known length of the video the handles do not trim.
    if (dx == 0 || _editEdgeLimit <= 0.0f)
        return;
    float t = float(dx) / 24.0f + _editEdgeTimeAtPress;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > _editEdgeLimit)
        t = _editEdgeLimit;
    const KVTag& stored = _storyManager->GetHighlightAt(_editItemIndex).highlight.GetTag();
    KVTag tag = stored;
    if (_draggedEditHandle == EH_Right)
        tag.end = (t - stored.start < 1.0f) ? stored.start + 1.0f : t;
    else
        tag.start = (stored.end - t < 1.0f) ? stored.end - 1.0f : t;
    _editedTag = tag;
    _isHighlightEditingStarted = true;
    UpdateAfterHighlightEdit(_editItemIndex, _draggedEditHandle);
}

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
            SelectItem(_clickItemIndex, true);
            if (_isMousePressedOverItem)
                emit UpdateSideStackMenuFocus();
        }
        if (_isDraggingPlayIndicator) {
            LOG_ACTION("Left mouse button released - moving play position indicator finished.");
            // The player may be gone since the scrub began: then there is nothing to seek.
            if (IsPlayerAlive()) {
                double t = (pos.x() - KTimeOrigin) / KPixelsPerSecond;
                t = qMin(t, _storyStreamer->EndTime());
                t = qMax(t, _storyStreamer->StartTime());
                _storyStreamer->Seek(t);
                emit UpdateSideStackMenuFocus();
                if (_resumePlaybackAfterScrub && IsPlayerAlive())
                    _storyStreamer->Pause();
            }
        }
    }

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
            _isDraggingPlayIndicator = false;
            emit ScrubbingFinished();
        }
    }
    _mouseClickObject = MCO_None;
    UpdateMouseCursor(event);
}

void StoryStrip::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    _hoveredItemIndex = -1;
    _isMouseOverSoundtrackArea = false;
    update();
}

void StoryStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_playPositionTimer.isActive())
        _playPositionTimer.start();
}

void StoryStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (_playPositionTimer.isActive())
        _playPositionTimer.stop();
}

// Reordering by drag and drop -------------------------------------------------------------

bool StoryStrip::IsMovableItemSetSelected() const
{
    for (int index : _selectedIndices)
        if (index >= 0 && index < _items.size() && _items[index]->IsMovable())
            return true;
    return false;
}

QList<int> StoryStrip::GetSelectedMovableItemIndices() const
{
    QList<int> indices;
    for (int index : _selectedIndices)
        if (index >= 0 && index < _items.size() && _items[index]->IsMovable())
            indices.append(index);
    return indices;
}

void StoryStrip::DeleteAllMovableItems()
{
    QList<int> kept;
    for (int index : qAsConst(_selectedIndices))
        if (index < 0 || index >= _items.size() || !_items[index]->IsMovable())
            kept.append(index);
    _selectedIndices = kept;
}

Qt::DropAction StoryStrip::ExecDrag(QDrag* drag)
{
    return drag->exec(Qt::MoveAction, Qt::MoveAction);
}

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
    mimeData->setData(KHighlightMimeType, QByteArray());
    drag->setMimeData(mimeData);
    drag->setDragCursor(QPixmap(":/resources/mouse-cursors/close_hand.png"), Qt::MoveAction);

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
        left = rect.right() + KItemGap + 1;
    }

    if (IsPlayerAlive() && _storyStreamer->IsRunning() && !_storyStreamer->Paused())
        _storyStreamer->Pause();

    _dragAnimationTimer.start();
    _dragEndedByStoryChange = false;
    _clearSelectionAfterDrag = false;
    _isDragRunning = true;
    const Qt::DropAction action = ExecDrag(drag);
    _isDragRunning = false;
    LOG_TRACE(QString("Highlight drag operation finished with drop action:%1").arg(int(action)));

    const bool performed = !_dragEndedByStoryChange && action == Qt::MoveAction && _dragTargetIndex != -1
        && !(_dragTargetIndex == _dragSourceIndex && indices.size() < 2);
    if (!performed) {
        LOG_TRACE("Highlight(s) move not performed.");
        _selectedIndices = selectionBefore;
        if (_clearSelectionAfterDrag)
            _selectedIndices.clear();
        UpdateAllItems();
        if (_clearSelectionAfterDrag)
            emit SelectionChanged(_selectedIndices);
    } else {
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
        std::sort(moved.begin(), moved.end(), std::greater<int>());
        const int low = qMin(moved.last(), slot);
        const int high = qMax(slot, moved.first());
        DeleteAllMovableItems();
        QList<BaseVideoItem*> dragged;
        for (int index : qAsConst(moved))
            dragged.prepend(_items.takeAt(index));
        int x0 = slot == 0 ? KTimeOrigin : _remainingItemRects[slot - 1].right() + KItemGap + 1;
        for (int k = 0; k < dragged.size(); ++k) {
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
    event->accept();
    UpdateMouseCursor(nullptr);
}

void StoryStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void StoryStrip::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(KHighlightMimeType) && !_dragEndedByStoryChange)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace Varnesk
