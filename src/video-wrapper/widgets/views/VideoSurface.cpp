/*
 * Owns one video widget and one current streamer and connects them through signals: loading,
 * unloading and overlay changes are announced, and whichever widget exists at the time reacts. The
 * Load methods open a file within the call, while the Open methods read it on a pool thread and
 * finish in OnOpened on the event loop. Two counters, one for opens and one for preparations, let
 * a later request void an earlier one. Around a highlight being played its list neighbours are
 * prepared, so that moving to one swaps players instead of opening a file.
 */
#include "VideoSurface.h"

#include "CardReadPool.h"
#include "HighlightPreparer.h"
#include "Logger.h"
#include "MovieReader.h"
#include "MovieStreamer.h"
#include "StoryGraphicsView.h"
#include "StoryHighlight.h"
#include "MusicSyncCursor.h"
#include "StoryStreamer.h"
#include "VideoGraphicsView.h"
#include "VideoGraphicsViewBase.h"
#include "VideoNativeWidget.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Varnesk {

VideoSurface::VideoSurface(QWidget* parent, SurfaceType type)
    : QWidget(parent)
    , _surfaceType(STNone)
    , _preparer(new HighlightPreparer(this))
{
    // From "nothing", so that a native surface gets its widget here.
    RecreateVideoWidget(SPNone, type);

    connect(AddShortcut(QKeySequence(Qt::Key_Space), "actionPlayPause"), &QAction::triggered, this,
            &VideoSurface::OnTogglePlayPause);
    // Qt's control modifier: the Ctrl key here, the Command key on the Mac.
    connect(AddShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_F), "actionToggleFullScreen"),
            &QAction::triggered, this, &VideoSurface::ToggleFullScreen);
    connect(AddShortcut(QKeySequence(Qt::Key_Escape), "actionExitFullScreen"), &QAction::triggered, this,
            &VideoSurface::ExitFullScreen);
    connect(AddShortcut(QKeySequence(Qt::Key_Right), "actionSkipForward"), &QAction::triggered, this,
            &VideoSurface::OnSkipForward);
    connect(AddShortcut(QKeySequence(Qt::Key_Left), "actionSkipBackward"), &QAction::triggered, this,
            &VideoSurface::OnSkipBackward);
}

VideoSurface::~VideoSurface()
{
    // The widget goes first: its destructor still disconnects from the streamer, and the
    // MovieUnloaded sent by DeleteStreamer must not reach a widget that is gone.
    if (_videoWidget) {
        disconnect(this, nullptr, _videoWidget, nullptr);
        delete _videoWidget;
        _videoWidget = nullptr;
    }
    DeleteStreamer();
}

QAction* VideoSurface::AddShortcut(const QKeySequence& key, const char* name)
{
    // Qt's default context: active while the surface is visible in the active window.
    QAction* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(key);
    // Adding the action to the widget makes the shortcut work; the parent given above only settles
    // who deletes it.
    addAction(action);
    return action;
}

void VideoSurface::InitVideoWidget(SurfacePurpose purpose, SurfaceType type)
{
    RecreateVideoWidget(purpose, type);
}

// Does nothing when both type and purpose stay the same. A change of purpose alone rebuilds even a
// native widget, since its load connections depend on the purpose: a native surface made with
// SPNone is replaced once SPMovie is set. A loaded streamer survives the change, and a movie
// streamer is announced again to the new widget.
void VideoSurface::RecreateVideoWidget(SurfacePurpose purpose, SurfaceType type)
{
    if (type == _surfaceType && purpose == _surfacePurpose)
        return;
    _surfaceType = type;
    _surfacePurpose = purpose;

    if (_videoWidget) {
        disconnect(this, nullptr, _videoWidget, nullptr);
        // A widget takes a new layout only when it has none, so the old one is deleted before the
        // QVBoxLayout below is made.
        if (QLayout* old = layout()) {
            old->removeWidget(_videoWidget);
            delete old;
        }
        delete _videoWidget;
        _videoWidget = nullptr;
    }

    // A graphics type with the purpose SPNone matches no branch: the surface stays empty until
    // InitVideoWidget names a movie or a story. A native type gets its widget whatever the
    // purpose.
    if (type == STNative)
        _videoWidget = new VideoNativeWidget(this);
    else if (type == STGraphics && purpose == SPMovie)
        _videoWidget = new VideoGraphicsView(this);
    else if (type == STGraphics && purpose == SPStory)
        _videoWidget = new StoryGraphicsView(this);
    if (!_videoWidget)
        return;

    if (StoryGraphicsView* story = qobject_cast<StoryGraphicsView*>(_videoWidget)) {
        connect(this, &VideoSurface::OverlaysChanged, story, &StoryGraphicsView::OnOverlaysChanged);
        connect(this, &VideoSurface::ShowOverlayPlaceholders, story, &StoryGraphicsView::OnShowOverlayPlaceholders);
        connect(this, &VideoSurface::HideOverlayPlaceholders, story, &StoryGraphicsView::OnHideOverlayPlaceholders);
        connect(story, &StoryGraphicsView::OverlayPositionSelected, this, &VideoSurface::OverlayPositionSelected);
    }

    _videoWidget->setObjectName("_videoWidget");
    QVBoxLayout* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_videoWidget);

    if (type == STNative)
        ConnectNativeWidget();
    else
        ConnectGraphicsView();
}

