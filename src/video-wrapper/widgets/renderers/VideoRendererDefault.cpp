/*
 * Converts planar YUV pictures to RGB in memory and paints the result with QPainter. UpdateFrame
 * fills _frameImage, making a new one when the size changes; both RenderFrame variants then go
 * through Paint, which fills the viewport and scales the image into the rectangle from
 * GetPictureRect. The viewport size has to be set before a picture can show, since it starts at
 * zero.
 */
#include "VideoRendererDefault.h"

#include "Logger.h"
#include "VideoRendererGL2.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace Varnesk {

namespace {

inline int ClampToByte(int value)
{
    return value > 255 ? 255 : (value < 0 ? 0 : value);
}

} // namespace

VideoRendererDefault::VideoRendererDefault() = default;

VideoRendererDefault::~VideoRendererDefault()
{
    _targetWidget = nullptr;
    _initialized = false;
    delete _frameImage;
}

bool VideoRendererDefault::Init()
{
    _initialized = true;
    return true;
}

bool VideoRendererDefault::Init(QWidget* widget)
{
    _targetWidget = widget;
    return Init();
}

void VideoRendererDefault::Deinit()
{
    // The converted image is kept; it goes with the next SetFrameSize or the destructor.
    _targetWidget = nullptr;
    _initialized = false;
}

bool VideoRendererDefault::IsInitialized()
{
    return _initialized;
}

void VideoRendererDefault::SetFrameSize(int width, int height)
{
    delete _frameImage;
    _frameImage = new QImage(width, height, QImage::Format_ARGB32);
    // A null image is tolerated later: UpdateFrame and Paint test for it and return.
    if (_frameImage->isNull())
        LOG_ERROR("Default renderer: Failed to allocate frame image.");
    _frameWidth = width;
    _frameHeight = height;
}

// Limited-range YUV to RGB: luma starts at 16 and chroma is centred on 128. Y = 235 with neutral
// chroma gives 219 * 1.164 = 254.9, cut to 254 in each channel; Y = 255 gives 278.2, which is
// clamped to 255.
QRgb VideoRendererDefault::ConvertPixel(int Y, int U, int V)
{
    const float y = float(Y - 16) * 1.164f;
    const float u = float(U - 128);
    const float v = float(V - 128);
    const int red = ClampToByte(int(v * 1.596f + y));
    const int green = ClampToByte(int(u * -0.391f + (v * -0.813f + y)));
    const int blue = ClampToByte(int(y + u * 2.018f));
    return 0xFF000000u | QRgb(red) << 16 | QRgb(green) << 8 | QRgb(blue);
}

void VideoRendererDefault::UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height)
{
    if (width != _frameWidth || height != _frameHeight)
        SetFrameSize(width, height);
    if (!_frameImage || _frameImage->isNull() || _frameHeight <= 0)
        return;

    const int W = _frameWidth;
    // Chroma has half the resolution both ways, so one sample serves a 2 x 2 block of pixels.
    const int halfW = W / 2;
    const int halfH = _frameHeight / 2;
    for (int i = 0; i < _frameHeight; ++i) {
        // An odd size's last row and column have no chroma sample of their own (the planes
        // hold integer halves): they take the last one instead of reading past the plane.
        const int chromaRow = qMin(i / 2, halfH - 1);
        // Rows are lineSizes apart, which may be more than the width. The cast makes the offset a
        // pointer-sized product, so it does not overflow an int.
        const unsigned char* yRow = planes[0] + ptrdiff_t(i) * lineSizes[0];
        QRgb* out = reinterpret_cast<QRgb*>(_frameImage->scanLine(i));
        // A picture one pixel wide or high has no chroma samples; the neutral value 128 makes it
        // grey.
        if (halfW <= 0 || halfH <= 0) {
            for (int j = 0; j < W; ++j)
                out[j] = ConvertPixel(yRow[j], 128, 128);
            continue;
        }
        const unsigned char* uRow = planes[1] + ptrdiff_t(chromaRow) * lineSizes[1];
        const unsigned char* vRow = planes[2] + ptrdiff_t(chromaRow) * lineSizes[2];
        for (int j = 0; j < W; ++j) {
            // With a width of 5, halfW is 2 and the columns take samples 0, 0, 1, 1, 1.
            const int c = qMin(j / 2, halfW - 1);
            out[j] = ConvertPixel(yRow[j], uRow[c], vRow[c]);
        }
    }
}

// Fits the frame by its aspect ratio and centres it. A 1920 x 1080 frame in a 1000 x 1000 viewport
// gives height 562.5 at y = 218.75. The sizes must be positive because they are divided by; Paint
// checks that first.
QRectF VideoRendererDefault::GetPictureRect() const
{
    const float vw = float(_viewportWidth);
    const float vh = float(_viewportHeight);
    const float fw = float(_frameWidth);
    const float fh = float(_frameHeight);
    const float fa = fw / fh;
    if (vw / vh > fa)
        return QRectF((vw - fa * vh) * 0.5f, 0, fa * vh, vh);
    return QRectF(0, (vh - vw / fa) * 0.5f, vw, vw / fa);
}

bool VideoRendererDefault::Paint(QPainter& painter, const QColor& fill)
{
    if (!_frameImage || _frameImage->isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The whole viewport is filled first, so the bars beside the picture need no drawing of their
    // own.
    painter.fillRect(QRectF(0, 0, _viewportWidth, _viewportHeight), fill);
    if (_viewportWidth > 0 && _viewportHeight > 0 && _frameWidth > 0 && _frameHeight > 0) {
        const QRectF picture = GetPictureRect();
        painter.translate(picture.x(), picture.y());
        // From here one unit is one image pixel, so drawing at (0, 0) fills the picture rectangle.
        // The restore below gives the caller its own transform back.
        painter.scale(picture.width() / _frameWidth, picture.height() / _frameHeight);
        painter.drawImage(0, 0, *_frameImage);
    }
    painter.restore();
    return true;
}

bool VideoRendererDefault::RenderFrame()
{
    if (!_frameImage || _frameImage->isNull())
        return false;
    if (!_targetWidget)
        return false;
    QPainter painter(_targetWidget);
    return Paint(painter, Qt::white);
}

bool VideoRendererDefault::RenderFrame(QPainter* painter)
{
    // Needs no target widget, so the plain Init() is enough for this variant.
    return Paint(*painter, _backgroundColor);
}

void VideoRendererDefault::RenderBackground()
{
    if (!_targetWidget)
        return;
    QPainter painter(_targetWidget);
    RenderBackground(&painter);
}

void VideoRendererDefault::RenderBackground(QPainter* painter)
{
    painter->fillRect(QRect(0, 0, _viewportWidth, _viewportHeight), _backgroundColor);
}

void VideoRendererDefault::SetViewportSize(int width, int height)
{
    _viewportWidth = width;
    _viewportHeight = height;
}

void VideoRendererDefault::setBackgroundColor(QRgb color)
{
    _backgroundColor = QColor(color);
    _backgroundColor.setAlpha(255);
}

// The bars count as video area here, unlike in VideoRendererGL2.
bool VideoRendererDefault::IsInVideoArea(const QPoint&) const
{
    return true;
}

QRect VideoRendererDefault::GetVideoRect() const
{
    // Whole pixels, where GetPictureRect keeps fractions: its example becomes height 562 at y =
    // 219. The rectangle is null while a size is zero.
    return VideoRendererGL2::LetterboxRect(_viewportWidth, _viewportHeight, _frameWidth, _frameHeight);
}

} // namespace Varnesk
