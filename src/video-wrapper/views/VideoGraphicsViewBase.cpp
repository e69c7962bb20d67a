#include "VideoGraphicsViewBase.h"

#include "Logger.h"
#include "MovieStreamerBase.h"
#include "VideoGraphicsScene.h"

#include <QGLWidget>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QTimer>

namespace Varnesk {

namespace {

constexpr int KRefreshIntervalMs = 5;

// Whether the platform can make an OpenGL context at all (the offscreen platform and broken
// drivers cannot): asked before an OpenGL widget is made, which would fail noisily.
bool CanCreateOpenGLContext()
{
    QOpenGLContext probe;
    return probe.create();
}

QGLWidget* CreateOpenGLViewport(QWidget* parent)
{
    QGLFormat format;
    format.setDepth(false);
    format.setStencil(true);
    format.setSwapInterval(1);
    format.setSampleBuffers(true);
    QGLWidget* glWidget = new QGLWidget(format, parent);
    if (glWidget->isValid())
        return glWidget;
    delete glWidget;
    return nullptr;
}

} // namespace

VideoGraphicsViewBase::VideoGraphicsViewBase(QWidget* parent)
    : QGraphicsView(parent)
{
    setStyleSheet("border: 0px;");
    setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing);

    QGLContext* context = nullptr;
    if (CanCreateOpenGLContext()) {
        if (QGLWidget* glWidget = CreateOpenGLViewport(this)) {
            setAttribute(Qt::WA_NativeWindow);
            setViewport(glWidget);
            context = const_cast<QGLContext*>(glWidget->context());
        }
    }
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    _scene = new VideoGraphicsScene(context);
    _scene->Initialize();
    if (!_scene->IsUsingOpenGL() && context) {
        // The renderer did not start on this context: the viewport becomes a plain widget
        // and the scene paints in software.
        setViewport(new QWidget);
    }
    setScene(_scene);
}

VideoGraphicsViewBase::~VideoGraphicsViewBase()
{
    if (_streamer)
        _streamer->disconnect(this);
    delete _scene;
}

void VideoGraphicsViewBase::resizeEvent(QResizeEvent* event)
{
    _scene->setSceneRect(QRect(0, 0, event->size().width(), event->size().height()));
    QGraphicsView::resizeEvent(event);
}

void VideoGraphicsViewBase::showEvent(QShowEvent* event)
{
    // The OpenGL viewport is a native child window: moved into another top-level window (the
    // full-screen player and back), its drawable no longer matches what the driver keeps for
    // the context, and drawing there corrupts memory with Mesa's software renderer. A viewport
    // of its own is made for each top-level window it is shown in.
    if (_scene->IsUsingOpenGL() && qobject_cast<QGLWidget*>(viewport())) {
        // After the move has settled: native windows are still being made while this runs.
        if (_openGLWindow && _openGLWindow != window())
            QMetaObject::invokeMethod(this, [this] { RecreateOpenGLViewport(); }, Qt::QueuedConnection);
        _openGLWindow = window();
    }
    QGraphicsView::showEvent(event);
}

void VideoGraphicsViewBase::RecreateOpenGLViewport()
{
    QGLWidget* glWidget = CreateOpenGLViewport(this);
    if (!glWidget) {
        LOG_ERROR("Failed to make a new OpenGL viewport for the video.");
        return;
    }
    QGLWidget* old = static_cast<QGLWidget*>(viewport());
    // The old context stays alive until the renderer has released its objects in it.
    old->makeCurrent();
    _scene->SwitchContext(const_cast<QGLContext*>(glWidget->context()));
    setViewport(glWidget);
}

void VideoGraphicsViewBase::setBackgroundColor(QRgb color)
{
    _scene->setBackgroundColor(color);
}

void VideoGraphicsViewBase::OnMovieUnloaded()
{
    if (_refreshTimer) {
        _refreshTimer->stop();
        delete _refreshTimer;
        _refreshTimer = nullptr;
    }
    _streamer = nullptr;
    _scene->setMovieStreamer(nullptr);
    _scene->update();
}

void VideoGraphicsViewBase::OnMovieStopped()
{
    _scene->update();
}

void VideoGraphicsViewBase::OnFrameRefreshRequired()
{
    _scene->FrameRefreshRequired();
}

bool VideoGraphicsViewBase::ParentWidgetMousePress()
{
    return false;
}

bool VideoGraphicsViewBase::IsFirstFrameRefreshed() const
{
    return _scene->IsFirstFrameRefreshed();
}

void VideoGraphicsViewBase::StartRefresh()
{
    LOG_ASSERT(_refreshTimer == NULL);
    _refreshTimer = new QTimer(this);
    connect(_refreshTimer, &QTimer::timeout, this, &VideoGraphicsViewBase::OnFrameRefreshRequired);
    _refreshTimer->start(KRefreshIntervalMs);
}

void VideoGraphicsViewBase::StopRefresh()
{
    if (!_refreshTimer)
        return;
    _refreshTimer->stop();
    delete _refreshTimer;
    _refreshTimer = nullptr;
}

} // namespace Varnesk