void VideoSurface::ConnectNativeWidget()
{
    VideoNativeWidget* native = static_cast<VideoNativeWidget*>(_videoWidget);
    connect(this, &VideoSurface::MovieUnloaded, native, &VideoNativeWidget::OnMovieUnloaded);
    connect(this, &VideoSurface::BackgroundChanged, native, &VideoNativeWidget::setBackgroundColor);
    // The native widget plays movies and highlights only; a story has nothing to draw it.
    if (_surfacePurpose != SPMovie)
        return;
    connect(native, &VideoNativeWidget::ToggleFullScreen, this, &VideoSurface::ToggleFullScreen);
    connect(this, &VideoSurface::MovieLoaded, native, &VideoNativeWidget::OnMovieLoaded);
    // The widget takes the record by value: it neither edits nor keeps it.
    connect(this, &VideoSurface::HighlightLoaded, native,
            [native](MovieStreamer* streamer, KVTag& tag) { native->OnHighlightLoaded(streamer, tag); });
    connect(this, &VideoSurface::ToggledFullScreen, native, &VideoNativeWidget::ToggledFullScreen);
    // A movie loaded before the widget was replaced is announced again; with a story or nothing
    // loaded the cast gives null.
    if (MovieStreamer* movie = qobject_cast<MovieStreamer*>(_currentStreamer))
        emit MovieLoaded(movie);
}

void VideoSurface::ConnectGraphicsView()
{
    // The cast holds because this is reached only after one of the two graphics views was made.
    // Which of them it is gets decided below by qobject_cast.
    VideoGraphicsViewBase* view = static_cast<VideoGraphicsViewBase*>(_videoWidget);
    connect(this, &VideoSurface::MovieUnloaded, view, &VideoGraphicsViewBase::OnMovieUnloaded);
    connect(this, &VideoSurface::BackgroundChanged, view, &VideoGraphicsViewBase::setBackgroundColor);

    if (StoryGraphicsView* story = qobject_cast<StoryGraphicsView*>(view)) {
        connect(this, &VideoSurface::StoryLoaded, story, &StoryGraphicsView::OnStoryLoaded);
        connect(this, &VideoSurface::ScrubbingStarted, story, &StoryGraphicsView::OnScrubbingStarted);
        connect(this, &VideoSurface::ScrubbingFinished, story, &StoryGraphicsView::OnScrubbingFinished);
        return;
    }

    VideoGraphicsView* movieView = static_cast<VideoGraphicsView*>(view);
    connect(movieView, &VideoGraphicsView::ToggleFullScreen, this, &VideoSurface::ToggleFullScreen);
    connect(this, &VideoSurface::MovieLoaded, movieView, &VideoGraphicsView::OnMovieLoaded);
    connect(this, &VideoSurface::HighlightLoaded, movieView, &VideoGraphicsView::OnHighlightLoaded);
    connect(this, &VideoSurface::ToggledFullScreen, movieView, &VideoGraphicsView::ToggledFullScreen);
    connect(movieView, &VideoGraphicsView::LoadHighlight, this, &VideoSurface::LoadHighlight);
    connect(movieView, &VideoGraphicsView::HighlightsReloaded, this, &VideoSurface::HighlightsReloaded);
    connect(movieView, &VideoGraphicsView::BackToMovie, this, &VideoSurface::BackToMovie);
    if (!_currentStreamer)
        return;
    MovieStreamer* movieStreamer = qobject_cast<MovieStreamer*>(_currentStreamer);
    LOG_ASSERT(NULL != movieStreamer);
    if (movieStreamer)
        emit MovieLoaded(movieStreamer);
}

