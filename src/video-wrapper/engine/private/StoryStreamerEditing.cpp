/*
 * Edits the story's element list and brings what is derived from it back in line: start offsets,
 * sensor statistics, file readers and the loaded element. _itemsCamDataStats runs parallel to the
 * front of _playableItems, with one entry per highlight; the outro stands last and has none, so an
 * index below its count is a highlight's index in both lists. List edits therefore change both
 * together, then refresh the offsets, and where they seek, they do so last, because the seek goes
 * by the new indexes. The loaded element is known by _currentPlayingIndex, or by _pendingLoad
 * while it waits for its file.
 */
#include "StoryStreamer.h"

#include "Logger.h"
#include "MovieReader.h"
#include "StoryHighlight.h"
#include "StoryPlayableElem.h"
#include "private/MovieStreamerPrivate.h"

#include <QThread>

#include <algorithm>

// The story player's editing: elements added, deleted, moved, changed and muted in place.

namespace Varnesk {

// Starts the element at its own start time, which is a position within its movie and not a story
// time.
void StoryStreamer::SeekToPlayableItem(int itemIndex)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(itemIndex < _playableItems.size());
    if (!IsValidIndex(itemIndex))
        return;
    const StoryPlayableElem* elem = _playableItems[itemIndex];
    SeekToPlayableItem(itemIndex, elem->GetStartTimeSeconds());
}

// Null entries are dropped, and if nothing is left the player is not touched. The highlights
// belong to the player from here on: DeleteStoryPlayableElems deletes them.
void StoryStreamer::AddStoryHighlights(QVector<StoryHighlight*> highlights)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    highlights.removeAll(nullptr);
    if (highlights.isEmpty())
        return;
    // The story time and the loaded element are noted before the list changes, since both are
    // looked up through the old order. A negative time means that no picture has been shown yet.
    const double t = CurrentTime();
    const StoryPlayableElem* loaded = IsValidIndex(_currentPlayingIndex) ? _playableItems[_currentPlayingIndex] : nullptr;

    // The new highlights come after the old ones and before the outro.
    int place = _playableItems.count();
    if (IsOutro(place - 1))
        --place;
    // The place moves on with each insertion, which keeps the given order: X and Y added to [A,
    // outro] start at 1 and give [A, X, Y, outro]. Appending the statistics matches this, as the
    // outro has no entry there.
    for (StoryHighlight* highlight : qAsConst(highlights)) {
        _playableItems.insert(place++, highlight);
        EnsureReader(highlight->GetMoviePath());
        _itemsCamDataStats.append(HighlightStats(highlight));
    }
    UpdateHlStartOffsets();
    UpdateCamStats();

    LOG_ASSERT(NULL != _movieStreamerPvt || NULL != _pendingLoad.elem);
    if (t >= 0) {
        // The same story time again, now in the new order.
        DeleteCurrentItemStreamer();
        Seek(t);
        return;
    }
    // No picture shown yet: the loaded element stays loaded, at its new place.
    const int newIndex = loaded ? _playableItems.indexOf(const_cast<StoryPlayableElem*>(loaded)) : -1;
    // Only a loaded outro changes its index here, because everything is inserted behind the
    // highlights. A loaded highlight keeps both its index and its streamer.
    if (loaded && newIndex != _currentPlayingIndex) {
        DeleteCurrentItemStreamer();
        SeekToPlayableItem(newIndex, loaded->GetStartTimeSeconds());
    }
}

// Each number is the element's place in the finished list, so the places must ascend: (1, X) and
// (3, Y) put into [A, B, outro] give [A, X, B, outro] and then [A, X, B, Y, outro]. Unlike
// AddStoryHighlights this does not seek; the loaded element keeps playing.
void StoryStreamer::InsertStoryHighlights(const QVector<QPair<int, StoryHighlight*>>& highlights)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    const StoryPlayableElem* loaded = IsValidIndex(_currentPlayingIndex) ? _playableItems[_currentPlayingIndex] : nullptr;
    int lastPlace = -1;
    bool inserted = false;
    for (const QPair<int, StoryHighlight*>& entry : highlights) {
        StoryHighlight* highlight = entry.second;
        if (!highlight)
            continue;
        LOG_ASSERT(entry.first > lastPlace);
        // Highlights only: the outro stays last.
        int end = _playableItems.count();
        if (IsOutro(end - 1))
            --end;
        // A place behind the last highlight is pulled back: 9 in [A, B, outro] becomes 2, just
        // before the outro. The end is worked out anew for each entry, as the list grows.
        const int place = qBound(0, entry.first, end);
        lastPlace = place;
        _playableItems.insert(place, highlight);
        // Filled in when its file is open (at once when it is open already).
        _itemsCamDataStats.insert(qMin(place, _itemsCamDataStats.count()), HighlightStats(highlight));
        EnsureReader(highlight->GetMoviePath());
        inserted = true;
    }
    if (!inserted)
        return;
    UpdateHlStartOffsets();
    UpdateCamStats();
    if (!loaded)
        return;
    // The loaded element goes on from where it is; the story's time moved with it, and a
    // soundtrack under it follows.
    _currentPlayingIndex = _playableItems.indexOf(const_cast<StoryPlayableElem*>(loaded));
    LOG_ASSERT(_currentPlayingIndex >= 0);
    if (_movieStreamerPvt)
        AdjustAudioVolume();
    // An inserted highlight may now follow the current element, so the next one is prepared again.
    PrepareNext(_currentPlayingIndex);
}

