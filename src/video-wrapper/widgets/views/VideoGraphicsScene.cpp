/*
 * Paints the player's video as the scene's background and draws the overlay skins over it.
 * Initialize starts the OpenGL renderer or, when that fails, creates a software one, which
 * ActiveRenderer then prefers. FrameRefreshRequired merely marks a picture as due: the next
 * drawBackground fetches it from the streamer, renders it and then draws the overlays with the
 * painter. The skins are laid out against the renderer's video rectangle, so a change of overlays,
 * scene size or frame size leads to a new layout.
 */
#include "VideoGraphicsScene.h"

#include "Logger.h"
#include "MovieStreamerBase.h"
#include "VideoRendererDefault.h"
#include "VideoRendererGL2.h"

#include <QGLContext>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <atomic>

namespace Varnesk {

namespace {
// Set at the first failure to make the scene's context current in a paint: reported once.
std::atomic<bool> sMakeCurrentFailed{false};
} // namespace

VideoGraphicsScene::VideoGraphicsScene(QGLContext* context)
    : QGraphicsScene(nullptr)
    , _renderer(new VideoRendererGL2)
    , _glContext(context)
    , _skins(KVSkinLib::OTCount)
{
    // The list is indexed by overlay type, one skin for each. The group's place stays null because
    // its skin depends on its members and is made in SetOverlays.
    for (int type = KVSkinLib::OTNone; type < KVSkinLib::OTCount; ++type) {
        if (type != KVSkinLib::OTGroup)
            _skins[type] = KVSkinLib::Skin::CreateSkin(KVSkinLib::OverlayType(type));
    }
}

VideoGraphicsScene::~VideoGraphicsScene()
{
    Deinitialize();
    // Deinitialize has already deleted and cleared the renderer if the scene was initialised; this
    // covers a scene that never was.
    delete _renderer;
    delete _softwareRenderer;
}

void VideoGraphicsScene::MakeContextCurrent()
{
    // After the fallback to software there is no context, and callers may still come here.
    if (!_glContext)
        return;
    _glContext->makeCurrent();
    LOG_ASSERT(QGLContext::currentContext() == _glContext);
}

VideoRenderer* VideoGraphicsScene::ActiveRenderer() const
{
    if (_softwareRenderer)
        return _softwareRenderer;
    return _renderer;
}

bool VideoGraphicsScene::IsUsingOpenGL() const
{
    return _renderer && _renderer->IsInitialized();
}

void VideoGraphicsScene::Initialize()
{
    if (_initialized)
        return;

    bool ready = false;
    if (_glContext && _renderer) {
        MakeContextCurrent();
        ready = _renderer->Init();
    }
    // A streamer set before the renderer was started gives its picture size now.
    if (ready && _streamer)
        _renderer->SetFrameSize(_streamer->VideoSize().width(), _streamer->VideoSize().height());
    if (!ready) {
        LOG_ERROR("Failed to initialize renderer.");
        // A renderer that did not start released what it made: the context is no longer needed.
        _glContext = nullptr;
        // Without OpenGL the picture is converted in software and painted with the scene's
        // painter, so the player still shows its video, overlays and items.
        _softwareRenderer = new VideoRendererDefault;
        _softwareRenderer->Init(nullptr);
        // An earlier setSceneRect reached only the OpenGL renderer, so the new one takes its
        // viewport from the scene.
        const QRect rect = sceneRect().toRect();
        _softwareRenderer->SetViewportSize(rect.width(), rect.height());
        if (_streamer)
            _softwareRenderer->SetFrameSize(_streamer->VideoSize().width(), _streamer->VideoSize().height());
    }
    _renderData = KVSkinLib::RenderData();
    _initialized = true;
}

void VideoGraphicsScene::Deinitialize()
{
    if (!_initialized)
        return;
    // The renderer's GL objects can be released only while their context is current, so Deinit
    // runs before the delete, and the context is let go last.
    if (_glContext) {
        MakeContextCurrent();
        if (_renderer)
            _renderer->Deinit();
    }
    delete _renderer;
    _renderer = nullptr;
    _initialized = false;
    if (_glContext)
        _glContext->doneCurrent();
}

void VideoGraphicsScene::setMovieStreamer(MovieStreamerBase* streamer)
{
    _streamer = streamer;
    _firstFrameRefreshed = false;
    // A player may have its first picture before it runs (a highlight prepared ahead): the
    // first paint asks for it.
    _refreshPending = streamer != nullptr;
    RefreshVideoFrameSize();
    update();
}

void VideoGraphicsScene::RefreshVideoFrameSize()
{
    if (!_streamer)
        return;
    const QSize size = _streamer->VideoSize();
    MakeContextCurrent();
    if (VideoRenderer* renderer = ActiveRenderer())
        renderer->SetFrameSize(size.width(), size.height());
}

void VideoGraphicsScene::setSceneRect(const QRect& rect)
{
    QGraphicsScene::setSceneRect(rect);
    // The GL renderer needs its context current for every call, and a resize comes outside a
    // paint.
    MakeContextCurrent();
    if (VideoRenderer* renderer = ActiveRenderer())
        renderer->SetViewportSize(rect.width(), rect.height());
    // A new viewport moves the letterbox, and the skins must follow it.
    RecalculateSkinRect();
}

void VideoGraphicsScene::setBackgroundColor(QRgb color)
{
    if (VideoRenderer* renderer = ActiveRenderer())
        renderer->setBackgroundColor(color);
    if (_softwareRenderer && _renderer)
        _renderer->setBackgroundColor(color);
}

void VideoGraphicsScene::SetOverlays(const KVSkinLib::PositionedOverlays& overlays)
{
    _positionedOverlays = overlays;
    // The old group skin goes first, so that a list without a group leaves none behind. Only the
    // first group in the list gets a skin.
    _skins[KVSkinLib::OTGroup].reset();
    for (const KVSkinLib::PositionedOverlay& overlay : _positionedOverlays) {
        if (overlay.Overlay == KVSkinLib::OTGroup) {
            _skins[KVSkinLib::OTGroup] = KVSkinLib::Skin::CreateGroupSkin(overlay.GroupOverlays);
            break;
        }
    }
    RecalculateSkinRect();
    update();
}

KVSkinLib::PositionedOverlays VideoGraphicsScene::GetPositionedOverlays() const
{
    return _positionedOverlays;
}

QSharedPointer<KVSkinLib::Skin> VideoGraphicsScene::GetSkin(const KVSkinLib::PositionedOverlay& overlay)
{
    if (overlay.Overlay < KVSkinLib::OTNone || overlay.Overlay >= KVSkinLib::OTCount)
        return QSharedPointer<KVSkinLib::Skin>();
    return _skins[overlay.Overlay];
}

QSharedPointer<KVSkinLib::Skin> VideoGraphicsScene::OverlaySkin(const KVSkinLib::PositionedOverlay& overlay) const
{
    LOG_ASSERT(overlay.Overlay > KVSkinLib::OTNone);
    LOG_ASSERT(overlay.Overlay < KVSkinLib::OTCount);
    // Unlike GetSkin, this refuses OTNone too. A null skin makes the layout and the drawing skip
    // the overlay.
    if (overlay.Overlay <= KVSkinLib::OTNone || overlay.Overlay >= KVSkinLib::OTCount)
        return QSharedPointer<KVSkinLib::Skin>();
    return _skins[overlay.Overlay];
}

bool VideoGraphicsScene::IsFirstFrameRefreshed() const
{
    return _firstFrameRefreshed;
}

void VideoGraphicsScene::FrameRefreshRequired()
{
    // The picture is fetched in the paint, when the context is current. Several calls before that
    // paint lead to a single fetch.
    _refreshPending = true;
    update();
}

QRect VideoGraphicsScene::GetVideoRect() const
{
    const VideoRenderer* renderer = ActiveRenderer();
    return renderer ? renderer->GetVideoRect() : QRect();
}

void VideoGraphicsScene::RecalculateSkinRect()
{
    if (_positionedOverlays.isEmpty() || !_streamer)
        return;
    const QRect video = GetVideoRect();
    // Remembered so that DrawOverlays can notice when the video rectangle has moved since this
    // layout.
    _overlaysVideoRect = video;
    const QRectF rect(video.left(), video.top(), video.width(), video.height());
    for (const KVSkinLib::PositionedOverlay& overlay : _positionedOverlays) {
        const QSharedPointer<KVSkinLib::Skin> skin = OverlaySkin(overlay);
        if (!skin)
            continue;
        skin->SetReferentOrigin(overlay.Origin);
        skin->SetViewport(rect);
        skin->Init(_streamer->GetActionDataManager(), _streamer->GetHighlightType());
    }
}

void VideoGraphicsScene::drawBackground(QPainter* painter, const QRectF&)
{
    if (_glContext && _renderer) {
        // Not done through MakeContextCurrent, whose assertion would fire at every paint: here a
        // failure is logged once per process and painting goes on.
        _glContext->makeCurrent();
        if (!sMakeCurrentFailed.load() && QGLContext::currentContext() != _glContext) {
            sMakeCurrentFailed.store(true);
            LOG_ERROR("GL makeCurrent context operation failed.");
        }
    }

    if (_softwareRenderer) {
        if (!_streamer) {
            _softwareRenderer->RenderBackground(painter);
            return;
        }
        RefreshPendingPicture(_softwareRenderer);
        // False means that no frame was drawn, so the background fills the surface instead.
        if (!_softwareRenderer->RenderFrame(painter))
            _softwareRenderer->RenderBackground(painter);
        DrawOverlays(painter);
        return;
    }

    if (!_renderer)
        return;
    // The renderer draws with its own GL state between the painter's own drawing.
    painter->beginNativePainting();
    if (!_streamer) {
        _renderer->RenderBackground();
        painter->endNativePainting();
        return;
    }
    // Kept inside the native section because handing a picture to the GL renderer can change
    // textures and other GL state.
    RefreshPendingPicture(_renderer);
    _renderer->RenderFrame();
    painter->endNativePainting();
    // The skins draw with the painter, which may be used again only after endNativePainting.
    DrawOverlays(painter);
}

void VideoGraphicsScene::RefreshPendingPicture(VideoRenderer* renderer)
{
    if (!_refreshPending)
        return;
    // Needs a streamer, which drawBackground checks first. The call also fills the current render
    // data that the overlays of this same paint use.
    if (_streamer->RefreshVideo(renderer, &_renderData.Current))
        _firstFrameRefreshed = true;
    // Cleared even when no picture came, so another attempt needs a new FrameRefreshRequired or
    // setMovieStreamer.
    _refreshPending = false;
}

void VideoGraphicsScene::DrawOverlays(QPainter* painter)
{
    if (_positionedOverlays.isEmpty())
        return;
    // RefreshVideoFrameSize changes the frame size without a new layout. In an 800 by 600 scene,
    // going from a 16:9 to a 4:3 video turns a rectangle 450 high into one 600 high, which is
    // caught here.
    if (GetVideoRect() != _overlaysVideoRect)
        RecalculateSkinRect();
    const bool animate = _streamer->IsRunning() && !_streamer->Paused();
    // Updated once before the loop, so that the overlays of one paint show the same moment.
    _renderData.Update(_streamer->CurrentCamDataStats(), _streamer->GetVideoFPS(), animate);
    for (const KVSkinLib::PositionedOverlay& overlay : _positionedOverlays) {
        const QSharedPointer<KVSkinLib::Skin> skin = OverlaySkin(overlay);
        if (skin)
            skin->Render(painter, _renderData);
    }
}

bool VideoGraphicsScene::IsInVideoArea(const QPoint& point) const
{
    if (_softwareRenderer) {
        // The software renderer counts its whole surface; the scene keeps the letterbox bars.
        const QRect rect = _softwareRenderer->GetVideoRect();
        return rect.isValid() && rect.contains(point);
    }
    return _renderer && _renderer->IsInVideoArea(point);
}

void VideoGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The renderer knows only the size of the scene rectangle, so comparing scene positions with
    // its video rectangle relies on the scene starting at (0, 0).
    const QPoint point = event->scenePos().toPoint();
    if (IsInVideoArea(point)) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // A press on the letterbox bars ends here: it is accepted but not passed to the items.
    event->accept();
}

} // namespace Varnesk