// The pointer and the mode are reset before MovieUnloaded goes out, so slots that query the
// surface find nothing loaded. The streamer no longer exists by then, so a slot must not use a
// pointer it kept. With nothing loaded no signal is sent.
void VideoSurface::DeleteStreamer()
{
    // A player replaced a moment ago goes now too: an unload lets every file go.
    delete _retired.data();
    if (!_currentStreamer)
        return;
    delete _currentStreamer;
    _currentStreamer = nullptr;
    _highlightMode = false;
    emit MovieUnloaded();
}

// The quick counterpart of DeleteStreamer, for when the next player is already at hand: the old
// one is silenced and deleted later, so the switch does not wait for its threads. At most one
// retired player is kept; an earlier one is deleted here at once.
void VideoSurface::RetireStreamer()
{
    if (!_currentStreamer)
        return;
    MovieStreamerBase* old = _currentStreamer;
    _currentStreamer = nullptr;
    _highlightMode = false;
    // Silent and still from now on; its threads are joined once the next picture is painted.
    old->disconnect();
    // Pause is a toggle, so it is called only on a player that is running and not paused. The
    // disconnect above comes first so that nobody hears this pause.
    if (old->IsRunning() && !old->Paused())
        old->Pause();
    delete _retired.data();
    _retired = old;
    old->deleteLater();
    emit MovieUnloaded();
}

// Null with nothing loaded and also with a movie loaded, which is how the story methods below turn
// into no-ops.
StoryStreamer* VideoSurface::GetStoryStreamer() const
{
    return qobject_cast<StoryStreamer*>(_currentStreamer);
}

bool VideoSurface::LoadMovie(const QString& path, double volume)
{
    LOG_ASSERT(SPMovie == _surfacePurpose);
    // Cancelled first, so that a file still being opened on the pool cannot replace this movie
    // when it arrives.
    CancelOpen();
    DeleteStreamer();
    // The highlights of the same movie stay prepared: the user may go on to one of them.
    if (path != _listPath)
        DropPrepared();
    return SetUpMovie(MovieStreamer::LoadMovie(path, -1, -1), volume, nullptr);
}

// The preparer is asked before the old player goes, as the answer decides how it goes: retired
// when a prepared streamer is there, deleted before the file is opened otherwise. When the load
// fails the previous player is gone all the same, and false is returned.
bool VideoSurface::LoadTag(const QString& path, KVTag& tag, double volume)
{
    LOG_ASSERT(SPMovie == _surfacePurpose);
    CancelOpen();
    MovieStreamer* streamer = TakePrepared(path, tag);
    const bool prepared = streamer != nullptr;
    if (prepared)
        RetireStreamer();
    else
        DeleteStreamer();
    if (!streamer)
        streamer = MovieStreamer::LoadMovie(path, double(tag.start), double(tag.end));
    const bool loaded = SetUpMovie(streamer, volume, &tag);
    if (prepared)
        ShowPreparedPicture();
    PrepareNeighbours(path, tag);
    return loaded;
}

void VideoSurface::ShowPreparedPicture()
{
    // Painted now, before the player starts decoding: on a busy machine a paint that waits for
    // the event loop competes with the decoder's threads for the processors.
    auto* view = qobject_cast<QAbstractScrollArea*>(_videoWidget);
    // Null for the native widget, which waits for its scheduled paint. Unlike update(), repaint()
    // paints before it returns, so the widget must already have been given the streamer by
    // SetUpMovie.
    if (view && view->isVisible())
        view->viewport()->repaint();
}

MovieStreamer* VideoSurface::TakePrepared(const QString& path, const KVTag& tag)
{
    // The times are widened from float to double just as in PrepareNeighbours, so one record gives
    // the same range in both places. The streamer taken becomes the surface's to delete.
    return _preparer->Take(path, HighlightPreparer::Range{double(tag.start), double(tag.end)});
}

