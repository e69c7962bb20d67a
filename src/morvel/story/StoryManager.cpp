/*
 * Keeps one ordered list of video highlights with its name, soundtrack and outro flag, and answers
 * queries about it. Edits change the list, mark the story as changed and, for most kinds of edit,
 * emit a signal for listeners. The list and the set of highlight ids are changed together, and
 * edits that shift positions also restart the pass that revives offline items. Slow file work runs
 * off the calling thread: soundtrack checks on detached threads, the outro's movie data on a Qt
 * worker. Both hand their results back through the event loop, where the model's state is updated.
 */
#include "StoryManager.h"

#include "DbManager.h"
#include "FileUtils.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <thread>

namespace Varnesk {

namespace {

const char KOutroResource[] = ":/resources/story/outro_ostrelbranding_1080.mp4";
const char KOutroFileName[] = "outro_ostrelbranding_1080.mp4";

bool IsItemOverlayType(int type)
{
    // Relies on the numeric order of the enum: the kinds an item may carry must lie after OTNone
    // and up to OTGroup, which is itself allowed.
    return type > KVSkinLib::OTNone && type <= KVSkinLib::OTGroup;
}

bool IsCorner(int origin)
{
    // A range test as well, so the four corners must stay consecutive in the enum, from TopLeft to
    // BottomLeft.
    return origin >= KVSkinLib::TopLeft && origin <= KVSkinLib::BottomLeft;
}

// A soundtrack the story player can read without waiting: a regular file (no pipe, device
// or folder) that opens for reading.
bool IsReadableRegularFile(const QString& path)
{
    const QFileInfo info(path);
    // Tested before the open, because opening a pipe can block until something writes to it.
    if (!info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace

// The model as the soundtrack checks see it: cleared under the lock when the model goes.
struct StoryManager::MusicCheckRelay
{
    // Guards the pointer below. A check thread holds it from reading the pointer until its call is
    // posted, so the model cannot be destroyed in between.
    QMutex mutex;
    StoryManager* model = nullptr;
};

StoryManager::StoryManager(LocalLibrary* library, DbManager* database, QObject* parent)
    : QObject(parent)
    , _localLibrary(library)
    , _dbManager(database)
    , _musicCheckRelay(std::make_shared<MusicCheckRelay>())
{
    _musicCheckRelay->model = this;
    StoryHighlightInfo::RegisterMetaType();
    _saveTimer = new QTimer(this);
    _saveTimer->setSingleShot(true);
    connect(_saveTimer, &QTimer::timeout, this, &StoryManager::OnSaveDue);
    _revivalTimer = new QTimer(this);
    _revivalTimer->setSingleShot(true);
    // A zero interval fires once the event loop has dealt with what is waiting, so slices of
    // revival work alternate with user input.
    _revivalTimer->setInterval(0);
    connect(_revivalTimer, &QTimer::timeout, this, &StoryManager::ReviveNextSlice);
    if (_localLibrary)
        connect(_localLibrary, &LocalLibrary::HighlightsLoadedToLibrary, this,
                &StoryManager::OnHighlightsLoadedToLibrary);
}

// Waits at most for a check thread that is just posting its result, since the file itself is read
// outside this lock. Threads that finish later find a null pointer and stop; they keep the relay
// alive through their own shared pointer. Calls already posted to the model are discarded by Qt
// along with it.
StoryManager::~StoryManager()
{
    QMutexLocker lock(&_musicCheckRelay->mutex);
    _musicCheckRelay->model = nullptr;
}

// ---- Queries ----

const QVector<StoryHighlightInfo>& StoryManager::GetHighlights() const
{
    return _highlights;
}

int StoryManager::GetHighlightCount() const
{
    return _highlights.size();
}

const StoryHighlightInfo& StoryManager::GetHighlightAt(int i) const
{
    // Static because the method returns a reference, which must stay valid after the call even for
    // a bad index.
    static const StoryHighlightInfo none;
    LOG_ASSERT(i >= 0 && i < _highlights.size());
    if (i < 0 || i >= _highlights.size())
        return none;
    return _highlights.at(i);
}

// Looks the id up in the set instead of scanning the items, so every path that adds or erases
// items has to keep _highlightIds in step.
bool StoryManager::IsHighlightAddedToStory(const LibraryHighlight& highlight) const
{
    return _highlightIds.contains(UniqueId(highlight));
}

QString StoryManager::GetStoryName() const
{
    return _storyName;
}

QString StoryManager::GetMusicFilePath() const
{
    return _musicFilePath;
}

// Empty also while the first check of a restored path is still running; the path shows up only
// after a check has failed.
QString StoryManager::GetMissingMusicFilePath() const
{
    return _musicMissing ? _restoredMusicPath : QString();
}

int StoryManager::GetOfflineItemCount() const
{
    return int(std::count_if(_highlights.cbegin(), _highlights.cend(),
                             [](const StoryHighlightInfo& item) { return item.offline; }));
}

int StoryManager::GetUnloadedItemCount() const
{
    return _unloadedItemCount;
}

// Counts the items before this one that are not offline. With A, B (offline) and C, item 1 and
// item 2 both give 1, and the item count 3 gives 2, the outro's place.
int StoryManager::PlayerPosition(int item) const
{
    int position = 0;
    for (int i = 0; i < item && i < _highlights.size(); ++i) {
        if (!_highlights.at(i).offline)
            ++position;
    }
    return position;
}

// The reverse of PlayerPosition, skipping offline items. With A, B (offline) and C, player
// position 1 gives item 2, position 2 gives 3 (the item count) and position 3 gives -1. The place
// after the last played item is answered the same way whether or not the outro is on.
int StoryManager::ItemAtPlayerPosition(int playerPosition) const
{
    if (playerPosition < 0)
        return -1;
    int position = 0;
    for (int i = 0; i < _highlights.size(); ++i) {
        if (_highlights.at(i).offline)
            continue;
        if (position == playerPosition)
            return i;
        ++position;
    }
    return playerPosition == position ? _highlights.size() : -1;
}

bool StoryManager::IsOutroOn() const
{
    return _outroOn;
}

bool StoryManager::IsSavedStoryLoaded() const
{
    return _savedStoryLoaded;
}

// Not const, because asking for the outro's information can start its reading. Until that has
// finished the sum leaves the outro out, so the length can grow when OutroMovieInfoLoaded arrives:
// items of 4 and 6 seconds give 10 at first, then 15 with a 5 second outro. A story without items
// is 0 even with the outro on.
float StoryManager::GetActiveStoryLength()
{
    if (_highlights.isEmpty())
        return 0.0f;
    float length = 0.0f;
    // Offline items are not played.
    for (const StoryHighlightInfo& item : _highlights) {
        if (!item.offline)
            length += item.End() - item.Start();
    }
    if (!_outroOn)
        return length;
    const MovieInfo outro = GetOutroMovieInfo();
    if (!outro.IsValid())
        return length;
    return float(double(length) + outro.DurationSeconds());
}

// Both counts are reset first, so callers need not initialise them. Offline items are counted by
// their mute flag like the others.
void StoryManager::GetSoundOnOffCountsForHighlights(const QList<int>& indices, int& soundOnCount,
                                                     int& soundOffCount) const
{
    soundOnCount = 0;
    soundOffCount = 0;
    for (int index : indices) {
        // The outro's position and anything past it are no items.
        if (index < 0 || index >= _highlights.size())
            continue;
        if (_highlights.at(index).muted)
            ++soundOffCount;
        else
            ++soundOnCount;
    }
}

QUuid StoryManager::UniqueId(const LibraryHighlight& highlight)
{
    QUuid id;
    highlight.GetHead().UniqueId(id);
    return id;
}

QString StoryManager::JoinNumbers(const QVector<int>& numbers)
{
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return parts.join(",");
}

// Only the left corners have a partner, the right corner of the same row. A group anchored at a
// right corner therefore covers just that one.
int StoryManager::SecondGroupCorner(int origin)
{
    if (origin == KVSkinLib::TopLeft)
        return KVSkinLib::TopRight;
    if (origin == KVSkinLib::BottomLeft)
        return KVSkinLib::BottomRight;
    return -1;
}

// ---- Name, soundtrack, outro ----

const int StoryManager::KMusicRetryIntervalMs = 1000;

void StoryManager::SetStoryName(const QString& name)
{
    // An unchanged name must neither mark the story as changed nor notify listeners.
    if (name == _storyName)
        return;
    _storyName = name;
    MarkChanged();
    emit StoryNameChanged(name);
}

// The generation is raised even when the path stays the same, so choosing the current soundtrack
// again also cancels a pending check of another file.
void StoryManager::SetMusicFilePath(QString path)
{
    // Any change overtakes the checks still under way.
    ++_musicGeneration;
    if (!_restoredMusicPath.isEmpty()) {
        // ... and replaces the saved soundtrack still being checked or found missing.
        const bool wasMissing = _musicMissing;
        _restoredMusicPath.clear();
        _musicMissing = false;
        // With the same path the method returns early further down, yet what is saved does change.
        // If a restored file is missing, the current path is empty; choosing no soundtrack then
        // compares empty with empty, and only this mark records that the saved path was given up.
        if (path == _musicFilePath)
            MarkChanged();
        if (wasMissing)
            emit StorySoundtrackMissing(QString());
    }
    if (path == _musicFilePath)
        return;
    _musicFilePath = path;
    MarkChanged();
    emit StorySoundtrackChanged(path);
}

void StoryManager::OnMusicFileSelected(QString path)
{
    // Neither case needs a file check: an empty path removes the soundtrack and an equal one is in
    // use already. Both still go through the setter so that a pending check is overtaken.
    if (path.isEmpty() || path == _musicFilePath) {
        SetMusicFilePath(path);
        return;
    }
    CheckMusicFile(path, false);
}

void StoryManager::CheckMusicFile(const QString& path, bool restored)
{
    // Taking a new number makes the results of earlier checks stale. The counter is touched on the
    // main thread only; the check thread carries a copy.
    const quint64 generation = ++_musicGeneration;
    // Nobody waits for this thread: a file system that never answers keeps only it.
    std::thread([relay = _musicCheckRelay, path, restored, generation] {
        // Done before the lock is taken. Holding the lock during a slow read would make the
        // destructor wait for the disk.
        const bool usable = IsReadableRegularFile(path);
        QMutexLocker lock(&relay->mutex);
        StoryManager* model = relay->model;
        if (!model)
            return;
        // Posted while the lock is held, so the model still exists at this point. The queued
        // connection runs the handler on the model's own thread, where its fields may be touched.
        QMetaObject::invokeMethod(
            model, [model, path, restored, generation, usable] {
                model->OnMusicFileChecked(path, restored, generation, usable);
            },
            Qt::QueuedConnection);
    }).detach();
}

void StoryManager::OnMusicFileChecked(const QString& path, bool restored, quint64 generation, bool usable)
{
    // Drops a result that a later choice overtook: if a check started as number 1 and the user's
    // pick raised the counter to 2, the answer for 1 changes nothing.
    if (generation != _musicGeneration)
        return;
    if (!usable && restored) {
        // Kept saved, not played: the soundtrack row shows it missing, once.
        if (!_musicMissing) {
            LOG_WARNING(QString("StoryManager: saved soundtrack missing, not a readable regular file: %1").arg(path));
            _musicMissing = true;
            emit StorySoundtrackMissing(path);
        }
        // Looked for again, as the library looks for its unreachable videos: one check at a
        // time, and none once another soundtrack or none was chosen (the generation moved on).
        QTimer::singleShot(KMusicRetryIntervalMs, this, [this, path, generation] {
            if (generation == _musicGeneration && _musicMissing)
                CheckMusicFile(path, true);
        });
        return;
    }
    if (!usable) {
        LOG_WARNING(QString("StoryManager: soundtrack dropped, not a readable regular file: %1").arg(path));
        return;
    }
    // The saved soundtrack coming back is no change of this run.
    const bool changedBefore = _changedSinceRestore;
    const bool wasMissing = restored && _musicMissing;
    // Cleared before the setter is called; otherwise the setter would take the returning file for
    // a replacement of the missing one and announce that itself.
    if (restored) {
        if (wasMissing)
            LOG_MESSAGE(QString("StoryManager: saved soundtrack back in reach: %1").arg(path));
        _restoredMusicPath.clear();
        _musicMissing = false;
    }
    // The setter marks the story as changed, which is why the flag's earlier value is put back
    // afterwards for a restored file. Edits made before this point stay recorded.
    SetMusicFilePath(path);
    if (restored)
        _changedSinceRestore = changedBefore;
    // Sent after the path is set, so listeners told that nothing is missing already find the
    // soundtrack in place.
    if (wasMissing)
        emit StorySoundtrackMissing(QString());
}

void StoryManager::SetOutroOn(bool on)
{
    if (on != _outroOn)
        MarkChanged();
    _outroOn = on;
}

void StoryManager::InitStoryName()
{
    SetStoryName(QDate::currentDate().toString("yyyy-MM-dd"));
}

// ---- Items ----

void StoryManager::AddHighlightsToStory(const QList<LibraryHighlight>& highlights)
{
    // An item without a path or a length would break the player's timeline and the strip.
    QList<LibraryHighlight> valid;
    for (const LibraryHighlight& highlight : highlights) {
        if (highlight.IsValid()) {
            valid.append(highlight);
            continue;
        }
        LOG_WARNING(QString("StoryManager::AddHighlightsToStory: skipping invalid HL from file: %1, start: %2, end: %3")
                        .arg(highlight.GetFilepath())
                        .arg(highlight.GetHead().start)
                        .arg(highlight.GetHead().end));
    }
    // With nothing valid to add, an empty story gets neither a name nor an outro.
    if (valid.isEmpty())
        return;

    // Applies only when the first items arrive. An outro the user removed from a story that still
    // has items does not return with the next addition, and a name already given is kept.
    if (_highlights.isEmpty()) {
        if (_storyName.isEmpty())
            InitStoryName();
        SetOutroOn(true);
    }

    QVector<StoryHighlightInfo> added;
    for (const LibraryHighlight& highlight : valid) {
        StoryHighlightInfo item;
        item.highlight = highlight;
        // The same highlight may be added more than once: each addition makes its own item, while
        // the id set holds a single entry for all of them.
        _highlights.append(item);
        added.append(item);
        _highlightIds.insert(UniqueId(highlight));
        LOG_TRACE(QString("StoryManager::AddHighlightsToStory: adding HL from file: %1, start: %2, end: %3")
                      .arg(highlight.GetFilepath())
                      .arg(highlight.GetHead().start)
                      .arg(highlight.GetHead().end));
    }
    MarkChanged();
    emit HighlightsAddedToStory(added);
}

// Clears without announcing removed items or a fresh start; only name and soundtrack signals may
// come from that step. The new items then arrive as an ordinary addition to an empty story, which
// supplies the name and the outro. An empty selection leaves the story empty.
void StoryManager::AddIFeelLuckyHighlights(FeelLuckyGenerator::RandomSource random)
{
    ClearStory();
    MarkChanged();
    FeelLuckyGenerator generator(_localLibrary, random);
    AddHighlightsToStory(generator.GetFeelLuckyHighlights());
}

// Each position may be given only once, since a repeated one would name the item that moved into
// the gap. With four items and the outro on, {1, 4} is handled as 4, then 1: the outro is switched
// off, item 1 is erased, and the deletion signal carries 4, 1.
void StoryManager::DeleteItemsFromStory(const QList<int>& positions)
{
    if (positions.isEmpty())
        return;

    // Highest first, so that every position names what it named before the call; the
    // outro's position (the item count) comes before any item is erased.
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QVector<int> deleted;
    QVector<StoryHighlightInfo> removed;
    for (int itemPosition : sorted) {
        const int count = _highlights.count();
        LOG_ASSERT(0 <= itemPosition);
        if (itemPosition < 0)
            continue;
        LOG_ASSERT(_highlights.count() >= itemPosition);
        if (itemPosition > count)
            continue;
        if (itemPosition == count) {
            // Without the outro there is nothing at this position.
            LOG_ASSERT(_outroOn);
            if (!_outroOn)
                continue;
            _outroOn = false;
            LOG_TRACE("StoryManager::DeleteItemFromStory: removing story outro");
            deleted.append(itemPosition);
            continue;
        }

        // A copy, because the item is still needed for the log after it has been taken out of the
        // list.
        const StoryHighlightInfo item = _highlights.at(itemPosition);
        const QUuid id = item.HighlightId();
        bool heldElsewhere = false;
        // The id leaves the set only with the last item that holds it. If two items share a
        // highlight and both are deleted in one call, the first still finds the other and is not
        // reported; the second finds none and is reported once.
        for (int i = 0; i < count && !heldElsewhere; ++i)
            heldElsewhere = i != itemPosition && _highlights.at(i).HighlightId() == id;
        if (!heldElsewhere) {
            removed.append(item);
            _highlightIds.remove(id);
        }
        _highlights.remove(itemPosition);
        LOG_TRACE(QString("StoryManager::DeleteItemFromStory: removing highlight, file: %1, start: %2, end: %3, "
                          "position in story: %4")
                      .arg(item.MoviePath())
                      .arg(item.Start())
                      .arg(item.End())
                      .arg(itemPosition));
        deleted.append(itemPosition);
    }
    if (!deleted.isEmpty()) {
        MarkChanged();
        RestartRevivalPass();
    }
    // Sent even when every position was skipped, then with an empty list. It follows the erasing,
    // so listeners see the shortened story.
    emit PlayableItemsDeletedFromStory(deleted);
    if (!removed.isEmpty())
        emit HighlightsRemovedFromStory(removed);
}

// Emits nothing about the items themselves; callers that need that announced use EmptyWithSignals.
// Waiting revivals are dropped too, so that highlights read for the old story are not applied to
// the next one.
void StoryManager::ClearStory()
{
    if (!_highlights.isEmpty() || _outroOn)
        MarkChanged();
    if (_unloadedItemCount > 0)
        MarkChanged();
    _highlights.clear();
    _highlightIds.clear();
    _revivalsDue.clear();
    _revivalsInPass.clear();
    _revivalPosition = 0;
    // The saved items past the restored ones go with the rest.
    _unloadedItemCount = 0;
    _outroOn = false;
    SetStoryName(QString());
    SetMusicFilePath(QString());
}

void StoryManager::EmptyWithSignals()
{
    // Sent before clearing, because the argument is the live list and would otherwise be empty.
    // StoryStartedOver comes last, when items, name and soundtrack are gone.
    if (!_highlights.isEmpty())
        emit HighlightsRemovedFromStory(_highlights);
    ClearStory();
    emit StoryStartedOver();
}

void StoryManager::StartOver()
{
    EmptyWithSignals();
    // The user asked for an empty story: that is what the next start finds.
    MarkChanged();
}

void StoryManager::RemoveLibraryMediaFromActiveStory(const LibraryMediaList& media)
{
    QList<int> deleteIndexList;
    for (const LibraryMedia& entry : media) {
        // Items are matched by the first file of the library entry; an entry without files gives
        // an empty path. Offline items are not spared here.
        const QString path = entry.GetMediaFile().GetFiles().value(0);
        for (int pos = 0; pos < _highlights.size(); ++pos) {
            if (_highlights.at(pos).MoviePath() != path)
                continue;
            LOG_ASSERT(!deleteIndexList.contains(pos));
            // Two library entries may have the same first file. DeleteItemsFromStory needs each
            // position once, so repeats are left out.
            if (!deleteIndexList.contains(pos))
                deleteIndexList.append(pos);
        }
    }
    if (!deleteIndexList.isEmpty())
        DeleteItemsFromStory(deleteIndexList);
}

void StoryManager::OnHighlightsLoadedToLibrary(const MediaFile& video, const LibraryHighlight::List& highlights)
{
    // Only a video that was read comes here: one that could not be read keeps its items.
    const QString path = video.GetFiles().value(0);
    // Collected first and deleted after the loop, so that the indices in use, and those sent with
    // HighlightChanged, stay right while the items are walked.
    QList<int> gone;
    for (int i = 0; i < _highlights.size(); ++i) {
        if (_highlights.at(i).offline || _highlights.at(i).highlight.GetFilepath() != path)
            continue;
        // Matched by id rather than by start and end, so a highlight whose limits were edited is
        // still recognised as the same one.
        const QUuid id = UniqueId(_highlights.at(i).highlight);
        const auto found = std::find_if(highlights.cbegin(), highlights.cend(),
                                        [&id](const LibraryHighlight& highlight) { return UniqueId(highlight) == id; });
        if (found == highlights.cend()) {
            gone.append(i);
            continue;
        }
        // Only a new start or end is a change of what is saved.
        const KVTagHead& before = _highlights.at(i).highlight.GetHead();
        // Worked out before the assignment below, because the reference points into the very item
        // that is about to be overwritten.
        const bool valuesChanged = before.start != found->GetHead().start || before.end != found->GetHead().end;
        // Replaces only the library part; the item's own mute flag and overlays stay as the user
        // set them.
        _highlights[i].highlight = *found;
        if (valuesChanged)
            MarkChanged();
        emit HighlightChanged(i, _highlights.at(i));
    }
    if (!gone.isEmpty())
        DeleteItemsFromStory(gone);
    QueueRevival(path, highlights);
}

void StoryManager::MoveHighlights(const QList<int>& srcIndexList, int destination)
{
    LOG_ASSERT(!srcIndexList.isEmpty());
    QVector<int> sorted = srcIndexList.toVector();
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());

    // Distinct item positions and a destination inside what is left: anything else would
    // take or place items outside the story.
    const bool distinctItems = std::adjacent_find(sorted.cbegin(), sorted.cend()) == sorted.cend()
        && (sorted.isEmpty() || (sorted.first() < _highlights.size() && sorted.last() >= 0));
    LOG_ASSERT(distinctItems);
    // Counted in the story without the moved items: with five items and two of them moving, 0 to 3
    // is allowed, and 3 puts the block at the end.
    const bool destinationInside = destination >= 0 && destination <= _highlights.size() - sorted.size();
    LOG_ASSERT(destinationInside);
    if (!distinctItems || !destinationInside)
        return;

    QVector<StoryHighlightInfo> taken;
    // Going from the highest position down keeps the lower ones valid. For A B C D E with
    // positions 1 and 3 and destination 0, D and then B are taken, A C E remains, and the result
    // is B D A C E.
    for (int position : sorted) {
        taken.append(_highlights.at(position));
        _highlights.remove(position);
    }
    _highlights.insert(destination, taken.size(), StoryHighlightInfo());
    // Taken highest first: the block gets them back in their former order.
    for (int i = 0; i < taken.size(); ++i)
        _highlights[destination + i] = taken.at(taken.size() - 1 - i);
    if (!taken.isEmpty()) {
        MarkChanged();
        RestartRevivalPass();
    }

    LOG_MESSAGE(QString("Moved highlights from positions %1 to %2").arg(JoinNumbers(sorted)).arg(destination));
    emit HighlightsReordered(sorted, destination);
}

// Marks the story only when the flag really changes, and emits no signal: a view that shows the
// mute state has to update itself.
void StoryManager::MuteHighlight(int i, bool muted)
{
    LOG_ASSERT(i >= 0 && i < _highlights.size());
    if (i < 0 || i >= _highlights.size())
        return;
    if (_highlights.at(i).muted != muted)
        MarkChanged();
    _highlights[i].muted = muted;
}

// Keeps two rules for an item: at most one overlay of a kind, and no two overlays on the same
// corner, counting both corners of a group. The new overlay wins; whatever conflicts with it is
// removed first. No signal follows.
void StoryManager::SetHighlightOverlay(int i, KVSkinLib::OverlayType type,
                                       const QVector<KVSkinLib::OverlayType>& groupTypes,
                                       KVSkinLib::OriginSource origin)
{
    LOG_ASSERT(i >= 0 && i < _highlights.size());
    if (i < 0 || i >= _highlights.size())
        return;
    // A corner or kind outside the known ones would index the corner tables of the views.
    LOG_ASSERT(IsCorner(origin));
    LOG_ASSERT(IsItemOverlayType(type));
    if (!IsCorner(origin) || !IsItemOverlayType(type))
        return;

    QVector<KVSkinLib::PositionedOverlay>& overlays = _highlights[i].overlays;
    // A group at TopLeft also takes TopRight, so a single overlay there has to go. The reverse
    // holds as well: a single overlay placed at TopRight removes a group anchored at TopLeft.
    const int newSecondCorner = type == KVSkinLib::OTGroup ? SecondGroupCorner(origin) : -1;
    // Walked backwards, so removing an entry does not shift those still to be looked at.
    for (int k = overlays.size() - 1; k >= 0; --k) {
        const KVSkinLib::PositionedOverlay& existing = overlays.at(k);
        const bool sameCorner = existing.Origin == origin;
        const bool sameType = existing.Overlay == type;
        const bool onExistingGroup =
            existing.Overlay == KVSkinLib::OTGroup && SecondGroupCorner(existing.Origin) == int(origin);
        const bool underNewGroup = newSecondCorner >= 0 && int(existing.Origin) == newSecondCorner;
        if (sameCorner || sameType || onExistingGroup || underNewGroup)
            overlays.remove(k);
    }
    KVSkinLib::PositionedOverlay overlay;
    overlay.Overlay = type;
    overlay.Origin = origin;
    overlay.GroupOverlays = groupTypes;
    overlays.append(overlay);
    MarkChanged();
}

void StoryManager::RemoveHighlightOverlay(int i, KVSkinLib::OverlayType type)
{
    LOG_ASSERT(i >= 0 && i < _highlights.size());
    if (i < 0 || i >= _highlights.size())
        return;
    QVector<KVSkinLib::PositionedOverlay>& overlays = _highlights[i].overlays;
    const int before = overlays.size();
    overlays.erase(std::remove_if(overlays.begin(), overlays.end(),
                                  [type](const KVSkinLib::PositionedOverlay& o) { return o.Overlay == type; }),
                   overlays.end());
    // A kind the item does not carry leaves the size unchanged, and then nothing is marked for
    // saving.
    if (overlays.size() != before)
        MarkChanged();
}

// ---- Outro ----

bool StoryManager::GetOutroFilePath(QString& path)
{
    // Emptied at the start and filled only on success, so a caller never keeps an earlier path
    // after a failure.
    if (!path.isNull())
        path = QString("");
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    if (!settings) {
        LOG_ERROR("StoryManager::GetOutroFilePath: could not copy outro file");
        return false;
    }
    const QString target = QDir(settings->AppDataPath()).absoluteFilePath(KOutroFileName);
    // The copy is trusted when it has the size of the program's own clip.
    const qint64 outroSize = QFileInfo(KOutroResource).size();
    const QFileInfo copy(target);
    if (copy.exists() && copy.size() == outroSize) {
        path = target;
        return true;
    }

    LOG_TRACE(QString("StoryManager::GetOutroFilePath: about to copy outro file to path: %1").arg(target));
    // QFile::copy does not overwrite an existing file, so a copy of a different size must be
    // removed before a new one can be written.
    if (copy.exists()) {
        const bool removed = FileUtils::RemoveFile(target);
        LOG_ASSERT(removed);
    }
    if (!QFile::copy(KOutroResource, target)) {
        LOG_ERROR("StoryManager::GetOutroFilePath: could not copy outro file");
        return false;
    }
    // Resource files copy read-only; the copy must stay replaceable.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    path = target;
    return true;
}

// Returns at once with what is known, which is invalid until the reading is done. If the copy
// cannot be made no reading starts, and the next call tries again.
MovieInfo StoryManager::GetOutroMovieInfo()
{
    if (_outroMovieInfo.IsValid() || _outroReading)
        return _outroMovieInfo;
    // The copy is a look at the file's size once it is in place. Reading the movie opens its
    // streams and decodes a picture, which the window must not wait for.
    QString path;
    if (!GetOutroFilePath(path))
        return _outroMovieInfo;
    // Stops further calls from starting a second reading while one is under way;
    // OnOutroMovieInfoRead resets it.
    _outroReading = true;
    auto* watcher = new QFutureWatcher<MovieInfo>(this);
    // Connected before the future is set, so that even a very quick reading is noticed. The
    // watcher is deleted later rather than at once because this runs inside its own signal, and
    // its result is still read on the next line.
    connect(watcher, &QFutureWatcher<MovieInfo>::finished, this, [this, watcher] {
        watcher->deleteLater();
        OnOutroMovieInfoRead(watcher->result());
    });
    // The worker gets its own copy of the path and does not touch the model, so it needs no lock.
    watcher->setFuture(QtConcurrent::run([path] {
        MovieInfo info;
        info.Load(path, false);
        return info;
    }));
    return _outroMovieInfo;
}

void StoryManager::OnOutroMovieInfoRead(const MovieInfo& info)
{
    _outroReading = false;
    // An unreadable file leaves the information invalid: the next call reads it again.
    if (!info.IsValid())
        return;
    // Stored before the signal, so that a listener asking for the story's length in response
    // already gets it with the outro.
    _outroMovieInfo = info;
    emit OutroMovieInfoLoaded();
}

} // namespace Varnesk
