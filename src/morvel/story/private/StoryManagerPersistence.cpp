// The story model's saved copy: the scheduled save, the restore and the offline items it
// keeps for saved items this run cannot reach.
#include "StoryManager.h"

#include "DbManager.h"
#include "LocalLibrary.h"
#include "Logger.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace Varnesk {

namespace {

// A change is written once the story has been still for KSaveQuietMs, and never later than
// KSaveLatestMs after the first change not yet written, however busy the editing: with the
// write itself, a change is on disk within about a second.
constexpr int KSaveQuietMs = 400;
constexpr int KSaveLatestMs = 800;

bool IsSavedCorner(int origin)
{
    return origin >= KVSkinLib::TopLeft && origin <= KVSkinLib::BottomLeft;
}

// Members of a group drawn side by side: the single gauges.
bool IsSavedGroupMember(int type)
{
    return type >= KVSkinLib::OTSpeed && type <= KVSkinLib::OT3DGForce;
}

} // namespace

// A story of a few seconds per highlight reaches hours long well before this; the strip and
// the player hold one element per item, so a damaged or foreign database with many more rows
// would only stall the start and grow the program. The items past it stay saved.
const int StoryManager::KMaxRestoredItems = 1000;

void StoryManager::MarkChanged()
{
    _changedSinceRestore = true;
    ScheduleSave();
}

void StoryManager::ScheduleSave()
{
    // Before the restore the saved story is not known yet: what this run holds then is no
    // reason to replace it.
    if (!_savedStoryLoaded || !_dbManager)
        return;
    if (!_saveTimer->isActive())
        _firstUnsavedChange.start();
    const qint64 left = KSaveLatestMs - _firstUnsavedChange.elapsed();
    // A save already due (the window's thread was busy past it) is left to run as it is:
    // starting it again would put it behind everything else that came due meanwhile, and a
    // stream of edits could hold it off.
    if (left <= 0 && _saveTimer->isActive())
        return;
    _saveTimer->start(int(qBound<qint64>(0, left, KSaveQuietMs)));
}

void StoryManager::OnSaveDue()
{
    SaveContext();
}

void StoryManager::SaveContext()
{
    _saveTimer->stop();
    // A run that changed nothing keeps what is saved as it is.
    if (!_changedSinceRestore || !_dbManager)
        return;

    DbManager::StoryDbEntry story;
    story.id = QUuid::createUuid();
    story.storyName = _storyName;
    // A saved soundtrack that is still being checked, or could not be reached, stays saved.
    story.soundtrackPath = _musicFilePath.isEmpty() ? _restoredMusicPath : _musicFilePath;
    story.isOutroOn = _outroOn;
    // The saved items this run did not load follow the story's own.
    story.keepStoredItemsFrom = _unloadedItemCount > 0 ? _storedTailFrom : -1;
    for (int order = 0; order < _highlights.size(); ++order) {
        const StoryHighlightInfo& item = _highlights.at(order);
        DbManager::StoryHighlightDbEntry record;
        record.id = QUuid::createUuid();
        record.storyId = story.id;
        record.order = order;
        record.moviePath = item.MoviePath();
        record.highlightId = item.HighlightId();
        record.highlightStart = item.Start();
        record.highlightEnd = item.End();
        record.audioVolume = item.muted ? 0.0f : 1.0f;
        for (const KVSkinLib::PositionedOverlay& overlay : item.overlays) {
            DbManager::StoryHighlightOverlayDbEntry overlayRecord;
            overlayRecord.id = QUuid::createUuid();
            overlayRecord.storyHighlightId = record.id;
            overlayRecord.overlayType = overlay.Overlay;
            overlayRecord.overlayOrigin = overlay.Origin;
            overlayRecord.overlayData = QLatin1String("");
            if (overlay.Overlay == KVSkinLib::OTGroup) {
                QStringList members;
                for (KVSkinLib::OverlayType member : overlay.GroupOverlays)
                    members << QString::number(int(member));
                overlayRecord.overlayData = members.join(";");
            }
            record.overlays.append(overlayRecord);
        }
        LOG_TRACE(QString("StoryManager::SaveContext: saving HL from file: %1, start: %2, end: %3%4")
                      .arg(record.moviePath)
                      .arg(record.highlightStart)
                      .arg(record.highlightEnd)
                      .arg(item.offline ? QString(" (offline)") : QString()));
        story.highlights.append(record);
    }
    // With no items (and none unloaded) this removes the saved story: the user emptied it.
    if (!_dbManager->SaveStory(story)) {
        if (!_saveFailureTold) {
            _saveFailureTold = true;
            emit StorySaveFailed(_dbManager->GetDbFilepath());
        }
        return;
    }
    _saveFailureTold = false;
    _changedSinceRestore = false;
    _storedTailFrom = _highlights.size();
}

