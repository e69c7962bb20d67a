#pragma once

#include "CamData.h"
#include "MovieStreamerBase.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

namespace Varnesk {

class ActionDataManager;
class MovieReader;
class MovieStreamerPrivate;
class StoryHighlight;
class StoryCodecPreparer;
class StoryPlayableElem;
class StoryReaderOpener;
class SoundtrackMixer;
struct SoundtrackPcm;
struct PreparedDecoders;

// Plays a story as one movie: its elements (the highlights, then the outro) laid end to end
// on one timeline that starts at 0. Only the current element has a playback engine; when it
// ends the next element's engine is made and started, and HighlightLoaded announces it. Each
// movie file is opened once, by one reader shared by all elements cut from it and kept
// while any element uses it. A soundtrack plays along on the story's timeline: read whole
// on a worker and mixed into the sound of the element that plays, frame by frame at the
// story time of that sound, with the story export's gains (SoundtrackMix). Setting one holds
// a playing story under the wait cursor until it has been read. The loaded story can be
// edited in place.
//
// The files are opened on a few workers, the first element's first, then the outro's, then the
// others in story order: the story comes up element by element. An element whose file is not
// open yet is loaded (and shown, sought or started as asked) as soon as it is; meanwhile no
// element is loaded. The outro joins the story once its file has opened. FilesOpened tells
// when no file is being opened any more (nor the decoders of the element that waited for one).
//
// A file's sensor data is read after the file has opened, those of the element that waits or
// plays first: an element comes up without it. Once it is read (SensorDataRead) the
// statistics (CurrentCamDataStats) count it, and the element that plays shows its values and
// gives it to the gauges (GetActionDataManager); views lay their gauges out again then.
//
// Neither are an element's decoders opened on the GUI thread where it can be helped: those
// of the element after the current one are prepared on a worker ahead of the cut, those of
// the first element beside the other files' opening once its own has opened, and a jump to another element (SeekToPlayableItem, a Seek
// into another element) loads it once its decoders have been prepared on the worker.
// Meanwhile the element jumped to is the current one by its index, with no engine yet.
//
// GUI thread only: the operations that matter say so in the log when called elsewhere.
class StoryStreamer : public MovieStreamerBase
{
    Q_OBJECT
public:
    // Never null; returns at once. Takes ownership of the highlights, starts opening their
    // files, adds the outro when its file opens as a movie, loads the first element once its
    // file is open (nothing plays until Play or Seek) and sets the soundtrack (an empty path:
    // none).
    static StoryStreamer* LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                                    const QString& outroPath);
    // Looks up the sound output device on a worker, once per process, so that the first
    // movie the window opens finds it and plays with its sound. Returns at once; call it early.
    static void WarmUpSound();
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

    // The element loaded, or the one a jump goes to while its decoders are being prepared;
    // -1 while none is (also while the file of the element jumped to is being opened).
    int GetCurrentPlayableItemIndex() const;
    // The elements, the outro included.
    int GetPlayableItemsCount() const { return _playableItems.count(); }

    // The soundtrack: an empty path removes it. It is read on a worker; meanwhile a playing
    // story is held (MusicSyncBusy) and MusicSeekDone tells when it has been read (or could
    // not be, the story then playing without it).
    void SetBackgroundMusic(const QString& path);
    QString BackgroundMusic() const { return _musicPath; }

    // Editing, by positions in the element list (the outro, when there is one, is last).
    // New highlights go before the outro; the player owns them.
    void AddStoryHighlights(QVector<StoryHighlight*> highlights);
    // Highlights that join the story at their own places: each with its position in the
    // element list once all have joined, the positions ascending (beyond the highlights: before
    // the outro). The player owns them; their files are opened as the story's are. The loaded
    // element (or the one waiting for its file) stays as it is, at its new place: what is
    // shown does not change, and a running story runs on.
    void InsertStoryHighlights(const QVector<QPair<int, StoryHighlight*>>& highlights);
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
    // soundtrack's mixer and the number of files held open.
    const StoryPlayableElem* GetPlayableItem(int index) const;
    double GetPlayableItemOffset(int index) const;
    MovieStreamerPrivate* Engine() const { return _movieStreamerPvt; }
    const SoundtrackMixer* Soundtrack() const { return _soundtrack.get(); }
    int GetMovieReadersCount() const { return _movieReaders.count(); }
    // Files of the story are still being opened.
    bool IsOpeningFiles() const;
    // The sensor data of some of the story's files is still being read.
    bool IsReadingSensorData() const;
    // Between MusicSyncBusy(true) and MusicSyncBusy(false).
    bool IsSyncingMusic() const { return _musicSyncInProgress; }

signals:
    void HighlightLoaded(int index);
    // The last file being opened has been opened (or has failed to open).
    void FilesOpened();
    // The sensor data of a file of the story has been read (or it has none): the statistics
    // count it, and GetActionDataManager gives it while an element cut from it is loaded.
    void SensorDataRead(const QString& path);
    // Every soundtrack set or removed ends with it.
    void MusicSeekDone();
    // The reading of a soundtrack that holds the story back has started (true) or ended
    // (false): the views show that they wait (MusicSyncCursor).
    void MusicSyncBusy(bool busy);

public slots:
    void OnMovieStopped(MovieStreamerBase::StopReason reason);

private:
    StoryStreamer(QVector<StoryHighlight*> highlights, const QString& outroPath);