// Positions must come in descending order, so that a removal does not shift those still to be
// handled: 4 and then 2 both mean the old list. The elements are deleted here, and pointers to
// them end with the call.
void StoryStreamer::DeleteStoryPlayableElems(const QVector<int>& positions)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (positions.isEmpty())
        return;
    bool statsChanged = false;
    bool currentDeleted = false;
    int lastDeletedPosition = positions.first();
    int newCurrentPosition = -1;
    for (int position : positions) {
        LOG_ASSERT(lastDeletedPosition >= position);
        lastDeletedPosition = position;
        LOG_ASSERT(_playableItems.size() > position);
        if (!IsValidIndex(position))
            continue;
        // After the loop this is the lowest deleted position, where the first element behind it
        // has moved up.
        newCurrentPosition = position;
        StoryPlayableElem* elem = _playableItems[position];
        // Copied now, because the path is still needed after the element is deleted.
        const QString path = elem->GetMoviePath();
        if (elem->GetType() == StoryPlayableElem::PETHighlight && position < _itemsCamDataStats.count()) {
            _itemsCamDataStats.removeAt(position);
            statsChanged = true;
        }
        if (position == _currentPlayingIndex) {
            DeleteCurrentItemStreamer();
            currentDeleted = true;
        } else if (elem == _pendingLoad.elem) {
            // The element waiting for its file goes: its neighbour is shown instead.
            _pendingLoad = PendingLoad();
            currentDeleted = true;
        } else if (position < _currentPlayingIndex) {
            // An element before the current one goes, so the current one moves down by one and
            // plays on.
            --_currentPlayingIndex;
        }
        _playableItems.removeAt(position);
        delete elem;
        UpdateHlStartOffsets();
        // Readers are kept per path and shared by elements of the same movie, so one is closed
        // only when its last element has gone.
        const bool pathInUse = std::any_of(_playableItems.cbegin(), _playableItems.cend(),
                                           [&path](const StoryPlayableElem* other) { return other->GetMoviePath() == path; });
        if (!pathInUse)
            delete _movieReaders.take(path);
    }
    if (statsChanged)
        UpdateCamStats();
    if (currentDeleted && !_playableItems.isEmpty()) {
        // With the tail deleted there is no element at that position, and the new last one is
        // shown: positions 5 and 4 of six elements leave four, so 4 becomes 3. An emptied story
        // seeks nowhere.
        if (newCurrentPosition >= _playableItems.count())
            newCurrentPosition = _playableItems.count() - 1;
        LOG_ASSERT(newCurrentPosition >= 0);
        if (newCurrentPosition >= 0)
            SeekToPlayableItem(newCurrentPosition);
    }
}

// The destination is counted in the list without the taken elements. Moving 3 and 1 of [A, B, C,
// D] to 0 takes D and B, leaves [A, C], and inserts D and then B at 0, giving [B, D, A, C].
// Afterwards the story is shown from the first moved highlight.
void StoryStreamer::ReorderHighlights(const QVector<int>& positions, int destination)
{
    // Only highlights move; the outro stays last.
    int taken = 0;
    int lastIdx = -1;
    for (int idx : positions) {
        LOG_ASSERT(lastIdx == -1 || lastIdx > idx);
        lastIdx = idx;
        LOG_ASSERT(_playableItems.size() > idx);
        if (idx >= 0 && idx < _itemsCamDataStats.count())
            ++taken;
    }
    LOG_ASSERT(destination >= 0 && destination <= _itemsCamDataStats.count() - taken);
    // Checked before anything is taken out, so a refused move leaves both lists as they were. With
    // four highlights and two taken, 2 is the highest destination.
    if (taken == 0 || destination < 0 || destination > _itemsCamDataStats.count() - taken)
        return;

    QVector<StoryPlayableElem*> takenElems;
    QVector<KVSkinLib::CamDataStats> takenStats;
    QVector<int> takenPositions;
    for (int idx : positions) {
        if (idx < 0 || idx >= _itemsCamDataStats.count() || takenPositions.contains(idx))
            continue;
        // Positions in the given order: one below an earlier one shifts nothing taken yet.
        int shift = 0;
        // In descending order the shift stays 0. It counts only for ascending input: after 1 is
        // taken, the old position 3 is found at 2.
        for (int earlier : qAsConst(takenPositions))
            shift += earlier < idx ? 1 : 0;
        takenPositions.append(idx);
        takenElems.append(_playableItems.takeAt(idx - shift));
        takenStats.append(_itemsCamDataStats.takeAt(idx - shift));
    }
    // The first taken (the highest former position) goes last: the order among them stays.
    for (int i = 0; i < takenElems.count(); ++i) {
        _playableItems.insert(destination, takenElems[i]);
        _itemsCamDataStats.insert(destination, takenStats[i]);
    }
    UpdateHlStartOffsets();
    // Another element may stand at the current index now.
    if (destination == _currentPlayingIndex)
        DeleteCurrentItemStreamer();
    SeekToPlayableItem(destination);
}

