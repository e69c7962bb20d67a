#pragma once

#include "VideoRenderer.h"

#include <QOpenGLFunctions>

namespace Varnesk {

// Draws the engine's pictures with OpenGL 2.1: the three planes live in three single-channel
// textures and a fragment shader converts them to RGB while a full-viewport quad, scaled to
// the picture's letterbox, is drawn. Every call needs the owner's GL context current.
class VideoRendererGL2 : public VideoRenderer, protected QOpenGLFunctions
{
public:
    VideoRendererGL2();
    ~VideoRendererGL2() override;

    bool Init() override;
    void Deinit() override;
    bool IsInitialized() override;
    using VideoRenderer::UpdateFrame;
    void UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height) override;
    bool RenderFrame() override;
    void RenderBackground() override;
    void SetFrameSize(int width, int height) override;
    void SetViewportSize(int width, int height) override;
    void setBackgroundColor(QRgb color) override;
    bool IsInVideoArea(const QPoint& point) const override;
    QRect GetVideoRect() const override;

    // The letterbox of a frame inside a viewport, shared with the software renderer: the
    // null rectangle while any size is 0 or less.
    static QRect LetterboxRect(int viewportWidth, int viewportHeight, int frameWidth, int frameHeight);
    // The quad scale that draws such a frame letterboxed, x then y.
    static void QuadScale(int viewportWidth, int viewportHeight, int frameWidth, int frameHeight, float& x,
                          float& y);

private:
    GLuint CreateShader(GLenum type, const char* path);
    static bool LoadShaderSource(const char* path, QString& text);
    bool CreateTexture(GLuint& id, int width, int height);
    void DestroyTextures();
    void ClearToBackground();

    GLuint _vertexBuffer = 0;
    GLuint _textureY = 0;
    GLuint _textureU = 0;
    GLuint _textureV = 0;
    GLuint _program = 0;
    GLuint _vertexShader = 0;
    GLint _quadScaleLocation = -1;
    GLint _quadTexYLocation = -1;
    GLint _quadTexULocation = -1;
    GLint _quadTexVLocation = -1;
    GLuint _fragmentShader = 0;
    int _frameWidth = 0;
    int _frameHeight = 0;
    int _viewportWidth = 0;
    int _viewportHeight = 0;
    bool _initialized = false;
    bool _hasFrame = false;
    bool _lumaNearest = false; // the luma texture is sampled without filtering (a 1:1 drawing)
    QRgb _backgroundColor = 0xFFFFFFFF;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
};

} // namespace Varnesk