// Replaces the list that PrepareNeighbours searches. An unchanged list returns early and leaves
// the prepared players alone.
void VideoSurface::SetHighlightList(const QString& path, const QVector<KVTag>& tags)
{
    // Only the id and the two times count: a record that differs in another field is taken as the
    // same, and the stored list is kept.
    const auto same = [](const KVTag& a, const KVTag& b) {
        return std::memcmp(a.uuid, b.uuid, sizeof(a.uuid)) == 0 && a.start == b.start && a.end == b.end;
    };
    if (path == _listPath && std::equal(tags.begin(), tags.end(), _highlightList.begin(), _highlightList.end(), same))
        return;
    _listPath = path;
    _highlightList = tags;
    MovieStreamer* movie = qobject_cast<MovieStreamer*>(_currentStreamer);
    if (_highlightMode && movie && movie->Path() == path) {
        // Only the times are filled in, because PrepareNeighbours looks at nothing else in the
        // record.
        KVTag shown;
        shown.start = float(movie->StartTime());
        shown.end = float(movie->EndTime());
        PrepareNeighbours(path, shown);
    } else {
        DropPrepared();
    }
}

// Finds the highlight in the list and schedules the preparation of the next and the previous one.
// In a list of 10-15, 20-26 and 30-34 s, playing 20-26 gives index 1 and the ranges 30-34 and
// 10-15, in that order; playing 10-15 gives only 20-26, as index -1 is skipped.
void VideoSurface::PrepareNeighbours(const QString& path, const KVTag& tag)
{
    int index = -1;
    // With another movie's path the loop does not run and the index stays -1. The tolerance is a
    // thousandth of a second, so starts of 12.3456 and 12.3460 match; among duplicates the first
    // wins.
    for (int i = 0; i < _highlightList.size() && index < 0 && path == _listPath; ++i) {
        // The start and end tell the highlight played (its record may have been trimmed since).
        if (std::fabs(_highlightList[i].start - tag.start) < 1e-3f && std::fabs(_highlightList[i].end - tag.end) < 1e-3f)
            index = i;
    }
    if (index < 0) {
        DropPrepared();
        return;
    }
    QVector<HighlightPreparer::Range> ranges;
    for (int i : {index + 1, index - 1}) {
        if (i >= 0 && i < _highlightList.size())
            ranges.append({double(_highlightList[i].start), double(_highlightList[i].end)});
    }
    // After the loaded highlight has started: the preparation opens files and decodes, which
    // the start itself need not compete with.
    const quint64 ticket = ++_prepareTicket;
    // A later call or DropPrepared raises the counter, so a timer started earlier finds its number
    // outdated and does nothing: someone stepping quickly through the highlights gets neighbours
    // prepared only for the last. With the surface as context, the timer's call is dropped once
    // the surface is destroyed.
    QTimer::singleShot(KPrepareDelayMs, this, [this, ticket, path, ranges]() {
        if (ticket == _prepareTicket)
            _preparer->Keep(path, ranges);
    });
}

void VideoSurface::DropPrepared()
{
    // Without this, a preparation still waiting for its timer would fill the preparer again after
    // the clearing.
    ++_prepareTicket;
    _preparer->Clear();
}

// The common last step of loading and opening. A tag selects highlight mode and the
// HighlightLoaded signal, a null tag the whole movie. The caller must already have deleted or
// retired the previous streamer, because the pointer is simply overwritten here. A null streamer
// announces nothing and returns false.
bool VideoSurface::SetUpMovie(MovieStreamer* streamer, double volume, KVTag* tag)
{
    if (streamer) {
        // The volume is set before the surface listens, so it is not echoed to the page.
        streamer->Volume(volume);
        _highlightMode = tag != nullptr;
        connect(streamer, &MovieStreamer::VolumeChanged, this, &VideoSurface::VolumeChanged);
        // Queries answer as if nothing were loaded while the announcement runs.
        if (tag)
            emit HighlightLoaded(streamer, *tag);
        else
            emit MovieLoaded(streamer);
    }
    _currentStreamer = streamer;
    return streamer != nullptr;
}

void VideoSurface::OpenMovie(const QString& path, double volume)
{
    Open(path, nullptr, volume);
}

