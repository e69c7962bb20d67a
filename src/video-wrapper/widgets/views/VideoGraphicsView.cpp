/*
 * Lays the control bar over the video scene and adds what the loaded content needs: highlight
 * markers for a whole movie, an editor for a single highlight. Both load slots go through
 * AttachStreamer, which gives the pacer, the scene and the controls the same streamer. Unloading
 * takes the highlight items down first and leaves the shared streamer and scene to the base. In
 * full screen a one-shot timer, restarted by mouse movement, hides the bar and the items together,
 * and the next movement brings them back.
 */
#include "VideoGraphicsView.h"

#include "HighlightEditor.h"
#include "HighlightsHandler.h"
#include "Logger.h"
#include "MovieInfo.h"
#include "MovieStreamer.h"
#include "VideoControls.h"
#include "VideoGraphicsScene.h"

#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

namespace Varnesk {

// The base constructor has already made _scene, so the controls can be built on it in the
// initializer list.
VideoGraphicsView::VideoGraphicsView(QWidget* parent)
    : VideoGraphicsViewBase(parent)
    , _controls(new VideoControls(_scene))
    , _hideControlsTimer(new QTimer(this))
{
    // The scene owns the proxy and with it the controls.
    _scene->addWidget(_controls);
    _controls->Hide();

    connect(_controls, &VideoControls::ToggleFullScreen, this, &VideoGraphicsView::OnToggleFullScreen);

    _hideControlsTimer->setInterval(KHideControlsMs);
    _hideControlsTimer->setSingleShot(true);
    connect(_hideControlsTimer, &QTimer::timeout, this, &VideoGraphicsView::OnHideControlsTimer);

    // Qt calls direct slots in the order they were connected: the controls learn the new state
    // before the view decides whether to show them.
    connect(this, &VideoGraphicsView::ToggledFullScreen, _controls, &VideoControls::OnToggledFullScreen);
    connect(this, &VideoGraphicsView::ToggledFullScreen, this, &VideoGraphicsView::OnToggledFullScreen);
}

VideoGraphicsView::~VideoGraphicsView()
{
    // A view destroyed without an unload still holds its markers: the handler has no parent
    // and its queued reload must never reach the scene that goes with the base.
    ReleaseHighlightItems();
    delete _hideControlsTimer;
    _hideControlsTimer = nullptr;
}

void VideoGraphicsView::resizeEvent(QResizeEvent* event)
{
    _controls->RecalculateLayout(event->size());
    VideoGraphicsViewBase::resizeEvent(event);
}

// Starting a running timer restarts it: a movement 2 s after the last one moves the hiding from 3
// s to 5 s.
void VideoGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (_fullScreen)
        _hideControlsTimer->start();
    if (_controls->isHidden())
        ShowControlsAndItems();
    VideoGraphicsViewBase::mouseMoveEvent(event);
}

void VideoGraphicsView::HighlightsSelectionChanged(const QList<KVTag>& selected)
{
    if (_highlightsHandler)
        _highlightsHandler->HighlightsSelectionChanged(selected);
}

void VideoGraphicsView::AttachStreamer(MovieStreamer* streamer)
{
    // Set first, because StartRefresh hands this member to the pacer.
    _streamer = streamer;
    StartRefresh();
    connect(streamer, &MovieStreamerBase::MovieStopped, this, &VideoGraphicsViewBase::OnMovieStopped);
    _scene->setMovieStreamer(streamer);
    _controls->setMovieStreamer(streamer);
}

