#pragma once

#include "CamData.h"
#include "KVTag.h"
#include "SkinTypes.h"

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QVector>
#include <QWidget>

class QAction;

namespace Varnesk {

class HighlightPreparer;
class MovieReader;
class MovieStreamer;
class MovieStreamerBase;
class StoryHighlight;
class StoryStreamer;

// The player widget the pages embed: owns what is played (a movie, one highlight of a movie,
// or a story) and the inner widget that draws it, passes play, pause, seek and the story's
// edits on to the player, relays the inner widget's requests to the page and the page's
// notices to the inner widget, and owns the player's keys. Main thread only.
//
// Every unload, replacing load and the destructor delete the player first and then announce
// MovieUnloaded(): receivers must not touch the old player in their handler. (A load of a
// prepared highlight deletes the old player a moment later, after its first picture is shown.)
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    enum SurfaceType { STNone = 0, STNative = 1, STGraphics = 2 };
    Q_ENUM(SurfaceType)
    enum SurfacePurpose { SPNone = 0, SPMovie = 1, SPStory = 2 };
    Q_ENUM(SurfacePurpose)

    // Skipping with the arrow keys, seconds.
    static constexpr double KSkipSeconds = 5.0;
    // How long after a highlight's load its neighbours begin to be prepared, ms.
    static constexpr int KPrepareDelayMs = 300;

    explicit VideoSurface(QWidget* parent = nullptr, SurfaceType type = STNone);
    ~VideoSurface() override;

    void InitVideoWidget(SurfacePurpose purpose, SurfaceType type);

    bool LoadMovie(const QString& path, double volume);
    bool LoadTag(const QString& path, KVTag& tag, double volume);
    // As LoadMovie and LoadTag, but the file is opened on a card-read thread (it may lie on a
    // card that answers late or not at all) and the player made when it is open: the surface
    // has no player meanwhile, and MovieOpened tells the end of the open. A later open, load or
    // unload replaces an open under way, whose file is then let go unheard. The tag must live
    // as long as the surface (the editor keeps the reference). A highlight prepared ahead (see
    // SetHighlightList) needs no open: it is loaded, and MovieOpened told, before OpenTag returns.
    void OpenMovie(const QString& path, double volume);
    void OpenTag(const QString& path, KVTag& tag, double volume);
    bool IsOpening() const { return _opening; }
    // The movie's highlights in the order the user steps through them. While one of them is
    // loaded (LoadTag, OpenTag) the one before it and the one after it are prepared beside
    // the window: loading either of them then shows its first picture at once, from the file
    // and decoders opened ahead. Another list or another movie drops what was prepared, as
    // does a story or an unload.
    void SetHighlightList(const QString& path, const QVector<KVTag>& tags);
    HighlightPreparer* GetHighlightPreparer() const { return _preparer; }
    // Ownership of the elements passes to the new story player.
    bool LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath, const QString& outroPath);
    void UnloadMovie();

    void PlayMovie();
    void PauseMovie();
    void StopMovie();
    bool IsPaused();
    bool IsRunning();
    void Seek(double seconds);
    double CurrentTime();
    bool IsFirstFrameRefreshed() const;
    bool ParentWidgetMousePress();
    void setBackgroundColor(QRgb color);

    void ShowOverlayPositionPlaceholders(bool group);
    void HideOverlayPositionPlaceholders();
    // False, with the elements left to the caller, without a story player.
    bool AddStoryHighlights(QVector<StoryHighlight*> highlights);
    // The same for highlights that join at their places (StoryStreamer::InsertStoryHighlights).
    bool InsertStoryHighlights(const QVector<QPair<int, StoryHighlight*>>& highlights);
    void ReorderHighlights(const QVector<int>& positions, int destination);
    void UpdateStoryHighlight(int index, const StoryHighlight& highlight);
    void DeleteStoryPlayableElems(const QVector<int>& positions);
    void SeekToPlayableItem(int index);
    void MuteHighlight(int index, bool muted);
    void SetHighlightOverlays(int index, const QVector<KVSkinLib::PositionedOverlay>& overlays);
    // While overridden, the story elements' own overlays are not announced.
    void OverrideOverlays(const QVector<KVSkinLib::PositionedOverlay>& overlays);
    void StopOverridingOverlays();
    void SetCurrentOverlays(const QVector<KVSkinLib::PositionedOverlay>& overlays);

    MovieStreamerBase* GetMovieStreamer() const { return _currentStreamer; }
    QWidget* GetVideoWidget() const { return _videoWidget; }
    SurfaceType GetSurfaceType() const { return _surfaceType; }
    SurfacePurpose GetSurfacePurpose() const { return _surfacePurpose; }
    bool IsHighlightMode() const { return _highlightMode; }
    bool IsOverridingOverlays() const { return _overrideOverlays; }