// The record is kept by pointer until the file is open, so it must outlive the call, up to
// MovieOpened or to the next load, open or unload.
void VideoSurface::OpenTag(const QString& path, KVTag& tag, double volume)
{
    Open(path, &tag, volume);
}

// Returns before the movie is there, except with a prepared highlight: then MovieOpened is sent
// from within this call, and a caller must be ready for it that early.
void VideoSurface::Open(const QString& path, KVTag* tag, double volume)
{
    LOG_ASSERT(SPMovie == _surfacePurpose);
    CancelOpen();
    // A prepared highlight needs no open: its player is there at once.
    MovieStreamer* prepared = tag ? TakePrepared(path, *tag) : nullptr;
    if (prepared)
        RetireStreamer();
    else
        DeleteStreamer();
    if (prepared) {
        const bool loaded = SetUpMovie(prepared, volume, tag);
        ShowPreparedPicture();
        PrepareNeighbours(path, *tag);
        emit MovieOpened(path, loaded);
        return;
    }
    if (!tag && path != _listPath)
        DropPrepared();
    const quint64 ticket = ++_openTicket;
    _opening = true;
    _openPath = path;
    _openTag = tag;
    _openVolume = volume;
    // Tested only inside the call queued below, which runs on the application's thread, where the
    // surface lives.
    QPointer<VideoSurface> self(this);
    CardReadPool()->start([self, ticket, path]() {
        auto* reader = new MovieReader(path, true);
        // Posted to the application object and not to the surface: a call queued for a destroyed
        // surface would be dropped, and nobody would be left to delete the reader.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ticket, reader]() {
                if (self) {
                    self->OnOpened(ticket, reader);
                    return;
                }
                // The surface went meanwhile: the file is let go beside the window too.
                CardReadPool()->start([reader]() { delete reader; });
            },
            Qt::QueuedConnection);
    });
}

// Does not stop a read already under way on the pool. The raised ticket makes OnOpened reject its
// result, and the pointer to the caller's record is forgotten.
void VideoSurface::CancelOpen()
{
    ++_openTicket;
    _opening = false;
    _openTag = nullptr;
}

// Ends an open on the application's thread. After two quick opens the first reader arrives with an
// outdated ticket and is only deleted; the second one is set up.
void VideoSurface::OnOpened(quint64 ticket, MovieReader* reader)
{
    if (ticket != _openTicket) {
        // Replaced by a later open or load: its file is let go beside the window.
        CardReadPool()->start([reader]() { delete reader; });
        return;
    }
    // Copied out and reset before SetUpMovie, because a slot reacting to its announcement may
    // start another open and overwrite these members.
    KVTag* tag = _openTag;
    const QString path = _openPath;
    _opening = false;
    _openTag = nullptr;
    // With no tag both ends are -1, the same values LoadMovie passes for a whole movie.
    MovieStreamer* streamer = reader->IsValid()
                                  ? MovieStreamer::FromReader(reader, tag ? double(tag->start) : -1,
                                                              tag ? double(tag->end) : -1)
                                  : nullptr;
    // A reader that failed to open produced no streamer and is still to be deleted here. The null
    // streamer then makes SetUpMovie return false, which MovieOpened reports.
    if (!reader->IsValid())
        CardReadPool()->start([reader]() { delete reader; });
    const bool loaded = SetUpMovie(streamer, _openVolume, tag);
    if (tag)
        PrepareNeighbours(path, *tag);
    emit MovieOpened(path, loaded);
}

bool VideoSurface::LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                             const QString& outroPath)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    CancelOpen();
    DeleteStreamer();
    DropPrepared();
    StoryStreamer* streamer = StoryStreamer::LoadStory(std::move(highlights), musicPath, outroPath);
    // Set before the announcements, unlike in SetUpMovie: OnStoryHighlightLoaded below finds the
    // streamer through this member.
    _currentStreamer = streamer;
    if (streamer) {
        MusicSyncCursor::Follow(streamer);
        // The first element comes once its file is open, announced by HighlightLoaded.
        if (streamer->GetCurrentPlayableItemIndex() >= 0)
            OnStoryHighlightLoaded(streamer->GetCurrentPlayableItemIndex());
        // An element that was current before this connection has been handled by the direct call
        // above; later ones arrive through the signal.
        connect(streamer, &StoryStreamer::HighlightLoaded, this, &VideoSurface::OnStoryHighlightLoaded);
        emit StoryLoaded(streamer);
    }
    return _currentStreamer != nullptr;
}