void VideoGraphicsView::OnMovieLoaded(MovieStreamer* streamer)
{
    LOG_ASSERT(streamer);
    if (!streamer)
        return;

    AttachStreamer(streamer);
    _controls->UpdatePlaybackSlider(false, static_cast<float>(streamer->StartTime()),
                                    static_cast<float>(streamer->EndTime()));
    _controls->RecalculateLayout(size());
    _controls->Show();

    _highlightsHandler = new HighlightsHandler(_controls, streamer, _scene);
    _highlightsHandler->Init(streamer->Path());
    _highlightsHandler->OnRecalculateLayout();

    // Connected after Init and the first layout, so nothing the handler emits during those calls
    // is passed on.
    connect(_controls, &VideoControls::LayoutChanged, _highlightsHandler, &HighlightsHandler::OnRecalculateLayout);
    connect(_highlightsHandler, &HighlightsHandler::LoadHighlight, this, &VideoGraphicsView::LoadHighlight);
    connect(_highlightsHandler, &HighlightsHandler::HighlightsReloaded, this, &VideoGraphicsView::HighlightsReloaded);
}

void VideoGraphicsView::OnHighlightLoaded(MovieStreamer* streamer, KVTag& tag)
{
    LOG_ASSERT(streamer);
    if (!streamer)
        return;

    // Made before the controls are set up, since the slider's range below is read from the editor.
    _highlightEditor = new HighlightEditor(this, _controls, streamer, tag);
    AttachStreamer(streamer);
    _controls->UpdatePlaybackSlider(true, _highlightEditor->GetMinStartTime(), _highlightEditor->GetMaxEndTime());
    _controls->RecalculateLayout(size());
    _controls->Show();

    _highlightEditor->Init(streamer->Path(), _scene);
    _highlightEditor->OnRecalculateLayout();

    connect(_controls, &VideoControls::LayoutChanged, _highlightEditor, &HighlightEditor::OnRecalculateLayout);
    connect(_controls, &VideoControls::PlayBallPositionChanged, _highlightEditor,
            &HighlightEditor::OnPlayBallPositionChanged);
    connect(_highlightEditor, &HighlightEditor::BackToMovie, this, &VideoGraphicsView::BackToMovie);
}

// Deinit runs before the delete, while the scene and the controls still exist. The pointers are
// nulled, so the destructor may call this again after an unload.
void VideoGraphicsView::ReleaseHighlightItems()
{
    if (_highlightsHandler) {
        _highlightsHandler->Deinit();
        delete _highlightsHandler;
        _highlightsHandler = nullptr;
    }
    if (_highlightEditor) {
        _highlightEditor->Deinit(_scene);
        delete _highlightEditor;
        _highlightEditor = nullptr;
    }
}

void VideoGraphicsView::OnMovieUnloaded()
{
    // The items go while the scene still has its streamer; the base clears that last.
    ReleaseHighlightItems();
    _controls->setMovieStreamer(nullptr);
    _controls->Hide();
    VideoGraphicsViewBase::OnMovieUnloaded();
}

void VideoGraphicsView::OnHideControlsTimer()
{
    _controls->Hide();
    if (_highlightsHandler)
        _highlightsHandler->Hide();
    if (_highlightEditor)
        _highlightEditor->Hide();
}

void VideoGraphicsView::OnToggleFullScreen()
{
    // Provisional: OnToggledFullScreen overwrites the flag with the state that is reported back.
    _fullScreen = !_fullScreen;
    emit ToggleFullScreen();
}

void VideoGraphicsView::OnToggledFullScreen(bool fullScreen)
{
    _fullScreen = fullScreen;
    if (fullScreen) {
        _hideControlsTimer->start();
        return;
    }
    // Without the stop, a timeout started in full screen would hide the bar in the window. If it
    // has already fired, the bar is brought back here.
    _hideControlsTimer->stop();
    if (_controls->isHidden())
        ShowControlsAndItems();
}

void VideoGraphicsView::ShowControlsAndItems()
{
    _controls->Show();
    if (_highlightsHandler)
        _highlightsHandler->Show();
    if (_highlightEditor)
        _highlightEditor->Show();
}

// True means the press was used up by closing an expanded cluster. With a highlight loaded there
// is no handler, so the answer is false.
bool VideoGraphicsView::ParentWidgetMousePress()
{
    if (_highlightsHandler && _highlightsHandler->IsClusterExpanded()) {
        _highlightsHandler->ColapseCluster();
        return true;
    }
    return false;
}

} // namespace Varnesk
