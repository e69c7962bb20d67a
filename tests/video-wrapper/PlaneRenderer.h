#pragma once

#include "VideoRenderer.h"

#include <QByteArray>

// A renderer without a widget: keeps the planes of the last picture handed over (rows as far
// apart as the engine gives them), packed as raw yuv420p (the layout ffmpeg writes with
// -pix_fmt yuv420p -f rawvideo).
class PlaneRenderer : public Varnesk::VideoRenderer
{
public:
    bool Init() override { return true; }
    void Deinit() override {}
    bool IsInitialized() override { return true; }
    using Varnesk::VideoRenderer::UpdateFrame;
    void UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height) override
    {
        this->width = width;
        this->height = height;
        const int chromaWidth = width / 2;
        const int chromaHeight = height / 2;
        yuv.resize(width * height + 2 * chromaWidth * chromaHeight);
        char* out = yuv.data();
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? width : chromaWidth;
            const int h = plane == 0 ? height : chromaHeight;
            for (int row = 0; row < h; ++row, out += w)
                memcpy(out, planes[plane] + ptrdiff_t(row) * lineSizes[plane], size_t(w));
        }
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
