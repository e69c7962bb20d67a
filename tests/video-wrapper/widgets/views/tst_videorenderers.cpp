/*
 * Checks two video renderers, one drawing with OpenGL and one with QPainter, for letterbox
 * geometry, YUV to RGB conversion, background, refused sizes and release of GL objects. The set-up
 * slot makes one GL context current and prepares a three-frame 1080p raw file that later tests cut
 * planes from, so it has to succeed before they run. Picture tests send the same planes through
 * the two drawing helpers and compare the images with ffmpeg's own RGB or with each other. Each GL
 * test makes and initialises its own renderer in the shared context and deinitialises it at its
 * end.
 */
#include "LogCapture.h"
#include "RenderTestSupport.h"
#include "VideoRendererDefault.h"
#include "VideoRendererGL2.h"

#include <QOffscreenSurface>
#include <QPainter>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace Varnesk;
using RenderTest::Planes;

// Both renderers on pictures of ffmpeg's making: the OpenGL one draws into a framebuffer
// object of an offscreen context (llvmpipe under xvfb-run) that is read back.
class TestVideoRenderers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills a table,
    // and the test then runs once per row, reading its columns by name with QFETCH. A column's
    // name and type must therefore agree in both.
    void letterbox_data();
    void letterbox();
    void softwareConversion_data();
    void softwareConversion();
    void softwareRendererOddSizesAndNullRect();

    void oneToOneMatchesFfmpeg_data();
    void oneToOneMatchesFfmpeg();
    void scaledViewportsFillTheVideoRect_data();
    void scaledViewportsFillTheVideoRect();
    void backgroundOnlyBeforePictureAndAfterSizeChange();
    void secondInitAndRefusedTextureSize();
    void deinitLeavesNoGlObject();
    void paddedRowsDrawLikePackedOnes();

private:
    // Draws the planes with the OpenGL renderer into a viewport and reads the result back.
    QImage DrawGL(VideoRendererGL2& renderer, const Planes& planes, int viewportWidth, int viewportHeight);
    QImage DrawSoftware(const Planes& planes, int viewportWidth, int viewportHeight, QRgb background);

    // Holds the generated movie and raw files; they are deleted with the directory when the test
    // object goes.
    QTemporaryDir _dir;
    // Declared before the context, so it is destroyed after it: members go in reverse order, and
    // the context stays current on this surface throughout the tests.
    QOffscreenSurface _surface;
    QOpenGLContext _context;
    QString _raw1080; // three frames of 1920 x 1080
    // The bytes of the file at _raw1080. Planes are cut from these bytes, while ffmpeg gets the
    // path, so a frame index means the same picture in both.
    QByteArray _raw1080Data;
};

// Runs before the tests; if a check fails here, Qt Test runs none of them. The surface takes the
// format the created context really got, because the two must be compatible for makeCurrent. The
// context is left current on this thread, and the renderers and framebuffer objects of the tests
// rely on that.
void TestVideoRenderers::initTestCase()
{
    QVERIFY(_dir.isValid());
    _context.setFormat(QSurfaceFormat::defaultFormat());
    QVERIFY2(_context.create(), "no OpenGL context (run under xvfb-run)");
    _surface.setFormat(_context.format());
    _surface.create();
    QVERIFY(_context.makeCurrent(&_surface));

    const QString movie = _dir.filePath("pattern1080.mp4");
    QVERIFY(RenderTest::MakePatternMovie(movie, 1920, 1080, 3));
    _raw1080 = _dir.filePath("pattern1080.yuv");
    QVERIFY(RenderTest::ExtractRaw(movie, _raw1080));
    _raw1080Data = RenderTest::ReadAll(_raw1080);
    // Each 4:2:0 frame takes 1.5 bytes per pixel: 1920 x 1080 of luma plus two chroma planes of
    // 960 x 540, which is 3,110,400 bytes, or 9,331,200 for three frames. A short file would leave
    // later frames without data.
    QCOMPARE(_raw1080Data.size(), 3 * 1920 * 1080 * 3 / 2);
}