void VideoSurface::UnloadMovie()
{
    // The order matters: first no open can arrive any more, then the current and retired players
    // go, and last the prepared ones.
    CancelOpen();
    DeleteStreamer();
    DropPrepared();
}

// Pause toggles, so on a paused player it resumes. A player that is already playing is left alone.
void VideoSurface::PlayMovie()
{
    if (!_currentStreamer || !_currentStreamer->IsValid())
        return;
    if (!_currentStreamer->IsRunning())
        _currentStreamer->Play();
    else if (_currentStreamer->Paused())
        _currentStreamer->Pause();
}

void VideoSurface::PauseMovie()
{
    // Without the test for Paused, a second call would resume playback.
    if (_currentStreamer && _currentStreamer->IsRunning() && !_currentStreamer->Paused())
        _currentStreamer->Pause();
}

void VideoSurface::StopMovie()
{
    if (_currentStreamer)
        _currentStreamer->Stop();
}

bool VideoSurface::IsPaused()
{
    return _currentStreamer && _currentStreamer->Paused();
}

bool VideoSurface::IsRunning()
{
    return _currentStreamer && _currentStreamer->IsRunning();
}

void VideoSurface::Seek(double seconds)
{
    if (_currentStreamer)
        _currentStreamer->Seek(seconds);
}

double VideoSurface::CurrentTime()
{
    return _currentStreamer ? _currentStreamer->CurrentTime() : 0.0;
}

// Only the graphics views keep track of this. A native surface answers false, and
// OnTogglePlayPause then ignores the key.
bool VideoSurface::IsFirstFrameRefreshed() const
{
    if (_surfaceType != STGraphics || !_videoWidget)
        return false;
    VideoGraphicsViewBase* videoWidget = qobject_cast<VideoGraphicsViewBase*>(_videoWidget);
    LOG_ASSERT(videoWidget);
    return videoWidget && videoWidget->IsFirstFrameRefreshed();
}

bool VideoSurface::ParentWidgetMousePress()
{
    if (_surfaceType != STGraphics || !_videoWidget)
        return false;
    VideoGraphicsViewBase* videoWidget = qobject_cast<VideoGraphicsViewBase*>(_videoWidget);
    LOG_ASSERT(videoWidget);
    return videoWidget && videoWidget->ParentWidgetMousePress();
}

void VideoSurface::setBackgroundColor(QRgb color)
{
    emit BackgroundChanged(color);
}

// With several tags the last one decides the seek: tags starting at 12 s and 40 s lead to 40 s.
// The seek works on any surface, while the selection is passed on only to the movie's graphics
// view.
void VideoSurface::HighlightsSelectionChanged(const QList<KVTag>& tags, bool seek)
{
    LOG_ASSERT(SPMovie == _surfacePurpose);
    if (seek && !tags.isEmpty() && _currentStreamer)
        _currentStreamer->Seek(double(tags.last().start));
    if (_surfaceType != STGraphics)
        return;
    if (VideoGraphicsView* movieView = qobject_cast<VideoGraphicsView*>(_videoWidget))
        movieView->HighlightsSelectionChanged(tags);
}

void VideoSurface::ShowOverlayPositionPlaceholders(bool group)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    emit ShowOverlayPlaceholders(group);
}

void VideoSurface::HideOverlayPositionPlaceholders()
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    emit HideOverlayPlaceholders();
}

// False means that no story is loaded and the highlights were passed to nobody.
bool VideoSurface::AddStoryHighlights(QVector<StoryHighlight*> highlights)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    StoryStreamer* storyStreamer = GetStoryStreamer();
    if (!storyStreamer)
        return false;
    storyStreamer->AddStoryHighlights(std::move(highlights));
    return true;
}

bool VideoSurface::InsertStoryHighlights(const QVector<QPair<int, StoryHighlight*>>& highlights)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    StoryStreamer* storyStreamer = GetStoryStreamer();
    if (!storyStreamer)
        return false;
    storyStreamer->InsertStoryHighlights(highlights);
    return true;
}

void VideoSurface::ReorderHighlights(const QVector<int>& positions, int destination)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        storyStreamer->ReorderHighlights(positions, destination);
}