    // What is done with an element whose file is still being opened, once it is open.
    enum class Deferred
    {
        Load,  // loaded only
        Seek,  // loaded and sought (SeekToPlayableItem)
        Start  // loaded and started (Play, or the previous element's end)
    };
    struct PendingLoad
    {
        const StoryPlayableElem* elem = nullptr; // null: nothing waits
        Deferred action = Deferred::Load;
        double movieSeconds = 0.0;
        bool stayPaused = true;
        // The file is open and the decoders are being prepared (otherwise the file is
        // being opened).
        bool awaitsDecoders = false;
        // A running story paused while the element waits: it comes up paused at its start,
        // and Pause resumes the run (the load is then a Start again).
        bool pausedRun = false;
    };

    bool LoadPlayableItem(int idx);
    // True when the element's file is still being opened: the load is deferred until it is.
    bool DeferLoad(int idx, Deferred action, double movieSeconds = 0.0, bool stayPaused = true);
    // True when the element's decoders are not prepared yet: they are prepared on a worker
    // and the load is deferred until they are. False when they are ready, or when its file
    // cannot be played (loading it then fails at once).
    bool DeferForDecoders(int idx, Deferred action, double movieSeconds, bool stayPaused);
    // The deferred load: the element is loaded and shown, sought or started as asked.
    void LoadPending();
    // GUI thread: the decoders prepared for a file have landed.
    void OnDecodersPrepared(const QString& path);
    void SeekToPlayableItem(int hlIndex, double movieSeconds);
    void UnloadStory();
    // Asks for the reader of a highlight's file unless one is open or being opened already;
    // prepareDecoders: its decoders are prepared on the worker too.
    void EnsureReader(const QString& path, bool prepareDecoders = false);
    // GUI thread: a file has been opened; takes the reader (its decoders may follow).
    void OnReaderOpened(const QString& path, MovieReader* reader);
    // GUI thread: the decoders prepared beside the opening of a file whose element waited for
    // it (empty: they could not be made).
    void OnDecodersOpened(const QString& path, PreparedDecoders decoders);
    // The reader of path is in, with the decoders prepared at its opening when there were
    // any: the element after the current one has its decoders prepared, and one waiting for
    // the file loads.
    void DecodersSettled(const QString& path);
    // GUI thread: the sensor data of a file has been read (null: it has none); taken by its
    // reader.
    void OnSensorDataRead(const QString& path, ActionDataManager* data);
    // The statistics of the highlights cut from that file, and the story's.
    void UpdateStatsOf(const QString& path);
    // Has the decoders of the element after idx prepared on a worker, when its file is open.
    void PrepareNext(int idx);
    void AddOutro(const QString& path, MovieReader* reader);
    void StartDeferred();
    // Pause of a running story whose element is still waiting for its file or decoders.
    void PauseWaitingElement();
    // A run waits for its element to start it, or waits paused.
    bool IsRunWaiting() const;
    // The story has ended (or was stopped): rewound to its first element, paused.
    void EndStory();
    KVSkinLib::CamDataStats HighlightStats(const StoryPlayableElem* elem) const;
    void UpdateCamStats();
    bool IsValidIndex(int index) const { return index >= 0 && index < _playableItems.count(); }
    bool IsOutro(int index) const;

    // The current element's own volume and the soundtrack's place and gain under it.
    void AdjustAudioVolume();
    // Reads the soundtrack on a worker, holding a playing story until it has been read.
    void SyncMusicToVideo();
    // GUI thread: the soundtrack of that request has been read (null: it could not be).
    void OnMusicRead(quint64 request, std::shared_ptr<const SoundtrackPcm> pcm, const QString& error);
    void OnMusicSeekDone();
    bool HasMusic() const;

    QVector<StoryPlayableElem*> _playableItems;   // owned
    QHash<QString, MovieReader*> _movieReaders;   // owned; one per distinct path
    MovieStreamerPrivate* _movieStreamerPvt = nullptr; // owned
    double _storyDuration = 0.0;
    int _currentPlayingIndex = -1;
    KVSkinLib::CamDataStats _camDataStats;
    QVector<KVSkinLib::CamDataStats> _itemsCamDataStats; // one per highlight
    std::unique_ptr<SoundtrackMixer> _soundtrack; // the engines' sound decoders use it
    QString _musicPath;
    StoryReaderOpener* _opener = nullptr;         // owned
    StoryCodecPreparer* _codecs = nullptr;        // owned
    QString _outroPath;                           // while the outro's file is being opened
    PendingLoad _pendingLoad;
    bool _musicSyncInProgress = false;
    bool _resumeAfterMusicSeek = false;
    // Counts the engines made and dropped: an end reported by an engine already replaced is
    // ignored.
    quint64 _engineGeneration = 0;
    // Counts the soundtrack requests: a file read for one replaced since is dropped.
    quint64 _musicRequest = 0;
};

} // namespace Varnesk