// The caller must have initialised the renderer and keeps ownership of it, so several frames can
// go through one renderer. The renderer draws into whichever framebuffer is bound, hence the bind
// before any drawing and the release only after reading back. The viewport is set to the
// framebuffer's size, so bars and picture cover the image exactly.
QImage TestVideoRenderers::DrawGL(VideoRendererGL2& renderer, const Planes& planes, int viewportWidth,
                                  int viewportHeight)
{
    QOpenGLFramebufferObject fbo(viewportWidth, viewportHeight);
    fbo.bind();
    renderer.SetViewportSize(viewportWidth, viewportHeight);
    const unsigned char* p[3] = {planes.plane(0), planes.plane(1), planes.plane(2)};
    renderer.UpdateFrame(p, planes.width, planes.height);
    renderer.RenderFrame();
    _context.functions()->glFinish();
    // The image is a copy in main memory and outlives the framebuffer object, which is destroyed
    // on return. Format_RGB32 leaves alpha out of later comparisons and matches the format
    // DrawSoftware uses.
    const QImage image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
    fbo.release();
    return image;
}

// Uses a new renderer per call, so no size, picture or colour carries over from an earlier
// drawing.
QImage TestVideoRenderers::DrawSoftware(const Planes& planes, int viewportWidth, int viewportHeight,
                                        QRgb background)
{
    VideoRendererDefault renderer;
    QImage image(viewportWidth, viewportHeight, QImage::Format_RGB32);
    // Magenta marks pixels the renderer leaves unpainted: they differ from the background the
    // caller asked for and show up in the comparisons.
    image.fill(Qt::magenta);
    renderer.Init(nullptr);
    renderer.SetViewportSize(viewportWidth, viewportHeight);
    renderer.setBackgroundColor(background);
    renderer.SetFrameSize(planes.width, planes.height);
    const unsigned char* p[3] = {planes.plane(0), planes.plane(1), planes.plane(2)};
    renderer.UpdateFrame(p, planes.width, planes.height);
    QPainter painter(&image);
    renderer.RenderFrame(&painter);
    return image;
}

void TestVideoRenderers::letterbox_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<float>("scaleX");
    QTest::addColumn<float>("scaleY");
    // Wider than the viewport's shape: the picture takes the full width, its height is 1280 x 1080
    // / 1920 = 720, and (1080 - 720) / 2 = 180 rows are left above. The vertical scale is 720 /
    // 1080.
    QTest::newRow("1280x1080, 1080p") << QSize(1280, 1080) << QSize(1920, 1080) << QRect(0, 180, 1280, 720) << 1.0f
                                      << 0.6666667f;
    // Narrower than the viewport: full height, with (1920 - 1440) / 2 = 240 columns on each side
    // and a horizontal scale of 1440 / 1920 = 0.75.
    QTest::newRow("1920x1080, 1440x1080") << QSize(1920, 1080) << QSize(1440, 1080) << QRect(240, 0, 1440, 1080)
                                          << 0.75f << 1.0f;
    // The exact height is 562.5. The rectangle has 562 whole rows, but the scale stays unrounded
    // at 0.5625.
    QTest::newRow("1000x1000, 1080p") << QSize(1000, 1000) << QSize(1920, 1080) << QRect(0, 219, 1000, 562) << 1.0f
                                      << 0.5625f;
    // The exact width is 480 x 16 / 9 = 853.33, so the rectangle is 853 wide and starts at column
    // 0, leaving one column over on the right. The expected scale is again computed from the
    // unrounded width.
    QTest::newRow("854x480, 1080p") << QSize(854, 480) << QSize(1920, 1080) << QRect(0, 0, 853, 480)
                                    << 480.0f * (1920.0f / 1080.0f) / 854.0f << 1.0f;
    QTest::newRow("equal aspect") << QSize(960, 540) << QSize(1920, 1080) << QRect(0, 0, 960, 540) << 1.0f << 1.0f;
    // Without a viewport or a frame there is no rectangle. The scale columns of these two rows are
    // placeholders, since the test skips QuadScale when the rectangle is invalid.
    QTest::newRow("no viewport") << QSize(0, 0) << QSize(1920, 1080) << QRect() << 1.0f << 1.0f;
    QTest::newRow("no frame") << QSize(640, 480) << QSize(0, 0) << QRect() << 1.0f << 1.0f;
}