bool StoryManager::OverlayFromRecord(int type, int origin, const QString& data,
                                     KVSkinLib::PositionedOverlay& overlay) const
{
    if (type < KVSkinLib::OTSpeed || type > KVSkinLib::OTGroupBackground) {
        LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: unknown overlay type: %1").arg(type));
        return false;
    }
    if (!IsSavedCorner(origin)) {
        LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: unknown overlay origin: %1").arg(origin));
        return false;
    }
    overlay.Overlay = KVSkinLib::OverlayType(type);
    overlay.Origin = KVSkinLib::OriginSource(origin);
    overlay.GroupOverlays.clear();
    if (type != KVSkinLib::OTGroup)
        return true;
    for (const QString& part : data.split(";")) {
        bool number = false;
        const int member = part.toInt(&number, 10);
        if (!number || !IsSavedGroupMember(member)) {
            LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: unknown group member: '%1'").arg(part));
            continue;
        }
        overlay.GroupOverlays.append(KVSkinLib::OverlayType(member));
    }
    if (overlay.GroupOverlays.isEmpty()) {
        LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: group overlay without members: '%1'").arg(data));
        return false;
    }
    return true;
}

void StoryManager::LoadSavedStoryContext()
{
    // Once per model: the saved rows stay in the database, so a second restore would put
    // the saved story in place of this run's.
    if (_savedStoryLoaded || !_dbManager) {
        LOG_TRACE("StoryManager::LoadSavedStoryContext: no story to load at startup.");
        _savedStoryLoaded = true;
        return;
    }

    bool found = false;
    DbManager::StoryDbEntry lastSavedStory;
    if (!_dbManager->GetLastStory(found, lastSavedStory, KMaxRestoredItems)) {
        _savedStoryLoaded = true;
        return;
    }
    if (!found) {
        LOG_TRACE("StoryManager::LoadSavedStoryContext: no story to load at startup.");
        _savedStoryLoaded = true;
        // What the user added meanwhile is the story now.
        if (_changedSinceRestore)
            ScheduleSave();
        return;
    }

    LOG_TRACE(QString("StoryManager::LoadSavedStoryContext: loading saved story, Hls count: %1.")
                  .arg(lastSavedStory.highlights.size()));
    _unloadedItemCount = qMax(0, lastSavedStory.storedHighlightCount - lastSavedStory.highlights.size());
    _storedTailFrom = lastSavedStory.highlights.size();
    if (_unloadedItemCount > 0)
        LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: the saved story holds %1 items; only the first %2 "
                            "are restored.")
                        .arg(lastSavedStory.storedHighlightCount)
                        .arg(lastSavedStory.highlights.size()));

    // Items the user added before the library finished loading stay, after the saved ones:
    // they leave the views here and come back with the saved items.
    const QVector<StoryHighlightInfo> early = _highlights;
    if (!early.isEmpty()) {
        QVector<int> positions;
        for (int i = early.size() - 1; i >= 0; --i)
            positions.append(i);
        _highlights.clear();
        emit PlayableItemsDeletedFromStory(positions);
    }
    if (!lastSavedStory.soundtrackPath.isEmpty() && _musicFilePath.isEmpty()) {
        _restoredMusicPath = lastSavedStory.soundtrackPath;
        CheckMusicFile(lastSavedStory.soundtrackPath, true);
    }
    LOG_ASSERT(!lastSavedStory.storyName.isEmpty());
    SetStoryName(lastSavedStory.storyName);
    _outroOn = lastSavedStory.isOutroOn || (early.isEmpty() ? false : _outroOn);

    QVector<StoryHighlightInfo> restored;
    int offline = 0;
    // Rows whose start or end differ from the camera file's record: a trim is written into
    // the file first and into the story at its next save, so a run that ended in between
    // left the row behind. The file holds the trim; the row follows it.
    int behindTheFile = 0;
    for (const DbManager::StoryHighlightDbEntry& record : lastSavedStory.highlights) {
        const LibraryHighlight highlight = _localLibrary
            ? _localLibrary->GetLibraryHighlight(record.moviePath, record.highlightId)
            : LibraryHighlight();
        LOG_TRACE(QString("StoryManager::LoadSavedStoryContext: adding HL from file: %1, start: %2, end: %3")
                      .arg(record.moviePath)
                      .arg(record.highlightStart)
                      .arg(record.highlightEnd));
        StoryHighlightInfo item;
        if (highlight.IsValid()) {
            item.highlight = highlight;
            if (highlight.GetHead().start != record.highlightStart || highlight.GetHead().end != record.highlightEnd)
                ++behindTheFile;
        } else {
            // Not reachable this run: kept with what was saved, and written back so.
            item.offline = true;
            item.savedMoviePath = record.moviePath;
            item.savedHighlightId = record.highlightId;
            item.savedStart = record.highlightStart;
            item.savedEnd = record.highlightEnd;
            ++offline;
        }
        item.muted = record.audioVolume == 0.0f;
        for (const DbManager::StoryHighlightOverlayDbEntry& overlayRecord : record.overlays) {
            KVSkinLib::PositionedOverlay overlay;
            if (OverlayFromRecord(overlayRecord.overlayType, overlayRecord.overlayOrigin, overlayRecord.overlayData,
                                  overlay))
                item.overlays.append(overlay);
        }
        _highlights.append(item);
        _highlightIds.insert(item.HighlightId());
        restored.append(item);
    }
    LOG_TRACE(QString("StoryManager::LoadSavedStoryContext: restored %1 of %2 items.")
                  .arg(restored.size() - offline)
                  .arg(restored.size()));
    if (offline > 0)
        LOG_WARNING(QString("StoryManager::LoadSavedStoryContext: %1 of %2 items are offline: their videos or "
                            "highlights cannot be reached.")
                        .arg(offline)
                        .arg(restored.size()));
    if (behindTheFile > 0)
        LOG_MESSAGE(QString("StoryManager::LoadSavedStoryContext: %1 saved item(s) differ from their camera file's "
                            "record; the story is saved again with the file's values.")
                        .arg(behindTheFile));
    for (const StoryHighlightInfo& item : early)
        _highlights.append(item);
    // What stands now is what is saved, unless the user added items before the restore or a
    // saved row is behind its file.
    _changedSinceRestore = !early.isEmpty() || behindTheFile > 0;
    _savedStoryLoaded = true;
    RestartRevivalPass();
    if (!restored.isEmpty() || !early.isEmpty())
        emit HighlightsAddedToStory(restored + early);
    if (_changedSinceRestore)
        ScheduleSave();
}

