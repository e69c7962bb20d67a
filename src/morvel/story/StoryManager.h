#pragma once

#include "LibraryHighlight.h"
#include "LibraryMedia.h"
#include "FeelLuckyGenerator.h"
#include "MediaFile.h"
#include "MovieInfo.h"
#include "SkinTypes.h"
#include "StoryHighlightInfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVector>

#include <memory>
class QTimer;

namespace Varnesk {

class DbManager;
class LocalLibrary;

// The one story of highlights the user composes: its items in order (a library highlight
// with its own mute flag and overlays), its name, its soundtrack and whether the outro clip
// follows the last item. It announces every change the pages must follow, keeps itself in
// the library database between runs and keeps a copy of the outro movie in the application
// data folder. Main thread only.
//
// Playable positions count the items 0 .. n-1 and, while the outro is on, the outro at n;
// DeleteItemsFromStory and PlayableItemsDeletedFromStory use them, every other index
// addresses items only.
class StoryManager : public QObject
{
    Q_OBJECT
public:
    // The most items a restore takes from the saved story; the rest stay saved after the
    // story's own items (GetUnloadedItemCount) until the user starts over.
    static const int KMaxRestoredItems;
    // How often a saved soundtrack that could not be reached is looked for again (its disk
    // or share mounted again, its file put back): it is then taken without a restart.
    static const int KMusicRetryIntervalMs;

    // Neither service is owned. The library may be null (a story that follows no library).
    StoryManager(LocalLibrary* library, DbManager* database, QObject* parent);
    ~StoryManager() override;

    // Persistence. The restore runs once per model; a later call logs and changes nothing.
    // A saved item whose video or highlight cannot be reached is restored as an offline item
    // (see StoryHighlightInfo); items added before the restore stay, after the saved ones.
    // SaveContext writes only when the story was changed during this run: the items (offline
    // ones with the values they were read with), name, soundtrack (a saved one that cannot be
    // reached stays saved) and outro flag, with the saved items past the restored ones kept
    // after them; or, for an emptied story, no story at all. Once the restore has run, every
    // change is also written by itself shortly after the editing pauses (at most about a
    // second after the change), so that a crash loses no more than that.
    void LoadSavedStoryContext();
    void SaveContext();
    bool IsSavedStoryLoaded() const;

    // The outro movie: a copy of the program's own clip in the application data folder.
    static bool GetOutroFilePath(QString& path);
    // What is known of the outro movie, without waiting: until its file has been read (on a
    // worker, which the first call starts once the copy is in place), the information is
    // invalid; OutroMovieInfoLoaded follows when it becomes valid.
    MovieInfo GetOutroMovieInfo();

    // Queries
    const QVector<StoryHighlightInfo>& GetHighlights() const;
    int GetHighlightCount() const;
    // A default item for an index outside the items.
    const StoryHighlightInfo& GetHighlightAt(int i) const;
    bool IsHighlightAddedToStory(const LibraryHighlight& highlight) const;
    QString GetStoryName() const;
    // The soundtrack to play; empty while a saved one is checked or missing.
    QString GetMusicFilePath() const;
    // The saved soundtrack that could not be reached at the restore (kept saved, not played;
    // looked for again every KMusicRetryIntervalMs until it comes back or is replaced).
    QString GetMissingMusicFilePath() const;
    // Items whose video cannot be reached this run: in the story, not played.
    int GetOfflineItemCount() const;
    // Saved items past KMaxRestoredItems: not loaded, still saved.
    int GetUnloadedItemCount() const;
    // Offline items of videos the library read are still being looked at (see
    // OfflineItemsRevived).
    bool IsRevivingOfflineItems() const;
    // The player holds the items that are not offline, then the outro. The player's position
    // of item i (of the next item played for an offline one; of the outro for the item count),
    // and the item at a player's position (the item count for the outro, -1 outside).
    int PlayerPosition(int item) const;
    int ItemAtPlayerPosition(int playerPosition) const;
    bool IsOutroOn() const;
    // Seconds: the items' lengths and, with the outro on and its information loaded, the
    // outro's.
    float GetActiveStoryLength();
    void GetSoundOnOffCountsForHighlights(const QList<int>& indices, int& soundOnCount, int& soundOffCount) const;