void VideoSurface::UpdateStoryHighlight(int index, const StoryHighlight& highlight)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        storyStreamer->UpdateStoryHighlight(index, highlight);
}

void VideoSurface::DeleteStoryPlayableElems(const QVector<int>& positions)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        storyStreamer->DeleteStoryPlayableElems(positions);
}

void VideoSurface::SeekToPlayableItem(int index)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        storyStreamer->SeekToPlayableItem(index);
}

void VideoSurface::MuteHighlight(int index, bool muted)
{
    StoryStreamer* storyStreamer = GetStoryStreamer();
    LOG_ASSERT(NULL != storyStreamer);
    if (storyStreamer)
        storyStreamer->MuteHighlight(index, muted);
}

// The overlays are handed to the streamer even during an override; only the announcement is held
// back. StopOverridingOverlays reads them from the streamer afterwards.
void VideoSurface::SetHighlightOverlays(int index, const QVector<KVSkinLib::PositionedOverlay>& overlays)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    StoryStreamer* storyStreamer = GetStoryStreamer();
    if (!storyStreamer)
        return;
    if (storyStreamer->SetHighlightOverlays(index, overlays) && !_overrideOverlays)
        emit OverlaysChanged(overlays);
}

// Shows these overlays in place of the element's own without storing them in the streamer. The
// flag is set even with no story loaded, and it holds until StopOverridingOverlays, also when the
// story moves on to another element.
void VideoSurface::OverrideOverlays(const QVector<KVSkinLib::PositionedOverlay>& overlays)
{
    _overrideOverlays = true;
    if (GetStoryStreamer())
        emit OverlaysChanged(overlays);
}

void VideoSurface::StopOverridingOverlays()
{
    if (!_overrideOverlays)
        return;
    _overrideOverlays = false;
    // Read afresh, so that changes of element or overlays made during the override show up now.
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        emit OverlaysChanged(storyStreamer->GetHighlightOverlays(storyStreamer->GetCurrentPlayableItemIndex()));
}

// Goes straight to the view: an override does not hold it back, and the streamer is not told.
void VideoSurface::SetCurrentOverlays(const QVector<KVSkinLib::PositionedOverlay>& overlays)
{
    emit OverlaysChanged(overlays);
}

void VideoSurface::OnTogglePlayPause()
{
    if (!IsFirstFrameRefreshed() || !_currentStreamer)
        return;
    if (_currentStreamer->IsRunning() && !_currentStreamer->Paused())
        PauseMovie();
    else
        PlayMovie();
}

// Ignored for a highlight, while a seek is still pending, and when the current time is negative.
void VideoSurface::OnSkipForward()
{
    if (_highlightMode || !_currentStreamer || _currentStreamer->SeekPending())
        return;
    const double t = CurrentTime();
    if (t < 0)
        return;
    double target = t + KSkipSeconds;
    // Past the end the player is paused and placed on the end itself: with an end at 60 s, a
    // target of 63 s becomes 60 s.
    if (target > _currentStreamer->EndTime()) {
        if (_currentStreamer->IsRunning() && !_currentStreamer->Paused())
            _currentStreamer->Pause();
        target = _currentStreamer->EndTime();
    }
    _currentStreamer->Seek(target);
    emit SkippedForward();
}

void VideoSurface::OnSkipBackward()
{
    if (_highlightMode || !_currentStreamer || _currentStreamer->SeekPending())
        return;
    const double t = CurrentTime();
    if (t < 0)
        return;
    // Held at the beginning: a target of -3 s becomes 0. No pause is needed here, unlike at the
    // end.
    _currentStreamer->Seek(std::max(0.0, t - KSkipSeconds));
    emit SkippedBackward();
}

// Sends the overlays of the element that has just become current. During an override nothing is
// sent, or the story's progress would replace the overlays being shown.
void VideoSurface::OnStoryHighlightLoaded(int hlIndex)
{
    LOG_ASSERT(SPStory == _surfacePurpose);
    LOG_ASSERT(hlIndex >= 0);
    if (_overrideOverlays)
        return;
    if (StoryStreamer* storyStreamer = GetStoryStreamer())
        emit OverlaysChanged(storyStreamer->GetHighlightOverlays(hlIndex));
}

} // namespace Varnesk
