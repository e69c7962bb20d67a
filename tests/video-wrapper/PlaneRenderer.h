#pragma once

#include "VideoRenderer.h"

#include <QByteArray>

// A renderer without a widget: keeps the planes of the last picture handed over, packed as
// raw yuv420p (the layout ffmpeg writes with -pix_fmt yuv420p -f rawvideo).
class PlaneRenderer : public Varnesk::VideoRenderer
{
public:
    bool Init(QWidget*) override { return true; }
    void Deinit() override {}
    bool IsInitialized() override { return true; }
    void UpdateFrame(const unsigned char** planes, int width, int height) override
    {
        this->width = width;
        this->height = height;
        const int chroma = (width / 2) * (height / 2);
        yuv.resize(width * height + 2 * chroma);
        memcpy(yuv.data(), planes[0], size_t(width) * height);
        memcpy(yuv.data() + width * height, planes[1], size_t(chroma));
        memcpy(yuv.data() + width * height + chroma, planes[2], size_t(chroma));
        ++frames;
    }
    bool RenderFrame() override { return true; }
    void RenderBackground() override {}
    void SetFrameSize(int, int) override {}
    void SetViewportSize(int, int) override {}
    void setBackgroundColor(QRgb) override {}
    bool IsInVideoArea(const QPoint&) const override { return false; }
    QRect GetVideoRect() const override { return QRect(); }

    QByteArray yuv;
    int width = 0;
    int height = 0;
    int frames = 0;
};