// Both renderers must give the same rectangle from sizes alone; no picture is handed over. The
// scale check uses the static QuadScale, which works on the sizes passed to it.
void TestVideoRenderers::letterbox()
{
    QFETCH(QSize, viewport);
    QFETCH(QSize, frame);
    QFETCH(QRect, rect);
    QFETCH(float, scaleX);
    QFETCH(float, scaleY);

    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    gl.SetViewportSize(viewport.width(), viewport.height());
    gl.SetFrameSize(frame.width(), frame.height());
    VideoRendererDefault software;
    software.SetViewportSize(viewport.width(), viewport.height());
    software.SetFrameSize(frame.width(), frame.height());

    QCOMPARE(gl.GetVideoRect(), rect);
    QCOMPARE(software.GetVideoRect(), rect);
    // A valid rectangle includes both its corners. A null QRect has topLeft (0,0) and bottomRight
    // (-1,-1), and then both points must be refused.
    QCOMPARE(gl.IsInVideoArea(rect.topLeft()), rect.isValid());
    QCOMPARE(gl.IsInVideoArea(rect.bottomRight()), rect.isValid());
    QVERIFY(!gl.IsInVideoArea(rect.topLeft() - QPoint(1, 1)));
    // Unlike the OpenGL renderer, the software one accepts points far outside its rectangle; this
    // pins that difference down.
    QVERIFY(software.IsInVideoArea(QPoint(-5000, -5000)));
    if (rect.isValid()) {
        float x = 0, y = 0;
        VideoRendererGL2::QuadScale(viewport.width(), viewport.height(), frame.width(), frame.height(), x, y);
        QCOMPARE(x, scaleX);
        QCOMPARE(y, scaleY);
    }
    gl.Deinit();
}

void TestVideoRenderers::softwareConversion_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<uint>("argb");
    QTest::newRow("black") << 16 << 128 << 128 << 0xFF000000u;
    QTest::newRow("235 gives 254") << 235 << 128 << 128 << 0xFFFEFEFEu; // 219 x 1.164 = 254.9
    // Luma alone already gives (255 - 16) x 1.164 = 278, so blue reaches 255 here as well as red.
    // Green is brought down to 0xAE by the high v.
    QTest::newRow("red clamps at 255") << 255 << 128 << 255 << 0xFFFFAEFFu;
    QTest::newRow("blue clamps at 255") << 128 << 255 << 128 << 0xFF8250FFu;
    // Luma 16 contributes nothing. With u and v at 0 red and blue fall below zero and clamp, while
    // green rises to 0x9A.
    QTest::newRow("negatives clamp at 0") << 16 << 0 << 0 << 0xFF009A00u;
}

void TestVideoRenderers::softwareConversion()
{
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(uint, argb);
    // Compares all 32 bits, so the alpha of 0xFF is part of the expected result.
    QCOMPARE(VideoRendererDefault::ConvertPixel(y, u, v), QRgb(argb));

    // Through UpdateFrame: a 2 x 2 picture of that sample.
    const unsigned char Y[4] = {uchar(y), uchar(y), uchar(y), uchar(y)};
    const unsigned char U[1] = {uchar(u)};
    const unsigned char V[1] = {uchar(v)};
    const unsigned char* planes[3] = {Y, U, V};
    VideoRendererDefault renderer;
    renderer.SetFrameSize(2, 2);
    renderer.UpdateFrame(planes, 2, 2);
    // The last pixel shares the single chroma sample with the other three, so it must come out the
    // same as the direct conversion.
    QCOMPARE(renderer.GetFrameImage()->pixel(1, 1), QRgb(argb));
}

