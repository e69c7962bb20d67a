/*
 * Draws YUV pictures with OpenGL: three single-channel textures hold the planes, and a shader
 * program combines them on one quad. Init builds the program and the vertex buffer, UpdateFrame
 * uploads the planes (calling SetFrameSize when the size changes), and RenderFrame clears, scales
 * the quad to the letterbox and draws. The calls that reach OpenGL need the renderer's context to
 * be current, and the frame and viewport setters do nothing before Init. The context is shared
 * with a painter, so drawing puts back the state it would disturb, such as the scissor box and the
 * active texture unit.
 */
#include "VideoRendererGL2.h"

#include "Logger.h"

#include <QFile>

#include <atomic>

#ifndef GL_LUMINANCE8
// Some OpenGL headers leave out the luminance names; these are their standard values.
#define GL_LUMINANCE8 0x8040
#endif
#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif

namespace Varnesk {

namespace {

const char* const KVertexShaderPath = ":/renderer/resources/shaders/gl2/fs-quad.vert";
const char* const KFragmentShaderPath = ":/renderer/resources/shaders/gl2/fs-tex-quad-yuv.frag";

// The quad as a triangle strip: top left, bottom left, top right, bottom right.
const GLfloat KQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};

// A failing driver would otherwise write a line per picture: each of these is logged once
// per process.
std::atomic<bool> sUpdateErrorLogged{false};
std::atomic<bool> sRenderErrorLogged{false};
std::atomic<bool> sBackgroundErrorLogged{false};
std::atomic<bool> sUnexpectedStateLogged{false};

// The exchange sets the flag and returns its old value in one step, so just one caller gets true
// even when several threads fail at once.
bool FirstTime(std::atomic<bool>& flag)
{
    return !flag.exchange(true);
}

// Uploads read rows tightly packed; the painter sharing the context gets its alignment back.
class UnpackAlignment
{
public:
    // With the usual alignment of 4, a plane with rows of 483 bytes would be read as if they were
    // 484 apart, and the picture would slant.
    explicit UnpackAlignment(QOpenGLFunctions* gl)
        : _gl(gl)
    {
        _gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &_previous);
        _gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UnpackAlignment() { _gl->glPixelStorei(GL_UNPACK_ALIGNMENT, _previous); }

private:
    QOpenGLFunctions* _gl;
    // OpenGL's initial value, replaced by the query in the constructor.
    GLint _previous = 4;
};

} // namespace

VideoRendererGL2::VideoRendererGL2() = default;

// If anything was created, the context must be current here too, because Deinit deletes OpenGL
// objects.
VideoRendererGL2::~VideoRendererGL2()
{
    Deinit();
}