signals:
    void MovieLoaded(MovieStreamer* streamer);
    void HighlightLoaded(MovieStreamer* streamer, KVTag& tag);
    void StoryLoaded(StoryStreamer* streamer);
    void MovieUnloaded();
    // The end of OpenMovie or OpenTag: ok when the player is loaded (after MovieLoaded or
    // HighlightLoaded), false when the file could not be opened.
    void MovieOpened(const QString& path, bool ok);
    void LoadHighlight(QString path, KVTag tag);
    void BackToMovie(QString path);
    void EnterFullScreen();
    void ExitFullScreen();
    void ToggleFullScreen();
    void ToggledFullScreen(bool fullScreen);
    void BackgroundChanged(QRgb color);
    void HighlightsReloaded();
    void VolumeChanged(double volume);
    void OverlaysChanged(const KVSkinLib::PositionedOverlays& overlays);
    void OverlayPositionSelected(KVSkinLib::OriginSource corner);
    void ShowOverlayPlaceholders(bool group);
    void HideOverlayPlaceholders();
    void SkippedForward();
    void SkippedBackward();
    void ScrubbingStarted();
    void ScrubbingFinished();

public slots:
    void HighlightsSelectionChanged(const QList<KVTag>& tags, bool seek);
    void OnTogglePlayPause();
    void OnSkipForward();
    void OnSkipBackward();
    void OnStoryHighlightLoaded(int hlIndex);

private:
    void RecreateVideoWidget(SurfacePurpose purpose, SurfaceType type);
    void ConnectNativeWidget();
    void ConnectGraphicsView();
    // Deletes the loaded player, if any, and announces it.
    void DeleteStreamer();
    // As DeleteStreamer, for a player replaced by a prepared one: it is paused, let go and
    // announced at once, and deleted (its threads joined) only after the new picture is painted.
    void RetireStreamer();
    StoryStreamer* GetStoryStreamer() const;
    void Open(const QString& path, KVTag* tag, double volume);
    // Ends an open under way unheard.
    void CancelOpen();
    // Makes the player from the reader opened for the open of that ticket.
    void OnOpened(quint64 ticket, MovieReader* reader);
    bool SetUpMovie(MovieStreamer* streamer, double volume, KVTag* tag);
    // The player of the highlight when it was prepared; null otherwise.
    MovieStreamer* TakePrepared(const QString& path, const KVTag& tag);
    // Prepares the highlights beside the loaded one in the list (none when it is not in it).
    void PrepareNeighbours(const QString& path, const KVTag& tag);
    // Paints the first picture of a prepared player at once.
    void ShowPreparedPicture();
    // Drops every prepared highlight, and a preparation about to be asked for.
    void DropPrepared();
    QAction* AddShortcut(const QKeySequence& key, const char* name);

    MovieStreamerBase* _currentStreamer = nullptr; // owned
    QPointer<MovieStreamerBase> _retired;          // owned: replaced, deleted at the next event loop pass
    QWidget* _videoWidget = nullptr;               // owned
    SurfaceType _surfaceType;
    SurfacePurpose _surfacePurpose = SPNone;
    bool _highlightMode = false;    // the player plays one highlight loaded by LoadTag
    bool _overrideOverlays = false; // between OverrideOverlays and StopOverridingOverlays
    // The open under way: its ticket (the latest), path, tag (null for a whole movie) and volume.
    bool _opening = false;
    quint64 _openTicket = 0;
    QString _openPath;
    KVTag* _openTag = nullptr;
    double _openVolume = 1.0;
    HighlightPreparer* _preparer; // child
    quint64 _prepareTicket = 0;   // the latest neighbours asked for (their preparation starts a moment later)
    QString _listPath;            // the movie of the highlight list
    QVector<KVTag> _highlightList;
};

} // namespace Varnesk
