#pragma once

#include "CamData.h"
#include "Skin.h"

#include <QGraphicsScene>
#include <QRgb>
#include <QSharedPointer>
#include <QVector>

class QGLContext;

namespace Varnesk {

class MovieStreamerBase;
class VideoRenderer;
class VideoRendererDefault;
class VideoRendererGL2;

// Paints the video as its background: pulls the due picture from the streamer, draws it
// letterboxed with its renderer, then the sensor overlays with their skins; the player's
// items are painted by Qt on top. Without an OpenGL context (or when the renderer cannot
// start) it draws the same picture with the software conversion and its painter.
class VideoGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // context: the viewport's OpenGL context, or null when there is none.
    explicit VideoGraphicsScene(QGLContext* context);
    ~VideoGraphicsScene() override;

    void Initialize();
    void Deinitialize();

    void setMovieStreamer(MovieStreamerBase* streamer);
    void RefreshVideoFrameSize();
    void setSceneRect(const QRect& rect);
    void setBackgroundColor(QRgb color);

    void SetOverlays(const KVSkinLib::PositionedOverlays& overlays);
    KVSkinLib::PositionedOverlays GetPositionedOverlays() const;
    QSharedPointer<KVSkinLib::Skin> GetSkin(const KVSkinLib::PositionedOverlay& overlay);

    bool IsFirstFrameRefreshed() const;
    void FrameRefreshRequired();

    // Whether the pictures go through OpenGL (false: the software conversion).
    bool IsUsingOpenGL() const;
    // Where the picture lies in the scene; the null rectangle before a size is known.
    QRect GetVideoRect() const;
    // What the overlays were last drawn from.
    const KVSkinLib::RenderData& GetRenderData() const { return _renderData; }

protected:
    void drawBackground(QPainter* painter, const QRectF& exposed) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void RecalculateSkinRect();
    void MakeContextCurrent();
    VideoRenderer* ActiveRenderer() const;
    bool IsInVideoArea(const QPoint& point) const;
    void DrawOverlays(QPainter* painter);
    // The skin of one of the overlays set; null for an overlay kind out of range (asserted)
    // or one without a skin.
    QSharedPointer<KVSkinLib::Skin> OverlaySkin(const KVSkinLib::PositionedOverlay& overlay) const;
    // Hands the streamer's due picture to the renderer when a refresh was asked for.
    void RefreshPendingPicture(VideoRenderer* renderer);

    VideoRendererGL2* _renderer;                  // owned
    MovieStreamerBase* _streamer = nullptr;       // not owned
    QGLContext* _glContext;                       // not owned
    KVSkinLib::RenderData _renderData;
    bool _refreshPending = false;
    bool _initialized = false;
    bool _firstFrameRefreshed = false;
    QVector<QSharedPointer<KVSkinLib::Skin>> _skins;
    KVSkinLib::PositionedOverlays _positionedOverlays;
    // The picture's rectangle the overlays were last placed in: a picture whose size becomes
    // known (or changes) after the overlays were set moves them at the next paint.
    QRect _overlaysVideoRect;
    VideoRendererDefault* _softwareRenderer = nullptr; // owned; only without OpenGL
};

} // namespace Varnesk
