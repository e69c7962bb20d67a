#pragma once

#include <QPoint>
#include <QRect>
#include <QRgb>

namespace Varnesk {

// Turns the engine's decoded pictures into pixels; where they are shown is the renderer's and
// its view's business (the engine knows no widget). Pictures arrive as three
// 8-bit planes of YUV 4:2:0 (width x height, then width/2 x height/2 twice) whose rows lie
// lineSizes bytes apart; the renderer copies what it keeps during UpdateFrame. Called on the
// GUI thread only.
class VideoRenderer
{
public:
    virtual ~VideoRenderer() = default;

    virtual bool Init() = 0;
    virtual void Deinit() = 0;
    virtual bool IsInitialized() = 0;
    virtual void UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height) = 0;
    // Tightly packed planes (strides width, width/2, width/2).
    void UpdateFrame(const unsigned char** planes, int width, int height)
    {
        const int lineSizes[3] = {width, width / 2, width / 2};
        UpdateFrame(planes, lineSizes, width, height);
    }
    virtual bool RenderFrame() = 0;
    virtual void RenderBackground() = 0;
    virtual void SetFrameSize(int width, int height) = 0;
    virtual void SetViewportSize(int width, int height) = 0;
    virtual void setBackgroundColor(QRgb color) = 0;
    virtual bool IsInVideoArea(const QPoint& point) const = 0;
    virtual QRect GetVideoRect() const = 0;
};

} // namespace Varnesk