void TestVideoRenderers::softwareRendererOddSizesAndNullRect()
{
    // A size other than the announced one re-sizes the image first; planes of exactly the
    // handed size (integer chroma halves) are read, never past their end.
    VideoRendererDefault renderer;
    renderer.SetFrameSize(4, 4);
    // 5 x 3 with integer halves gives chroma planes of 2 x 1, two bytes each. The last pixel (4,2)
    // would halve to chroma column 2 and row 1, both outside the plane, so the renderer has to
    // stay within the samples it has.
    const int w = 5, h = 3;
    QByteArray y(w * h, char(235)), u((w / 2) * (h / 2), char(128)), v((w / 2) * (h / 2), char(128));
    const unsigned char* planes[3] = {reinterpret_cast<const uchar*>(y.constData()),
                                      reinterpret_cast<const uchar*>(u.constData()),
                                      reinterpret_cast<const uchar*>(v.constData())};
    renderer.UpdateFrame(planes, w, h);
    QCOMPARE(renderer.GetFrameImage()->size(), QSize(w, h));
    QCOMPARE(renderer.GetFrameImage()->pixel(w - 1, h - 1), 0xFFFEFEFEu);

    VideoRendererDefault empty;
    // With no sizes and no picture the rectangle is null and RenderFrame reports false.
    QCOMPARE(empty.GetVideoRect(), QRect());
    QVERIFY(!empty.RenderFrame());
}

void TestVideoRenderers::oneToOneMatchesFfmpeg_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1920x1080 movie") << 1920 << 1080;
    QTest::newRow("854 wide") << 854 << 480;
    QTest::newRow("odd size") << 855 << 481;
}

// At 1:1 no scaling takes place, so differences from ffmpeg's RGB come from the colour conversion
// and the handling of chroma. The 1920 row reuses the prepared file and checks three frames
// through one renderer; the others generate a single frame of their own.
void TestVideoRenderers::oneToOneMatchesFfmpeg()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QString raw = _raw1080;
    QByteArray data = _raw1080Data;
    int frames = 3;
    if (width != 1920) {
        raw = _dir.filePath(QString("pattern%1x%2.yuv").arg(width).arg(height));
        QVERIFY(RenderTest::MakePatternRaw(raw, width, height, 1));
        data = RenderTest::ReadAll(raw);
        frames = 1;
    }
    // An odd size's last column and row have a chroma sample of their own in ffmpeg's layout
    // and none in the renderers' (integer halves): they are not compared.
    const QRect compared(0, 0, width & ~1, height & ~1);

    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    // The viewport has the picture's size, so no background should be visible; magenta makes any
    // that is add strongly to the difference.
    gl.setBackgroundColor(qRgb(255, 0, 255));
    gl.SetFrameSize(width, height);
    for (int index = 0; index < frames; ++index) {
        const Planes planes = RenderTest::FrameOf(data, width, height, index);
        // The renderers get bare pointers without a length, so the luma plane is checked to be
        // complete first.
        QCOMPARE(planes.y.size(), width * height);
        QImage reference = RenderTest::FfmpegRgb(raw, width, height, index, width, height);
        QVERIFY(!reference.isNull());
        reference = reference.copy(compared);

        const QImage drawn = DrawGL(gl, planes, width, height);
        const RenderTest::Difference glDiff = RenderTest::Compare(drawn, reference, compared);
        qInfo("OpenGL at 1:1, frame %d: mean difference %.3f, max %d", index, glDiff.mean, glDiff.max);
        // The 1080p movie's frames within 2 on average. The scaled stride pictures have more
        // fine edges per pixel, where interpolated chroma differs most, and an odd width's
        // chroma texture (integer half) is stretched over one more luma column: a little more.
        // A wrong row stride would shear the picture and differ by tens.
        QVERIFY2(glDiff.mean <= (width == 1920 ? 2.0 : 3.5),
                 qPrintable(QString("OpenGL mean difference %1 (max %2) in frame %3")
                                .arg(glDiff.mean).arg(glDiff.max).arg(index)));

        // The software conversion replicates chroma as ffmpeg's conversion of even sizes does:
        // within 2 everywhere. ffmpeg converts odd sizes through its scaler, which interpolates.
        const QImage software = DrawSoftware(planes, width, height, qRgb(255, 0, 255));
        const RenderTest::Difference swDiff = RenderTest::Compare(software, reference, compared);
        qInfo("software at 1:1, frame %d: mean difference %.3f, max %d", index, swDiff.mean, swDiff.max);
        if (width % 2 == 0 && height % 2 == 0)
            QVERIFY2(swDiff.max <= 2, qPrintable(QString("software max difference %1 (mean %2) in frame %3")
                                                     .arg(swDiff.max).arg(swDiff.mean).arg(index)));
        else
            QVERIFY2(swDiff.mean <= 2.0, qPrintable(QString("software mean difference %1").arg(swDiff.mean)));
    }
    gl.Deinit();
}