// Also returns false when already initialised, without touching the existing objects. Each failing
// step calls Deinit, which releases whatever was made so far, so Init can be tried again.
bool VideoRendererGL2::Init()
{
    if (_initialized)
        return false;

    initializeOpenGLFunctions();
    // Reading the error also clears it, so that it is not blamed on a later step. It is logged but
    // does not stop the initialisation.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(QString("GL error %1 after calling initializeOpenGLFunctions").arg(error));

    _vertexShader = CreateShader(GL_VERTEX_SHADER, KVertexShaderPath);
    if (_vertexShader == 0) {
        Deinit();
        return false;
    }
    _fragmentShader = CreateShader(GL_FRAGMENT_SHADER, KFragmentShaderPath);
    if (_fragmentShader == 0) {
        Deinit();
        return false;
    }

    _program = glCreateProgram();
    if (_program == 0) {
        Deinit();
        return false;
    }
    glAttachShader(_program, _vertexShader);
    glAttachShader(_program, _fragmentShader);
    // Takes effect at linking, so it must come before glLinkProgram. RenderFrame feeds the
    // vertices to attribute 0 by number.
    glBindAttribLocation(_program, 0, "vertexPosition");
    glLinkProgram(_program);

    GLint linked = GL_FALSE;
    GLint logLength = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    glGetProgramiv(_program, GL_INFO_LOG_LENGTH, &logLength);
    // A failed link without a log passes this test, but the uniform lookups below return -1 for an
    // unlinked program, so Init still fails.
    if (linked == GL_FALSE && logLength > 0) {
        QByteArray log(logLength, '\0');
        glGetProgramInfoLog(_program, logLength, nullptr, log.data());
        LOG_ERROR(QString("OpenGL 2.1 renderer: Failed to link program:\n%1").arg(QString::fromLocal8Bit(log.constData())));
        Deinit();
        return false;
    }

    struct Uniform
    {
        const char* name;
        GLint* location;
    };
    const Uniform uniforms[] = {{"quadScale", &_quadScaleLocation},
                                {"quadTexY", &_quadTexYLocation},
                                {"quadTexU", &_quadTexULocation},
                                {"quadTexV", &_quadTexVLocation}};
    for (const Uniform& uniform : uniforms) {
        *uniform.location = glGetUniformLocation(_program, uniform.name);
        // The location is also -1 for a uniform the shaders declare but do not use, so these four
        // must keep contributing to the shaders' output.
        if (*uniform.location == -1) {
            LOG_ERROR(QString("OpenGL 2.1 renderer: Failed to get uniform location for: %1").arg(uniform.name));
            Deinit();
            return false;
        }
    }

    glGenBuffers(1, &_vertexBuffer);
    if (_vertexBuffer == 0) {
        Deinit();
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    // The corners never change; RenderFrame resizes the quad through quadScale instead of
    // uploading it again.
    glBufferData(GL_ARRAY_BUFFER, sizeof(KQuad), KQuad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glDisable(GL_DEPTH_TEST);

    error = glGetError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(QString("GL error %1 after initializing video renderer").arg(error));

    // Set last: the other methods take this flag to mean that the program and the buffer exist.
    _initialized = true;
    return true;
}

// Works on a half-built renderer, since each id is tested and then zeroed; calling it twice does
// no harm.
void VideoRendererGL2::Deinit()
{
    // Nothing was made (never initialised, or released already): no context is needed.
    if (!_initialized && _vertexBuffer == 0 && _textureY == 0 && _textureU == 0 && _textureV == 0 &&
        _program == 0 && _vertexShader == 0 && _fragmentShader == 0)
        return;

    DestroyTextures();
    if (_vertexBuffer != 0) {
        glDeleteBuffers(1, &_vertexBuffer);
        _vertexBuffer = 0;
    }
    if (_vertexShader != 0) {
        // A shader still attached to a program is merely marked here; OpenGL frees it when the
        // program is deleted below.
        glDeleteShader(_vertexShader);
        _vertexShader = 0;
    }
    if (_fragmentShader != 0) {
        glDeleteShader(_fragmentShader);
        _fragmentShader = 0;
    }
    if (_program != 0) {
        glDeleteProgram(_program);
        _program = 0;
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(QString("GL error %1 after deinitializing video renderer").arg(error));
    _initialized = false;
}

bool VideoRendererGL2::IsInitialized()
{
    return _initialized;
}

void VideoRendererGL2::SetFrameSize(int width, int height)
{
    if (!_initialized)
        return;

    // Cleared first because CreateTexture treats any error it finds as its own and would reject a
    // good texture.
    const GLenum pending = glGetError();
    if (pending != GL_NO_ERROR)
        LOG_ERROR(QString("GL error found before creating textures: %1").arg(pending));

    // The new textures have no content yet, so RenderFrame shows just the background until
    // UpdateFrame has filled them.
    _hasFrame = false;
    _lumaNearest = false; // new textures filter linearly
    _frameWidth = width;
    _frameHeight = height;
    // The chroma planes have half the size both ways: 960 x 540 for a 1920 x 1080 frame. If one
    // texture fails, the remaining ones are not tried and those already made are destroyed.
    if (!CreateTexture(_textureY, width, height) || !CreateTexture(_textureU, width / 2, height / 2) ||
        !CreateTexture(_textureV, width / 2, height / 2)) {
        DestroyTextures();
        LOG_ERROR("OpenGL 2.1 renderer: Failed to create OpenGL YUV textures.");
    }
}

void VideoRendererGL2::UpdateFrame(const unsigned char** planes, const int* lineSizes, int width, int height)
{
    if (!_initialized)
        return;

    // The textures must match the picture, as the uploads below take their sizes from _frameWidth
    // and _frameHeight.
    if (width != _frameWidth || height != _frameHeight) {
        SetFrameSize(width, height);
        LOG_ASSERT(width == _frameWidth);
        LOG_ASSERT(height == _frameHeight);
    }

    {
        // Lives until the end of this block, where its destructor restores the alignment.
        UnpackAlignment alignment(this);
        const GLuint textures[3] = {_textureY, _textureU, _textureV};
        for (int plane = 0; plane < 3; ++plane) {
            // The same integer halves as in SetFrameSize, so an upload covers its texture exactly.
            const int w = plane == 0 ? _frameWidth : _frameWidth / 2;
            const int h = plane == 0 ? _frameHeight : _frameHeight / 2;
            glBindTexture(GL_TEXTURE_2D, textures[plane]);
            // Rows as far apart as the decoder laid them out.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, lineSizes[plane] == w ? 0 : lineSizes[plane]);
            // Overwrites the existing storage without allocating. A luminance texture takes its
            // value from the red component, hence GL_RED. With a width of 1918 and a line size of
            // 1920, the row length set above skips the 2 padding bytes of each row.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, planes[plane]);
        }
        // Zero is OpenGL's default and means that rows are as long as the upload is wide.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR && FirstTime(sUpdateErrorLogged))
        LOG_ERROR(QString("GL Error after UpdateFrame call: %1").arg(error));
    _hasFrame = true;
}

void VideoRendererGL2::ClearToBackground()
{
    // Bytes become fractions, 128 giving about 0.502. The colour's own alpha is not used: the
    // background is opaque.
    glClearColor(qRed(_backgroundColor) / 255.0f, qGreen(_backgroundColor) / 255.0f,
                 qBlue(_backgroundColor) / 255.0f, 1.0f);
    // glClear is not limited by the viewport, so the bars around the picture get the colour as
    // well.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// True means that something was drawn, be it just the background because no picture has arrived
// yet. False means not initialised, or a size that is not positive.
bool VideoRendererGL2::RenderFrame()
{
    if (!_initialized)
        return false;

    ClearToBackground();
    if (!_hasFrame)
        return true;

    LOG_ASSERT((_viewportHeight > 0) && (_viewportWidth > 0));
    LOG_ASSERT((_frameHeight > 0) && (_frameWidth > 0));
    // QuadScale divides by these sizes, so it must not be reached with a zero.
    if (_viewportWidth <= 0 || _viewportHeight <= 0 || _frameWidth <= 0 || _frameHeight <= 0) {
        if (FirstTime(sUnexpectedStateLogged))
            LOG_ERROR(QString("Video renderer in unexpected state. Rendering frame withviewport size (%1, %2) , "
                              "frame size (%3, %4)")
                          .arg(_viewportWidth)
                          .arg(_viewportHeight)
                          .arg(_frameWidth)
                          .arg(_frameHeight));
        return false;
    }

    // Must be bound before glVertexAttribPointer, whose null pointer then means offset 0 in this
    // buffer. Each corner is two floats, 8 bytes apart.
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(0);
    glUseProgram(_program);

    QuadScale(_viewportWidth, _viewportHeight, _frameWidth, _frameHeight, _scaleX, _scaleY);
    glUniform2f(_quadScaleLocation, _scaleX, _scaleY);
    // These are texture unit numbers and must agree with the units the three planes are bound to
    // below.
    glUniform1i(_quadTexYLocation, 0);
    glUniform1i(_quadTexULocation, 1);
    glUniform1i(_quadTexVLocation, 2);

    // Remembered because the binding below switches units; it is set again after the drawing.
    GLint activeTexture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _textureY);
    // Drawn at its own size, every pixel's centre falls on a luma texel's centre, where the
    // linear filter returns that texel alone: the same picture without the filter's four reads
    // and weights, which a software OpenGL driver computes for every pixel. The chroma planes,
    // drawn at twice their size, keep their interpolation.
    const bool lumaNearest = _viewportWidth == _frameWidth && _viewportHeight == _frameHeight;
    // The filter belongs to the texture, so it is changed just when the wanted one differs from
    // _lumaNearest. This has to happen while _textureY is bound to the active unit.
    if (lumaNearest != _lumaNearest) {
        const GLint filter = lumaNearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        _lumaNearest = lumaNearest;
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _textureU);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, _textureV);

    // The scaled quad can reach a fraction of a pixel past the letterbox rectangle, which is
    // truncated to whole pixels: the drawing is confined to that rectangle, so the picture lies
    // exactly where the overlays and the mouse handling place it.
    const QRect video = GetVideoRect();
    // The painter may have a clip of its own in the scissor state, so both the switch and the box
    // are saved and put back after the draw.
    GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissorBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts y from the bottom, QRect from the top. In a viewport 1001 high, a video
    // rectangle at top 219 with height 562 starts at 1001 - 219 - 562 = 220.
    glScissor(video.left(), _viewportHeight - video.top() - video.height(), video.width(), video.height());

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (!scissorWasOn)
        glDisable(GL_SCISSOR_TEST);

    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GLenum(activeTexture));

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR && FirstTime(sRenderErrorLogged))
        LOG_ERROR(QString("GL Error after RenderFrame call: %1").arg(error));
    return true;
}

void VideoRendererGL2::RenderBackground()
{
    if (!_initialized)
        return;
    ClearToBackground();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR && FirstTime(sBackgroundErrorLogged))
        LOG_ERROR(QString("GL Error after rendering background: %1").arg(error));
}