bool StoryManager::IsRevivingOfflineItems() const
{
    return !_revivalsDue.isEmpty() || !_revivalsInPass.isEmpty();
}

void StoryManager::QueueRevival(const QString& path, const LibraryHighlight::List& highlights)
{
    const bool holdsOffline = std::any_of(_highlights.cbegin(), _highlights.cend(), [&path](const StoryHighlightInfo& item) {
        return item.offline && item.savedMoviePath == path;
    });
    if (!holdsOffline)
        return;
    // The pass under way takes the newest read for the items it has still to look at; the
    // next pass looks at them all again.
    if (_revivalsInPass.contains(path))
        _revivalsInPass.insert(path, highlights);
    _revivalsDue.insert(path, highlights);
    if (!_revivalTimer->isActive())
        _revivalTimer->start();
}

void StoryManager::RestartRevivalPass()
{
    for (auto it = _revivalsInPass.cbegin(); it != _revivalsInPass.cend(); ++it) {
        if (!_revivalsDue.contains(it.key()))
            _revivalsDue.insert(it.key(), it.value());
    }
    _revivalsInPass.clear();
    _revivalPosition = 0;
    if (!_revivalsDue.isEmpty() && !_revivalTimer->isActive())
        _revivalTimer->start();
}

void StoryManager::ReviveNextSlice()
{
    // A few dozen items at a time: each slice is laid out and loaded again by the editor.
    const int KSlice = 32;
    if (_revivalsInPass.isEmpty()) {
        _revivalsInPass.swap(_revivalsDue);
        _revivalPosition = 0;
    }
    QVector<int> revived;
    bool valuesChanged = false;
    for (; _revivalPosition < _highlights.size() && revived.size() < KSlice; ++_revivalPosition) {
        StoryHighlightInfo& item = _highlights[_revivalPosition];
        if (!item.offline)
            continue;
        const auto video = _revivalsInPass.constFind(item.savedMoviePath);
        if (video == _revivalsInPass.cend())
            continue;
        const QUuid id = item.savedHighlightId;
        const auto found = std::find_if(video->cbegin(), video->cend(),
                                        [&id](const LibraryHighlight& highlight) { return UniqueId(highlight) == id; });
        // A video at that path without the highlight may be another recording of the same
        // name (camera names repeat): the item waits for its own.
        if (found == video->cend() || !found->IsValid())
            continue;
        valuesChanged = valuesChanged || found->GetHead().start != item.savedStart || found->GetHead().end != item.savedEnd;
        item.offline = false;
        item.highlight = *found;
        item.savedMoviePath.clear();
        item.savedHighlightId = QUuid();
        revived.append(_revivalPosition);
    }
    if (_revivalPosition >= _highlights.size()) {
        _revivalsInPass.clear();
        _revivalPosition = 0;
    }
    if (IsRevivingOfflineItems())
        _revivalTimer->start();
    if (revived.isEmpty())
        return;
    LOG_MESSAGE(QString("StoryManager: %1 offline item(s) back: %2").arg(revived.size()).arg(JoinNumbers(revived)));
    if (valuesChanged)
        MarkChanged();
    emit OfflineItemsRevived(revived);
}

} // namespace Varnesk