void TestVideoRenderers::scaledViewportsFillTheVideoRect_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::newRow("1280x1080") << QSize(1280, 1080);
    QTest::newRow("1000x1000") << QSize(1000, 1000);
    QTest::newRow("854x480") << QSize(854, 480);
}

void TestVideoRenderers::scaledViewportsFillTheVideoRect()
{
    QFETCH(QSize, viewport);
    const QRgb background = qRgb(20, 200, 60);
    // Frame 1 is used here and in the ffmpeg reference below; the two indices must stay the same.
    const Planes planes = RenderTest::FrameOf(_raw1080Data, 1920, 1080, 1);

    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    gl.setBackgroundColor(background);
    gl.SetFrameSize(1920, 1080);
    const QImage drawn = DrawGL(gl, planes, viewport.width(), viewport.height());
    // The rectangle is read before Deinit, from the renderer that drew the picture. The drawn
    // image is already a copy, so the checks below need no renderer.
    const QRect rect = gl.GetVideoRect();
    gl.Deinit();

    // Covers the bars, and for 854x480 the single column at x = 853 that the 853 wide picture
    // leaves free.
    QVERIFY(RenderTest::OutsideIs(drawn, rect, background));
    // The picture reaches every edge of the rectangle (no background row or column inside).
    for (const QPoint& p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        QVERIFY2((drawn.pixel(p) & 0xFFFFFF) != (background & 0xFFFFFF), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));

    // ffmpeg scales to the rectangle's size, not the viewport's, so the reference lines up with
    // the picture without its bars. The two scalers interpolate differently, hence a limit on the
    // mean and not on single pixels.
    const QImage reference = RenderTest::FfmpegRgb(_raw1080, 1920, 1080, 1, rect.width(), rect.height());
    QVERIFY(!reference.isNull());
    const RenderTest::Difference diff = RenderTest::Compare(drawn, reference, rect);
    QVERIFY2(diff.mean <= 4.0, qPrintable(QString("mean difference %1").arg(diff.mean)));

    // The software renderer places its (unrounded) picture in the same rectangle.
    const QImage software = DrawSoftware(planes, viewport.width(), viewport.height(), background);
    const RenderTest::Difference swDiff = RenderTest::Compare(software, reference, rect);
    QVERIFY2(swDiff.mean <= 4.0, qPrintable(QString("software mean difference %1").arg(swDiff.mean)));
    // It is placed unrounded: its edge pixels may blend with the background.
    QVERIFY(RenderTest::OutsideIs(software, rect.adjusted(-1, -1, 1, 1), background));
}