// A size given before Init is dropped, so it has to be set after Init succeeds.
void VideoRendererGL2::SetViewportSize(int width, int height)
{
    if (!_initialized)
        return;
    _viewportWidth = width;
    _viewportHeight = height;
    glViewport(0, 0, width, height);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(QString("GL error %1 after calling glViewport: width:%2 height:%3").arg(error).arg(width).arg(height));
}

// Works before Init as well; the colour is used at the next clear.
void VideoRendererGL2::setBackgroundColor(QRgb color)
{
    _backgroundColor = color;
}

// Points on the bars are outside, and so is any point while a size is still zero, because the
// rectangle is then invalid.
bool VideoRendererGL2::IsInVideoArea(const QPoint& point) const
{
    const QRect rect = GetVideoRect();
    return rect.isValid() && rect.contains(point);
}

QRect VideoRendererGL2::GetVideoRect() const
{
    return LetterboxRect(_viewportWidth, _viewportHeight, _frameWidth, _frameHeight);
}

// Static so that VideoRendererDefault gives the same rectangle for the same sizes. For a 4:3 frame
// in a 2000 x 1000 viewport the width is 1333 and the left edge (2000 - 1333) / 2 = 333.
QRect VideoRendererGL2::LetterboxRect(int viewportWidth, int viewportHeight, int frameWidth, int frameHeight)
{
    if (viewportWidth <= 0 || viewportHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return QRect();
    const float viewportAspect = float(viewportWidth) / float(viewportHeight);
    const float frameAspect = float(frameWidth) / float(frameHeight);
    if (viewportAspect > frameAspect) {
        const int width = int(float(viewportHeight) * frameAspect);
        return QRect((viewportWidth - width) / 2, 0, width, viewportHeight);
    }
    const int height = int(float(viewportWidth) / frameAspect);
    return QRect(0, (viewportHeight - height) / 2, viewportWidth, height);
}

// The share of the viewport the picture covers on each axis, one of them being 1. The quad runs
// from -1 to 1, so multiplying by it keeps the picture centred. The 4:3 frame in 2000 x 1000 gives
// x = 0.667 and y = 1. The sizes must be positive.
void VideoRendererGL2::QuadScale(int viewportWidth, int viewportHeight, int frameWidth, int frameHeight, float& x,
                                 float& y)
{
    const float vw = float(viewportWidth);
    const float vh = float(viewportHeight);
    const float frameAspect = float(frameWidth) / float(frameHeight);
    if (vw / vh > frameAspect) {
        x = vh * frameAspect / vw;
        y = 1.0f;
    } else {
        x = 1.0f;
        y = vw / frameAspect / vh;
    }
}

// Returns 0 on failure, with nothing left to release; otherwise the caller owns the shader.
GLuint VideoRendererGL2::CreateShader(GLenum type, const char* path)
{
    QString text;
    if (!LoadShaderSource(path, text)) {
        LOG_ERROR(QString("OpenGL 2.1 renderer: Failed to load shader file: %1").arg(path));
        return 0;
    }
    const GLuint shader = glCreateShader(type);
    if (shader == 0)
        return 0;

    const QByteArray source = text.toLocal8Bit();
    const char* sources[1] = {source.constData()};
    // A null length array means that the text ends at its zero byte, which QByteArray supplies.
    // OpenGL copies the text, so the local array may go afterwards.
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);

    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // Drivers may return warnings for a shader that compiled, so a log alone is no failure; the
    // compile status decides.
    if (logLength > 0) {
        QByteArray log(logLength, '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        LOG_MESSAGE(QString("OpenGL 2.1 renderer: Compiling shader %1 returned log:\n%2")
                        .arg(path, QString::fromLocal8Bit(log.constData())));
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool VideoRendererGL2::LoadShaderSource(const char* path, QString& text)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray bytes = file.readAll();
    // Stops at the first zero byte, or at the end of the data if there is none.
    text = QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
    file.close();
    return true;
}

// Replaces the texture in id, deleting the old one. After an OpenGL error the new id stays set,
// and SetFrameSize releases it through DestroyTextures.
bool VideoRendererGL2::CreateTexture(GLuint& id, int width, int height)
{
    if (id != 0)
        glDeleteTextures(1, &id);
    id = 0;
    glGenTextures(1, &id);
    if (id == 0)
        return false;

    glBindTexture(GL_TEXTURE_2D, id);
    // Without clamping, linear filtering at the border would mix in texels from the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps; as none are made, the texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A null pointer reserves the storage without filling it, one 8-bit value per texel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_ERROR(QString("GL error %1 after creating texture id:%2 width:%3 height:%4")
                      .arg(error)
                      .arg(id)
                      .arg(width)
                      .arg(height));
        return false;
    }
    return true;
}

void VideoRendererGL2::DestroyTextures()
{
    // Pointers to the members, so each id is zeroed once deleted: Deinit and CreateTexture take 0
    // to mean that there is no texture.
    GLuint* textures[3] = {&_textureY, &_textureU, &_textureV};
    for (GLuint* id : textures) {
        if (*id != 0) {
            glDeleteTextures(1, id);
            *id = 0;
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(QString("GL error %1 after destroying textures").arg(error));
}

} // namespace Varnesk
