#pragma once

#include "CamData.h"
#include "MovieStreamerBase.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace Varnesk {

class ActionDataManager;
class MovieReader;
class MovieStreamerPrivate;
class StoryHighlight;

// Plays a story: its elements one after another over their ranges, as one timeline that
// starts at 0 and lasts as long as the elements together. One playback engine exists, for
// the element being played; moving to another element replaces it and announces the new
// element with HighlightLoaded. The soundtrack and the outro are kept but not played.
//
// Main thread only, like every player; RefreshVideo says so in the log when it is not.
class StoryStreamer : public MovieStreamerBase
{
    Q_OBJECT
public:
    // Never null. Takes ownership of the elements and loads the first one (nothing plays
    // until Play or Seek).
    static StoryStreamer* LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                                    const QString& outroPath);
    ~StoryStreamer() override;

    bool IsValid() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool Paused() const override;
    bool IsRunning() const override;
    // The element now loaded; an empty size while none is.
    QSize VideoSize() const override;
    double Duration() const override;
    // Seconds of the story's timeline.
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
    int GetPlayableItemCount() const { return _playableItems.count(); }
    // Null for an index out of range.
    const StoryHighlight* GetPlayableItem(int index) const;
    // Where the element begins on the story's timeline; -1 for an index out of range.
    double GetPlayableItemOffset(int index) const;
    QString GetMusicPath() const { return _musicPath; }
    QString GetOutroPath() const { return _outroPath; }

    KVSkinLib::PositionedOverlays GetHighlightOverlays(int index) const;
    // True only when index is the element now playing.
    bool SetHighlightOverlays(int index, const KVSkinLib::PositionedOverlays& overlays);
    // Appends the elements and takes ownership.
    void AddStoryHighlights(QVector<StoryHighlight*> highlights);
    // Moves the elements at positions (in their order) before the element that stood at
    // destination (the end when destination is the count), then seeks to the first moved one.
    void ReorderHighlights(const QVector<int>& positions, int destination);
    void UpdateStoryHighlight(int index, const StoryHighlight& highlight);
    // Deletes the elements, then seeks to the one that now stands at the first deleted place.
    void DeleteStoryPlayableElems(const QVector<int>& positions);
    // Loads the element (when it is not the loaded one) and seeks to its start.
    void SeekToPlayableItem(int index);
    void MuteHighlight(int index, bool muted);

    // The engine of the element now loaded, for the tools and tests that look beneath.
    MovieStreamerPrivate* Engine() const { return _engine; }

signals:
    void HighlightLoaded(int index);

private:
    StoryStreamer(QVector<StoryHighlight*> highlights, const QString& musicPath, const QString& outroPath);

    // Replaces the engine with one for the element (the first loadable one from index on
    // when skipForward); announces it. False when none could be opened.
    bool LoadPlayableItem(int index, bool skipForward = false);
    void UnloadPlayableItem();
    void OnEngineStopped(MovieStreamerBase::StopReason reason);
    void RestOnStoryStart();
    void ApplyVolume();
    void RecomputeOffsets();
    void RecomputeStatistics();
    int ItemAt(double storySeconds) const;
    bool IsValidIndex(int index) const { return index >= 0 && index < _playableItems.count(); }

    // The story's elements and where they begin on its timeline.
    QVector<StoryHighlight*> _playableItems; // owned
    QVector<double> _startOffsets;           // seconds, one per element
    QString _musicPath;
    QString _outroPath;

    // The element being played and its engine.
    int _currentPlayingIndex = -1;
    MovieReader* _reader = nullptr;          // owned
    MovieStreamerPrivate* _engine = nullptr; // owned
    quint64 _engineGeneration = 0;           // counts the engines made and dropped

    // Statistics of the story for the overlays' scales, from each movie's sensor data.
    KVSkinLib::CamDataStats _statistics;
    QHash<QString, ActionDataManager*> _sensorData; // owned; null for a movie without
};

} // namespace Varnesk
