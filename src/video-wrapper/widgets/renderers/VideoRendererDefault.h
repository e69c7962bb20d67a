#pragma once

#include "VideoRenderer.h"

#include <QColor>
#include <QRectF>

class QImage;
class QPainter;
class QWidget;

namespace Varnesk {

// The software renderer: converts every picture on the GUI thread into a 32-bit image and
// paints it with QPainter, letterboxed. The native video widget paints with it on its own
// surface; the video scene paints with its painter when no OpenGL context is available.
class VideoRendererDefault : public VideoRenderer
{
public:
    VideoRendererDefault();
    ~VideoRendererDefault() override;

    bool Init() override;
    // Init with the widget it paints on (RenderFrame, RenderBackground); null paints nowhere.
    bool Init(QWidget* widget);
    void Deinit() override;
    bool IsInitialized() override;
    // Converts the w x h picture; a size other than the current image's re-sizes it first,
    // so the planes are never read past their ends.
    using VideoRenderer::UpdateFrame;
    void UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height) override;
    // Paints on the target widget (call from its paint event): white outside the picture.
    bool RenderFrame() override;
    void RenderBackground() override;
    void SetFrameSize(int width, int height) override;
    void SetViewportSize(int width, int height) override;
    void setBackgroundColor(QRgb color) override;
    bool IsInVideoArea(const QPoint& point) const override;
    QRect GetVideoRect() const override;

    // The same drawing with a painter the caller holds, the background colour outside the
    // picture: the video scene's drawing without OpenGL.
    bool RenderFrame(QPainter* painter);
    void RenderBackground(QPainter* painter);

    // The converted picture (null before the first SetFrameSize).
    const QImage* GetFrameImage() const { return _frameImage; }
    // Where RenderFrame puts the picture, unrounded.
    QRectF GetPictureRect() const;

    // The conversion of one sample, as 0xAARRGGBB.
    static QRgb ConvertPixel(int y, int u, int v);

private:
    bool Paint(QPainter& painter, const QColor& fill);

    QWidget* _targetWidget = nullptr;
    QImage* _frameImage = nullptr;
    int _frameWidth = 0;
    int _frameHeight = 0;
    int _viewportWidth = 0;
    int _viewportHeight = 0;
    bool _initialized = false;
    QColor _backgroundColor = Qt::white;
};

} // namespace Varnesk
