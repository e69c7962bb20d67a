#include "VideoGraphicsViewBase.h"

#include "FrameRefreshPacer.h"
#include "Logger.h"
#include "MovieStreamerBase.h"
#include "VideoGraphicsScene.h"

#include <QGLWidget>
#include <QOpenGLContext>
#include <QResizeEvent>

namespace Varnesk {

namespace {

// Whether the platform can make an OpenGL context at all (the offscreen platform and broken
// drivers cannot): asked before an OpenGL widget is made, which would fail noisily.
bool CanCreateOpenGLContext()
{
    QOpenGLContext probe;
    return probe.create();
}

} // namespace

VideoGraphicsViewBase::VideoGraphicsViewBase(QWidget* parent)
    : QGraphicsView(parent)
    , _refreshPacer(new FrameRefreshPacer([this]() { OnFrameRefreshRequired(); }, this))
{
    setStyleSheet("border: 0px;");
    setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing);

    QGLContext* context = nullptr;
    if (CanCreateOpenGLContext()) {
        QGLFormat format;
        format.setDepth(false);
        format.setStencil(true);
        format.setSwapInterval(1);
        format.setSampleBuffers(true);
        QGLWidget* glWidget = new QGLWidget(format, this);
        if (glWidget->isValid()) {
            setViewport(glWidget);
            context = const_cast<QGLContext*>(glWidget->context());
        } else {
            delete glWidget;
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

void VideoGraphicsViewBase::setBackgroundColor(QRgb color)
{
    _scene->setBackgroundColor(color);
}

void VideoGraphicsViewBase::OnMovieUnloaded()
{
    _refreshPacer->Stop();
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
    _refreshPacer->Start(_streamer);
}

void VideoGraphicsViewBase::StopRefresh()
{
    _refreshPacer->Stop();
}

} // namespace Varnesk