// Follows one renderer through its states: before Init, initialised without a picture, with a
// picture, and after a new frame size. The framebuffer stays bound throughout, so each RenderFrame
// draws over the previous result and an old picture would remain visible if the background were
// not painted.
void TestVideoRenderers::backgroundOnlyBeforePictureAndAfterSizeChange()
{
    const QRgb background = qRgb(10, 20, 30);
    VideoRendererGL2 gl;
    QVERIFY(!gl.RenderFrame()); // not initialised
    QCOMPARE(gl.GetVideoRect(), QRect());
    QVERIFY(!gl.IsInVideoArea(QPoint(0, 0)));
    QVERIFY(gl.Init());
    gl.setBackgroundColor(background);
    gl.SetFrameSize(64, 36);

    QOpenGLFramebufferObject fbo(64, 36);
    fbo.bind();
    gl.SetViewportSize(64, 36);
    // Once initialised, RenderFrame reports true even without a picture, because painting the
    // background counts as drawing.
    QVERIFY(gl.RenderFrame());
    QImage image = fbo.toImage();
    // A null rectangle leaves every pixel outside it, so this demands background over the whole
    // image. The negated call further down demands at least one pixel of another colour.
    QVERIFY(RenderTest::OutsideIs(image, QRect(), background));

    const Planes planes = RenderTest::FrameOf(_raw1080Data, 1920, 1080, 0);
    const Planes small = [&] {
        Planes p;
        p.width = 64;
        p.height = 36;
        // These are the first 2304 bytes of the plane, not a 64 x 36 crop: they hold row 0 of the
        // large picture and 384 bytes of row 1, read as packed short rows. The content does not
        // matter as long as it differs from the background.
        p.y = planes.y.left(64 * 36);
        p.u = planes.u.left(32 * 18);
        p.v = planes.v.left(32 * 18);
        return p;
    }();
    const unsigned char* p[3] = {small.plane(0), small.plane(1), small.plane(2)};
    gl.UpdateFrame(p, 64, 36);
    QVERIFY(gl.RenderFrame());
    QVERIFY(!RenderTest::OutsideIs(fbo.toImage(), QRect(), background));

    gl.SetFrameSize(32, 18); // a new size: background until a picture of that size arrives
    QVERIFY(gl.RenderFrame());
    QVERIFY(RenderTest::OutsideIs(fbo.toImage(), QRect(), background));
    fbo.release();
    gl.Deinit();
}

// Covers two refusals: a second Init, which returns false but leaves the renderer initialised, and
// a frame too wide for a texture, which shows up in the log.
void TestVideoRenderers::secondInitAndRefusedTextureSize()
{
    LogCapture log;
    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    QVERIFY(!gl.Init());
    QVERIFY(gl.IsInitialized());

    GLint maxSize = 0;
    _context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    QVERIFY(maxSize > 0);
    // The excess of 2 keeps the width even, so the chroma halves are exact. With a limit of 16384
    // the luma plane is 16386 wide and over the limit, while the chroma planes of 8193 would fit.
    const int width = maxSize + 2;
    gl.SetFrameSize(width, 2);
    QVERIFY(log.Contains("OpenGL 2.1 renderer: Failed to create OpenGL YUV textures."));

    // Pictures of that size go to no texture: the upload error is logged once, however many follow.
    const QByteArray y(width * 2, char(16)), c(width / 2, char(128));
    const unsigned char* planes[3] = {reinterpret_cast<const uchar*>(y.constData()),
                                      reinterpret_cast<const uchar*>(c.constData()),
                                      reinterpret_cast<const uchar*>(c.constData())};
    QOpenGLFramebufferObject fbo(16, 16);
    fbo.bind();
    gl.SetViewportSize(16, 16);
    for (int i = 0; i < 5; ++i) {
        gl.UpdateFrame(planes, width, 2);
        gl.RenderFrame();
    }
    fbo.release();
    QCOMPARE(log.Text().count("GL Error after UpdateFrame call:"), 1);
    // Drawing may or may not raise an error of its own; what is ruled out is repeating it for each
    // of the five frames.
    QVERIFY(log.Text().count("GL Error after RenderFrame call:") <= 1);
    gl.Deinit();
}

