/*
 * Plays a movie in a plain widget with the software renderer. The pacer's request only sets a flag
 * and schedules a paint; the paint then pulls the picture from the streamer into the renderer and
 * draws it, so several requests before one paint end in a single pull. Loading points the pacer,
 * the controls and the renderer at one streamer, and unloading stops the pacer before that pointer
 * is cleared.
 */
#include "VideoNativeWidget.h"

#include "FrameRefreshPacer.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "VideoControls.h"
#include "VideoRendererDefault.h"

#include <QResizeEvent>

namespace Varnesk {

VideoNativeWidget::VideoNativeWidget(QWidget* parent)
    : QWidget(parent)
    , _renderer(new VideoRendererDefault)
    , _refreshPacer(new FrameRefreshPacer([this]() { OnFrameRefreshRequired(); }, this))
{
    // Qt's own background fill is switched off, because paintEvent leaves the drawing to the
    // renderer.
    setAutoFillBackground(false);
    if (!_renderer->Init(this))
        LOG_ERROR("Failed to initialize renderer.");

    _controls = new VideoControls(static_cast<QWidget*>(this));
    _controls->Hide();

    connect(_controls, &VideoControls::ToggleFullScreen, this, &VideoNativeWidget::ToggleFullScreen);
    connect(this, &VideoNativeWidget::ToggledFullScreen, _controls, &VideoControls::OnToggledFullScreen);
    // No streamer announces its pictures one by one: the widget asks at the pace of the
    // graphics views.
}

VideoNativeWidget::~VideoNativeWidget()
{
    // The streamer's signals and the pacer both lead to paints through _renderer, so they are cut
    // off before it is deleted.
    if (_streamer)
        _streamer->disconnect(this);
    _refreshPacer->Stop();
    _renderer->Deinit();
    delete _renderer;
    _renderer = nullptr;
    delete _controls;
    _controls = nullptr;
}

void VideoNativeWidget::paintEvent(QPaintEvent*)
{
    if (_streamer) {
        if (_refreshPending) {
            _streamer->RefreshVideo(_renderer, nullptr);
            _refreshPending = false;
        }
        // A paint with no refresh pending, after a resize for instance, draws without asking the
        // streamer. The background is drawn when there is no streamer or no frame could be
        // rendered.
        if (_renderer->RenderFrame())
            return;
    }
    _renderer->RenderBackground();
}

void VideoNativeWidget::resizeEvent(QResizeEvent* event)
{
    _renderer->SetViewportSize(event->size().width(), event->size().height());
    _controls->RecalculateLayout(event->size());
    QWidget::resizeEvent(event);
}

void VideoNativeWidget::setBackgroundColor(QRgb color)
{
    _renderer->setBackgroundColor(color);
}

void VideoNativeWidget::OnMovieLoaded(MovieStreamer* movieStreamer)
{
    LOG_ASSERT(movieStreamer);
    if (!movieStreamer)
        return;
    _streamer = movieStreamer;
    connect(movieStreamer, &MovieStreamerBase::MovieStopped, this, &VideoNativeWidget::OnMovieStopped);
    _refreshPacer->Start(movieStreamer);
    _controls->setMovieStreamer(movieStreamer);
    // The bar spans the whole movie, for a highlight too.
    _controls->UpdatePlaybackSlider(false, 0.0f, float(movieStreamer->Duration()));
    _renderer->SetFrameSize(movieStreamer->VideoSize().width(), movieStreamer->VideoSize().height());
    _controls->RecalculateLayout(size());
    _controls->Show();
    update();
}

void VideoNativeWidget::OnHighlightLoaded(MovieStreamer* movieStreamer, KVTag)
{
    OnMovieLoaded(movieStreamer);
}

void VideoNativeWidget::OnMovieUnloaded()
{
    _refreshPacer->Stop();
    _streamer = nullptr;
    _controls->setMovieStreamer(nullptr);
    _controls->Hide();
    // The streamer is already null, so this paint shows the background.
    update();
}

void VideoNativeWidget::OnMovieStopped()
{
    update();
}

void VideoNativeWidget::OnFrameRefreshRequired()
{
    _refreshPending = true;
    update();
}

} // namespace Varnesk
