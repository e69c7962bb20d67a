#pragma once

#include "CamData.h"
#include "MovieStreamerBase.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class QMediaPlayer;

namespace Varnesk {

class ActionDataManager;
class MovieReader;
class MovieStreamerPrivate;
class StoryHighlight;
class StoryPlayableElem;

// Plays a story as one movie: its elements (the highlights, then the outro) laid end to end
// on one timeline that starts at 0. Only the current element has a playback engine; when it
// ends the next element's engine is made and started, and HighlightLoaded announces it. Each
// movie file is opened once, by one reader shared by all elements cut from it and kept
// while any element uses it. A soundtrack plays along on the story's timeline through a
// media player; setting one holds the story under the wait cursor until the soundtrack
// stands at the story's time. The loaded story can be edited in place.
//
// GUI thread only: the operations that matter say so in the log when called elsewhere.
class StoryStreamer : public MovieStreamerBase
{
    Q_OBJECT
public:
    // Never null. Takes ownership of the highlights, adds the outro when its file opens as a
    // movie, loads the first element (nothing plays until Play or Seek) and sets the soundtrack
    // (an empty path: none).
    static StoryStreamer* LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                                    const QString& outroPath);
    ~StoryStreamer() override;

    bool IsValid() const override;
    // Starts a stopped story from its first element; nothing while a run goes on.
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool Paused() const override;
    bool IsRunning() const override;
    QSize VideoSize() const override;
    double Duration() const override;
    // Seconds of the story's timeline; a time outside it is refused.
    void Seek(double seconds) override;
    double CurrentTime() const override;
    double StartTime() const override;
    double EndTime() const override;
    const KVSkinLib::CamDataStats& CurrentCamDataStats() const override;
    bool RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData) override;
    bool SeekPending() override;
    double GetVideoFPS() const override;
    const ActionDataManager* GetActionDataManager() const override;
    HighlightType GetHighlightType() const override;

    // -1 while no element is loaded.
    int GetCurrentPlayableItemIndex() const { return _currentPlayingIndex; }
    // The elements, the outro included.
    int GetPlayableItemsCount() const { return _playableItems.count(); }

    // The soundtrack: an empty path removes it.
    void SetBackgroundMusic(const QString& path);

    // Editing, by positions in the element list (the outro, when there is one, is last).
    // New highlights go before the outro; the player owns them.
    void AddStoryHighlights(QVector<StoryHighlight*> highlights);
    // Positions highest first.
    void DeleteStoryPlayableElems(const QVector<int>& positions);
    // Positions highest first; destination is a place in the list without them.
    void ReorderHighlights(const QVector<int>& positions, int destination);
    // Takes the path, range and muted flag of highlight (only read); overlays stay.
    void UpdateStoryHighlight(int position, const StoryHighlight& highlight);
    // Loads the element when it is not the current one and shows it from its start.
    void SeekToPlayableItem(int itemIndex);
    void MuteHighlight(int itemIndex, bool muted);
    // True when index is the current element.
    bool SetHighlightOverlays(int index, const KVSkinLib::PositionedOverlays& overlays);
    KVSkinLib::PositionedOverlays GetHighlightOverlays(int index) const;
    // Those positions whose movie has sound, in the given order.
    QList<int> FilterElementsWithAudio(const QList<int>& positions) const;
    void DeleteCurrentItemStreamer();
    void UpdateHlStartOffsets();

    // For the tools and tests that look beneath: an element (null out of range), where it
    // begins on the timeline (-1 out of range), the engine of the current element, the
    // soundtrack's player and the number of files held open.
    const StoryPlayableElem* GetPlayableItem(int index) const;
    double GetPlayableItemOffset(int index) const;
    MovieStreamerPrivate* Engine() const { return _movieStreamerPvt; }
    QMediaPlayer* MusicPlayer() const { return _mediaPlayer; }
    int GetMovieReadersCount() const { return _movieReaders.count(); }

signals:
    void HighlightLoaded(int index);
    // Every soundtrack synchronisation ends with it.
    void MusicSeekDone();

public slots:
    void OnMovieStopped(MovieStreamerBase::StopReason reason);
    void OnStartMusicSeek();
    void OnMusicSeekDone();

private:
    StoryStreamer(QVector<StoryHighlight*> highlights, const QString& outroPath);

    bool LoadPlayableItem(int idx);
    void SeekToPlayableItem(int hlIndex, double movieSeconds);
    void UnloadStory();
    // Opens the reader of a highlight's file unless one is open already.
    MovieReader* EnsureReader(const QString& path);
    KVSkinLib::CamDataStats HighlightStats(const StoryPlayableElem* elem) const;
    void UpdateCamStats();
    bool IsValidIndex(int index) const { return index >= 0 && index < _playableItems.count(); }
    bool IsOutro(int index) const;

    void PlayMusic();
    void PauseMusic();
    void StopMusic();
    void AdjustAudioVolume();
    void SyncMusicToVideo();
    bool HasMusic() const;

    QVector<StoryPlayableElem*> _playableItems;   // owned
    QHash<QString, MovieReader*> _movieReaders;   // owned; one per distinct path
    MovieStreamerPrivate* _movieStreamerPvt = nullptr; // owned
    double _storyDuration = 0.0;
    int _currentPlayingIndex = -1;
    KVSkinLib::CamDataStats _camDataStats;
    QVector<KVSkinLib::CamDataStats> _itemsCamDataStats; // one per highlight
    QMediaPlayer* _mediaPlayer = nullptr;         // owned
    bool _musicSyncInProgress = false;
    bool _resumeAfterMusicSeek = false;
    int _musicSeekRetries = 0;
    // Counts the engines made and dropped: an end reported by an engine already replaced is
    // ignored.
    quint64 _engineGeneration = 0;
    // Counts the soundtrack synchronisations: the timers of one that ended are dropped.
    quint64 _musicSyncGeneration = 0;
};

} // namespace Varnesk