// Lists the context's GL objects before, during and after a renderer's life. The glIs functions
// are true just for names that currently belong to an object, so probing the names shows what
// exists without asking the renderer. Names from 256 up are not seen.
void TestVideoRenderers::deinitLeavesNoGlObject()
{
    QOpenGLFunctions* f = _context.functions();
    const auto objects = [f] {
        // Textures, buffers and shader objects have names of their own: listed apart.
        QVector<QPair<int, GLuint>> ids;
        for (GLuint id = 1; id < 256; ++id) {
            if (f->glIsTexture(id))
                ids.append({0, id});
            if (f->glIsBuffer(id))
                ids.append({1, id});
            // Shaders and programs share one set of names, so they count as a single kind.
            if (f->glIsProgram(id) || f->glIsShader(id))
                ids.append({2, id});
        }
        return ids;
    };
    const QVector<QPair<int, GLuint>> before = objects();
    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    // The textures are created when the frame size is announced, not in Init, so this call has to
    // come before the second listing.
    gl.SetFrameSize(64, 32);
    const QVector<QPair<int, GLuint>> during = objects();
    QCOMPARE(during.size(), before.size() + 7); // three textures, a buffer, two shaders and a program
    gl.Deinit();
    QVERIFY(!gl.IsInitialized());
    // Compares kinds and names, not just the count, so an object swapped for another would be
    // noticed too.
    QCOMPARE(objects(), before);
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
}

// Generates main(), which sets up the application object and runs the slots of the class. It needs
// just the class declaration, so a test body can stand after it.
QTEST_MAIN(TestVideoRenderers)
// The engine hands the decoder's own planes on, whose rows lie further apart than their
// width (alignment padding): both renderers draw them exactly as the packed planes, and never
// show the padding.
void TestVideoRenderers::paddedRowsDrawLikePackedOnes()
{
    const Planes packed = RenderTest::FrameOf(_raw1080Data, 1920, 1080, 0);
    // Luma rows are 1984 bytes apart and chroma rows 992. A renderer that took the width as the
    // distance would start row 1 at byte 1920, inside the padding of row 0, and shift each further
    // row by another 64 bytes.
    const int lineSizes[3] = {1920 + 64, 960 + 32, 960 + 32};
    // Declared outside the loop because the plane pointers point into these arrays, which must
    // stay alive and unchanged until both renderers have drawn.
    QByteArray padded[3];
    const unsigned char* planes[3];
    for (int i = 0; i < 3; ++i) {
        const int width = i == 0 ? 1920 : 960;
        const int rows = i == 0 ? 1080 : 540;
        padded[i] = QByteArray(lineSizes[i] * rows, char(0xFF)); // white padding would show
        for (int row = 0; row < rows; ++row)
            std::memcpy(padded[i].data() + row * lineSizes[i], packed.plane(i) + row * width, size_t(width));
        planes[i] = reinterpret_cast<const unsigned char*>(padded[i].constData());
    }

    VideoRendererDefault software;
    software.Init(nullptr);
    software.SetViewportSize(1920, 1080);
    software.setBackgroundColor(qRgb(0, 0, 0));
    software.SetFrameSize(1920, 1080);
    software.UpdateFrame(planes, lineSizes, 1920, 1080);
    QImage fromPadded(1920, 1080, QImage::Format_RGB32);
    fromPadded.fill(Qt::magenta);
    {
        // The inner block destroys the painter, and so ends painting, before the image is read.
        QPainter painter(&fromPadded);
        software.RenderFrame(&painter);
    }
    // Exact equality is asked for, with no tolerance: the samples are the same and only their
    // layout in memory differs.
    QCOMPARE(fromPadded, DrawSoftware(packed, 1920, 1080, qRgb(0, 0, 0)));

    VideoRendererGL2 gl;
    QVERIFY(gl.Init());
    QOpenGLFramebufferObject fbo(1920, 1080);
    fbo.bind();
    gl.SetViewportSize(1920, 1080);
    gl.UpdateFrame(planes, lineSizes, 1920, 1080);
    gl.RenderFrame();
    _context.functions()->glFinish();
    const QImage glPadded = fbo.toImage().convertToFormat(QImage::Format_RGB32);
    fbo.release();
    // The same renderer now draws the packed planes in a viewport of the same size, going from
    // padded to packed rows, so a row length left over from the first upload would show here.
    QCOMPARE(glPadded, DrawGL(gl, packed, 1920, 1080));
    gl.Deinit();
}

#include "tst_videorenderers.moc"