// Overwrites the element in place, so its address and its position stay the same and a pending
// load can still be recognised by its pointer.
void StoryStreamer::UpdateStoryHighlight(int position, const StoryHighlight& highlight)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(_playableItems.size() > position);
    if (!IsValidIndex(position))
        return;
    LOG_ASSERT(_playableItems[position]->GetType() == StoryPlayableElem::PETHighlight);
    if (_playableItems[position]->GetType() != StoryPlayableElem::PETHighlight)
        return;
    StoryPlayableElem* elem = _playableItems[position];
    // The base part only: the stored element keeps its overlays and highlight type.
    *elem = static_cast<const StoryPlayableElem&>(highlight);
    // The new values may name another movie, which needs a reader of its own.
    EnsureReader(elem->GetMoviePath());
    UpdateHlStartOffsets();
    if (position < _itemsCamDataStats.count())
        _itemsCamDataStats[position] = HighlightStats(elem);
    UpdateCamStats();
    // Shown again from its new start, also when it still waits for its file.
    if (position == _currentPlayingIndex || elem == _pendingLoad.elem) {
        DeleteCurrentItemStreamer();
        SeekToPlayableItem(position);
    }
}

// The flag is kept in the element. AdjustAudioVolume reads it from the element at the current
// index, so muting another one needs no call.
void StoryStreamer::MuteHighlight(int itemIndex, bool muted)
{
    LOG_ASSERT(itemIndex >=0 && itemIndex < _playableItems.size());
    if (!IsValidIndex(itemIndex))
        return;
    LOG_ASSERT(_playableItems[itemIndex]->GetType() == StoryPlayableElem::PETHighlight);
    if (_playableItems[itemIndex]->GetType() != StoryPlayableElem::PETHighlight)
        return;
    _playableItems[itemIndex]->SetMuted(muted);
    if (itemIndex == _currentPlayingIndex)
        AdjustAudioVolume();
}

// Returns true only when the overlays were set on the element that is current, and false for a bad
// index or an element that is not a highlight. Empty overlays are accepted for the outro without
// an assertion, but change nothing.
bool StoryStreamer::SetHighlightOverlays(int index, const KVSkinLib::PositionedOverlays& overlays)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return false;
    LOG_ASSERT((StoryPlayableElem::PETHighlight == _playableItems[index]->GetType()) || (overlays.isEmpty()));
    StoryHighlight* hl = dynamic_cast<StoryHighlight*>(_playableItems[index]);
    if (!hl)
        return false;
    hl->SetOverlays(overlays);
    UpdateCamStats();
    // Also the element a jump goes to while its decoders are being prepared: it is shown next.
    return index == GetCurrentPlayableItemIndex();
}

KVSkinLib::PositionedOverlays StoryStreamer::GetHighlightOverlays(int index) const
{
    if (!IsValidIndex(index)) {
        LOG_ASSERT(false);
        return {};
    }
    if (const StoryHighlight* hl = dynamic_cast<const StoryHighlight*>(_playableItems[index]))
        return hl->GetOverlays();
    return {};
}

// Keeps the order of the given positions. An element whose path has no reader is left out, just
// like one whose movie has no audio stream.
QList<int> StoryStreamer::FilterElementsWithAudio(const QList<int>& positions) const
{
    QList<int> withAudio;
    for (int position : positions) {
        const StoryPlayableElem* playableItem = IsValidIndex(position) ? _playableItems[position] : nullptr;
        LOG_ASSERT(NULL != playableItem);
        if (!playableItem)
            continue;
        const MovieReader* reader = _movieReaders.value(playableItem->GetMoviePath());
        if (reader && reader->AudioStreamIndex() != -1)
            withAudio.append(position);
    }
    return withAudio;
}

// The player keeps ownership, and the pointer is valid only until the element is deleted.
const StoryPlayableElem* StoryStreamer::GetPlayableItem(int index) const
{
    return IsValidIndex(index) ? _playableItems[index] : nullptr;
}

// The offset is the story time at which the element begins; -1.0 marks an index out of range, as 0
// is a real offset.
double StoryStreamer::GetPlayableItemOffset(int index) const
{
    return IsValidIndex(index) ? _playableItems[index]->GetStartOffsetSeconds() : -1.0;
}

} // namespace Varnesk