    // Changes
    void SetStoryName(const QString& name);
    void SetMusicFilePath(QString path);
    void SetOutroOn(bool on);
    void InitStoryName();
    // Appends one item per valid highlight, in order; a story without items is named with
    // today's date (when it has no name) and gets the outro.
    void AddHighlightsToStory(const QList<LibraryHighlight>& highlights);
    // Replaces the story by an automatic selection ("I Feel Lucky"). Draws from the given
    // random source, by default the process's global generator.
    void AddIFeelLuckyHighlights(FeelLuckyGenerator::RandomSource random = FeelLuckyGenerator::RandomSource());
    // Erases the items (and the outro) at these playable positions, each counted in the story
    // before the call; items whose tag no other item holds are announced as removed.
    void DeleteItemsFromStory(const QList<int>& positions);
    void StartOver();
    void RemoveLibraryMediaFromActiveStory(const LibraryMediaList& media);
    // Moves the items at these distinct positions as one block that then starts at
    // destination (counted in the story without them), in their former relative order.
    void MoveHighlights(const QList<int>& srcIndexList, int destination);
    void MuteHighlight(int i, bool muted);
    void SetHighlightOverlay(int i, KVSkinLib::OverlayType type, const QVector<KVSkinLib::OverlayType>& groupTypes,
                             KVSkinLib::OriginSource origin);
    void RemoveHighlightOverlay(int i, KVSkinLib::OverlayType type);

public slots:
    // The highlights of a library video that was read: its items follow them (items whose
    // highlight the video no longer holds leave the story); its offline items come back
    // shortly after, in slices (OfflineItemsRevived).
    void OnHighlightsLoadedToLibrary(const MediaFile& video, const LibraryHighlight::List& highlights);
    // A picked soundtrack is taken once it proves a regular, readable file (checked on a
    // thread of its own: a file on a share that does not answer must not hold the program).
    void OnMusicFileSelected(QString path);

signals:
    void HighlightsAddedToStory(const QVector<StoryHighlightInfo>& items);
    // These items left the story and no remaining item holds their highlight, or the whole
    // story is being started over.
    void HighlightsRemovedFromStory(const QVector<StoryHighlightInfo>& items);
    void HighlightChanged(int index, StoryHighlightInfo item);
    // Offline items at these positions (ascending) came back with their videos' highlights and
    // are played again. A disk of many videos coming back revives its items a few dozen per
    // event-loop turn, each slice announced once, so that the window goes on answering.
    void OfflineItemsRevived(const QVector<int>& positions);
    // Playable positions, highest first; the outro's is the item count before the deletion.
    void PlayableItemsDeletedFromStory(const QVector<int>& positions);
    void StoryStartedOver();
    // Source positions highest first and the destination, as MoveHighlights took them.
    void HighlightsReordered(const QVector<int>& positions, int destination);
    void StoryNameChanged(QString name);
    void StorySoundtrackChanged(QString path);
    // The saved soundtrack at path could not be reached; an empty path: none is missing now.
    void StorySoundtrackMissing(QString path);
    // The outro's information has been read and is valid from now on.
    void OutroMovieInfoLoaded();
    // A save of the story into the library database at this path failed. Said once: the
    // saves that fail after it are only logged, until one works again.
    void StorySaveFailed(QString databasePath);

private:
    static QUuid UniqueId(const LibraryHighlight& highlight);
    static QString JoinNumbers(const QVector<int>& numbers);
    // The corner a group anchored at origin covers besides its own; -1 for none.
    static int SecondGroupCorner(int origin);
    void ClearStory();
    void EmptyWithSignals();
    // Every change goes through here: it flags the story and schedules the save.
    void MarkChanged();
    void ScheduleSave();
    void OnSaveDue();
    bool OverlayFromRecord(int type, int origin, const QString& data, KVSkinLib::PositionedOverlay& overlay) const;
    // Checks the file off this thread; OnMusicFileChecked takes it or drops it.
    void CheckMusicFile(const QString& path, bool restored);
    void OnMusicFileChecked(const QString& path, bool restored, quint64 generation, bool usable);
    void OnOutroMovieInfoRead(const MovieInfo& info);
    // Offline items of the video at path whose highlight it holds come back to life: noted
    // here, revived by ReviveNextSlice, one slice per event-loop turn.
    void QueueRevival(const QString& path, const LibraryHighlight::List& highlights);
    void ReviveNextSlice();
    // Positions changed under a pass over the items: the next slice starts a new one.
    void RestartRevivalPass();

    QVector<StoryHighlightInfo> _highlights;
    QSet<QUuid> _highlightIds;
    LocalLibrary* _localLibrary;
    DbManager* _dbManager;
    QString _musicFilePath;
    // The restored soundtrack not taken yet: still being checked, or missing (_musicMissing).
    QString _restoredMusicPath;
    bool _musicMissing = false;
    // Saved items past the restored ones, and where they start among the stored rows.
    int _unloadedItemCount = 0;
    int _storedTailFrom = 0;
    QString _storyName;
    bool _outroOn = false;
    MovieInfo _outroMovieInfo;
    // The outro's file is being read on a worker.
    bool _outroReading = false;
    bool _savedStoryLoaded = false;
    // The story differs from what this run found saved: only then is it written at close.
    bool _changedSinceRestore = false;
    bool _saveFailureTold = false;
    // Counts the soundtrack changes: a check that a later change overtook is dropped.
    quint64 _musicGeneration = 0;
    // Shared with the threads of the soundtrack checks, which may outlive the model.
    struct MusicCheckRelay;
    std::shared_ptr<MusicCheckRelay> _musicCheckRelay;
    QTimer* _saveTimer = nullptr;
    QElapsedTimer _firstUnsavedChange;
    // The highlights of videos read since the current pass over the items began, by path,
    // and those the current pass looks for; where it stands.
    QHash<QString, LibraryHighlight::List> _revivalsDue;
    QHash<QString, LibraryHighlight::List> _revivalsInPass;
    int _revivalPosition = 0;
    QTimer* _revivalTimer = nullptr;
};

} // namespace Varnesk
