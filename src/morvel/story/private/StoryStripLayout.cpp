// The story strip's layout: its items built from the story, laid out again after a trim
// step or a change of a record, and their thumbnails asked for and received.
#include "StoryStrip.h"

#include "Logger.h"
#include "MovieInfo.h"
#include "MovieLengthReader.h"
#include "StoryManager.h"
#include "StoryStripGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScrollBar>

namespace Varnesk {

using namespace StoryStripGeometry;

// The item's own width without the gap: 3 s give 72 - 12 = 60 px and 5 s give 120 - 12 = 108 px.
int StoryStrip::GetItemWidthForDuration(double seconds)
{
    return int((float)(seconds / 3.0) * 72 + 0.5) - KItemGap;
}

// The height is fixed and the width comes from the last layout, so code that changes _contentWidth
// has to call updateGeometry for the new hint to be read.
QSize StoryStrip::sizeHint() const
{
    if (!_storyManager)
        return QWidget::sizeHint();
    return QSize(_contentWidth, KStripHeight);
}

// Tries the library's value, then a header length already read, and otherwise requests one and
// returns 0 for "not known yet". The container's length is left out here; only EdgeLimit falls
// back to it.
float StoryStrip::KnownVideoDuration(const LibraryHighlight& highlight)
{
    // The library read the length from the movie header when it took the video in.
    const float known = highlight.GetMediaFile().GetDuration();
    if (known > 0.0f)
        return known;
    // Otherwise the header is read beside the window; the thumbnails follow its arrival.
    const QString path = highlight.GetFilepath();
    MovieLengthReader::Lengths lengths;
    if (_movieLengths->Known(path, &lengths) && lengths.headerSeconds > 0.0f)
        return lengths.headerSeconds;
    _movieLengths->Request(path);
    return 0.0f;
}

// The loader takes the position as a fraction of the video: 30 s into a 120 s video is 0.25. While
// the length is unknown nothing is requested, which also avoids a division by zero;
// OnMovieLengthsRead catches up later. The two ids let OnThumbnailLoaded find the slot again.
void StoryStrip::RequestThumbnail(HighlightItem& item, HighlightItemImage& slot, const QString& path, float seconds)
{
    if (item.videoDuration > 0.0f)
        _thumbnailThread.LoadThumbnailAsync(path, double(seconds / item.videoDuration), item.highlightId,
                                            slot.thumbnailId);
}

// Builds the row anew from the story. Pointers to the old items are invalid afterwards, and the
// hovered index is dropped because it refers to them. With an empty story it stops after clearing,
// so the button's rectangle and the content width keep their last values.
void StoryStrip::UpdateAllItems()
{
    if (!_storyManager)
        return;
    _hoveredItemIndex = -1;
    ClearItems();
    const QVector<StoryHighlightInfo>& highlights = _storyManager->GetHighlights();
    if (highlights.isEmpty())
        return;

    // The running x is the left edge of the next item. Highlights of 3 s and 5 s start at 40 and
    // 112 and leave x at 232, where the add button goes.
    int x = KTimeOrigin;
    for (const StoryHighlightInfo& info : highlights) {
        HighlightItem* item = MakeItem(info, x);
        _items.append(item);
        x += item->rect.width() + KItemGap;
    }

    _addHighlightsBtnRect = QRect(x, KItemTop, KThumbnailSize, KThumbnailSize);
    // The 96 px hold the 72 px button and 24 px of space behind it.
    _contentWidth = x + 96 + (_storyManager->GetUnloadedItemCount() > 0 ? 424 : 0);
    // Comes after the button has been placed, because the outro takes over the button's position
    // and pushes it further right.
    AppendOutroItem();
    updateGeometry();
}

// Creates an item that the caller must put into _items, whose entries ClearItems deletes. An
// offline item has a fixed width of 204 px and gets neither thumbnails nor a video length.
StoryStrip::HighlightItem* StoryStrip::MakeItem(const StoryHighlightInfo& info, int x)
{
    auto* item = new HighlightItem;
    if (info.offline) {
        item->rect = QRect(x, KItemTop, KOfflineItemPitch - KItemGap, KThumbnailSize);
        item->highlightId = info.HighlightId();
        item->offline = true;
        const QFileInfo file(info.MoviePath());
        item->offlineName = file.fileName();
        item->offlineFolder = QDir::toNativeSeparators(file.path());
        return item;
    }
    const KVTagHead& tag = info.highlight.GetHead();
    const QString path = info.highlight.GetFilepath();
    const int w = PitchForDuration(tag.end - tag.start);
    item->rect = QRect(x, KItemTop, w - KItemGap, KThumbnailSize);
    item->highlightType = qint16(tag.type);
    tag.UniqueId(item->highlightId);
    item->videoDuration = KnownVideoDuration(info.highlight);
    // One slot for each 3 s, the last one possibly cut by the item's edge. A 5 s highlight is 108
    // px wide and gets two slots, at its start and 3 s later.
    const int n = SlotCount(w - KItemGap);
    for (int k = 0; k < n; ++k) {
        item->images.append({_emptyThumbnail, QUuid::createUuid()});
        RequestThumbnail(*item, item->images.last(), path, float(3 * k) + tag.start);
    }
    return item;
}

// Closes up the row from the given index on, keeping widths and thumbnails as they are. The story
// manager must be set and _items must hold at least one item for each highlight, in story order.
void StoryStrip::LayOutFrom(int first)
{
    const int count = _storyManager->GetHighlightCount();
    // QRect::right() is the last column inside the item, hence the extra 1 before the gap.
    int x = first <= 0 ? KTimeOrigin : _items[first - 1]->rect.right() + 1 + KItemGap;
    for (int i = qMax(first, 0); i < count; ++i) {
        _items[i]->rect.moveLeft(x);
        x += _items[i]->rect.width() + KItemGap;
    }
    _addHighlightsBtnRect = QRect(x, KItemTop, KThumbnailSize, KThumbnailSize);
    _contentWidth = x + 96 + (_storyManager->GetUnloadedItemCount() > 0 ? 424 : 0);
    // One item more than there are highlights means that the row ends with the outro, which pushes
    // the button on by its own pitch.
    if (_items.size() == count + 1) {
        BaseVideoItem* outro = _items[count];
        outro->rect.moveLeft(x);
        const int pitch = outro->rect.width() + KItemGap;
        _addHighlightsBtnRect.moveLeft(x + pitch);
        _contentWidth = x + pitch + 96;
    }
    updateGeometry();
}

// Returns whether an outro was added. The button must already stand right behind the last
// highlight, since its left edge becomes the outro's; it then moves on by the outro's pitch. A 4 s
// outro has a pitch of 96 px and an item 84 px wide. Announcing the new size is left to the
// caller.
bool StoryStrip::AppendOutroItem()
{
    if (!_storyManager->IsOutroOn())
        return false;
    // Until the outro's length is known the strip ends with the last item; the model tells
    // when it is.
    const MovieInfo outro = _storyManager->GetOutroMovieInfo();
    if (!outro.IsValid())
        return false;
    const int x = _addHighlightsBtnRect.left();
    const int wo = int((float)(outro.DurationSeconds() / 3.0) * 72 + 0.5);
    auto* item = new OutroItem;
    item->rect = QRect(x, KItemTop, wo - KItemGap, KThumbnailSize);
    item->image = QImage(":/story/storystrip/resources/story/ic_mystory_outro_ostrel_small.png")
                      .scaledToHeight(KThumbnailSize, Qt::SmoothTransformation);
    _items.append(item);
    _addHighlightsBtnRect.moveLeft(x + wo);
    _contentWidth = x + wo + 96;
    return true;
}

void StoryStrip::OnOutroMovieInfoLoaded()
{
    // A drag lays the strip out from the model when it ends.
    if (!_storyManager || _isDragRunning || _items.isEmpty() || _items.last()->GetType() == BaseVideoItem::IT_Outro)
        return;
    if (!AppendOutroItem())
        return;
    updateGeometry();
    update();
}

// Several highlights can come from one video, so the stored starts are gathered by highlight id
// first and then matched with the items. Items that already have a length are passed over, as
// their thumbnails were requested when their slots were made.
void StoryStrip::OnMovieLengthsRead(const QString& path)
{
    MovieLengthReader::Lengths lengths;
    if (!_storyManager || !_movieLengths->Known(path, &lengths) || lengths.headerSeconds <= 0.0f)
        return;
    // The items of this video that waited for its length: their slots are asked for now, at
    // the times the layout gave them (prepended slots lie before the stored start).
    QHash<QUuid, float> starts;
    for (const StoryHighlightInfo& info : _storyManager->GetHighlights()) {
        if (info.highlight.GetFilepath() != path)
            continue;
        QUuid id;
        info.highlight.GetHead().UniqueId(id);
        starts.insert(id, info.highlight.GetHead().start);
    }
    for (BaseVideoItem* base : qAsConst(_items)) {
        if (base->GetType() != BaseVideoItem::IT_Highlight)
            continue;
        auto* item = static_cast<HighlightItem*>(base);
        const auto start = starts.constFind(item->highlightId);
        if (start == starts.constEnd() || item->videoDuration > 0.0f)
            continue;
        item->videoDuration = lengths.headerSeconds;
        // Slot times count from the first slot that was not prepended. With two prepended slots,
        // slot 0 lies 6 s before the stored start and slot 2 exactly on it.
        for (int k = 0; k < item->images.size(); ++k)
            if (item->images[k].image.isNull())
                RequestThumbnail(*item, item->images[k], path,
                                 start.value() + float(3 * (k - item->prependedThumbnailCount)));
    }
}

// Lays out item p and those after it, then adapts the thumbnails of p. While _editedTag is in use,
// p takes its length from there, otherwise from the story. The handle picks the thumbnail work:
// EH_None starts afresh, EH_Right adds or drops slots at the end, and the left handle adds them in
// front.
void StoryStrip::UpdateAfterHighlightEdit(int p, EditHandle handle)
{
    if (!_storyManager)
        return;
    const int count = _storyManager->GetHighlightCount();
    if (count == 0)
        return;
    // The items must mirror the story; rebuild them when they do not.
    bool consistent = p >= 0 && p < count && _items.size() >= count && _items.size() <= count + 1;
    // The casts and indices below rely on this order: one highlight item for each story entry,
    // then at most one outro.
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
    // Kept before the rectangles change, because the left handle's branch needs to know how far
    // the right edge moved.
    const int oldRight = edited->rect.right();
    const QVector<StoryHighlightInfo>& highlights = _storyManager->GetHighlights();
    const bool editedInUse = _editedTag.IsInUse();
    for (int i = p; i < count; ++i) {
        const KVTagHead& stored = highlights[i].highlight.GetHead();
        const float length = (i == p && editedInUse) ? _editedTag.end - _editedTag.start : stored.end - stored.start;
        const int w = highlights[i].offline ? KOfflineItemPitch : PitchForDuration(length);
        _items[i]->rect = QRect(x, KItemTop, w - KItemGap, KThumbnailSize);
        x += w;
    }
    if (_items.size() == count + 1) {
        BaseVideoItem* outro = _items[count];
        outro->rect.moveLeft(x);
        x = outro->rect.right() + 13;
    }
    _addHighlightsBtnRect.moveLeft(x);
    // The same width as x + 96 in UpdateAllItems: the button's last column is x + 71, and 25 more
    // make 96.
    _contentWidth = _addHighlightsBtnRect.right() + 25;
    updateGeometry();

    const KVTagHead& stored = highlights[p].highlight.GetHead();
    const QString path = highlights[p].highlight.GetFilepath();
    const float s = stored.start;
    const int n = SlotCount(edited->rect.width());
    if (handle == EH_None) {
        // Old requests are cancelled before the slots go, while their ids can still be read from
        // the item.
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
        // The start stays put under the right handle, so existing slots keep their times. Growing
        // from 5 s to 7 s widens the item from 108 to 156 px, which needs three slots instead of
        // two; the new one shows the start plus 6 s.
        const int d = n - edited->images.size();
        for (int k = 0; k < d; ++k) {
            edited->images.append({_emptyThumbnail, QUuid::createUuid()});
            const int index = edited->images.size() - 1;
            RequestThumbnail(*edited, edited->images.last(), path, s + float(3 * index));
        }
        for (int k = 0; k < -d && !edited->images.isEmpty(); ++k)
            edited->images.removeLast();
    } else {
        // The layout keeps the left edge fixed, so a longer item grows to the right.
        // thumbnailOffset is the part of the slots hidden before the left edge, and new slots are
        // needed only when the growth exceeds it. Growing by 24 px from offset 0 prepends one
        // slot, 3 s before the stored start, and leaves 72 - 24 = 48 px hidden; the next 24 px use
        // up part of that.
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
        // Scrolling by the growth keeps the right edge still on screen, so the left edge seems to
        // follow the mouse. The value is set from the sum and not from the bar's current value,
        // which the bar limits to its range.
        _leftEditScrollOffset += growth;
        if (_horizontalScrollBar)
            _horizontalScrollBar->setValue(_scrollValueAtEditStart + _leftEditScrollOffset);
    }
    update();
}

// An image whose slot has been removed or replaced meanwhile matches no id and is dropped.
// Otherwise only the rectangle of the item concerned is repainted.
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

// _items owns its entries. Pending thumbnail loads are not cancelled here; new slots get new ids,
// so late images find no place.
void StoryStrip::ClearItems()
{
    qDeleteAll(_items);
    _items.clear();
}

} // namespace Varnesk
