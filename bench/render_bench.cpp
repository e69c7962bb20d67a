// Drawing speed of the renderers on the raw frames of a 1080p movie: pictures per second
// through VideoRendererGL2 (upload, draw, glFinish, into a 1920 x 1080 framebuffer object)
// and through the software conversion (VideoRendererDefault::UpdateFrame), beside
// `ffmpeg -benchmark -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i frames.yuv -vf format=bgra
// -f null -` (its SIMD conversion of the same frames) in the same run. Run under xvfb-run.
//   bench_render [SECONDS]   (each path runs at least SECONDS, default 5)

#include "BenchResult.h"
#include "MovieFixture.h"
#include "VideoRendererDefault.h"
#include "VideoRendererGL2.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <tuple>

namespace {

const int KWidth = 1920;
const int KHeight = 1080;
const int KFrames = 60;
const int KFrameSize = KWidth * KHeight * 3 / 2;

// Pictures per second of `draw` over the frames, repeated until `seconds` have passed.
double Measure(const QByteArray& raw, double seconds, const std::function<void(const unsigned char**)>& draw)
{
    const int frames = raw.size() / KFrameSize;
    QElapsedTimer timer;
    timer.start();
    qint64 pictures = 0;
    while (timer.nsecsElapsed() < qint64(seconds * 1e9) || pictures < frames) {
        const unsigned char* base = reinterpret_cast<const unsigned char*>(raw.constData()) +
                                    size_t(pictures % frames) * KFrameSize;
        const unsigned char* planes[3] = {base, base + KWidth * KHeight, base + KWidth * KHeight * 5 / 4};
        draw(planes);
        ++pictures;
    }
    return pictures / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const double seconds = app.arguments().value(1, "5").toDouble();
    QTemporaryDir dir;
    const QString movie = dir.filePath("movie-1080p.mp4");
    const QString rawPath = dir.filePath("frames.yuv");
    std::printf("making a %d-frame 1080p H.264 movie and its raw frames...\n", KFrames);
    std::fflush(stdout);
    if (!VarneskTest::MakeMovie(movie, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
                                        QString::number(KFrames), "-c:v", "libx264", "-preset", "veryfast",
                                        "-pix_fmt", "yuv420p"}) ||
        QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", movie, "-f", "rawvideo",
                                     "-pix_fmt", "yuv420p", rawPath}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the frames\n");
        return 1;
    }
    QFile file(rawPath);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray raw = file.readAll();
    if (raw.size() != KFrames * KFrameSize) {
        std::fprintf(stderr, "unexpected raw size %lld\n", qint64(raw.size()));
        return 1;
    }

    // OpenGL: upload, draw and wait for the draw, one picture after another.
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create()) {
        std::fprintf(stderr, "no OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    surface.setFormat(context.format());
    surface.create();
    context.makeCurrent(&surface);
    const QString glRenderer =
        QString::fromLatin1(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    double glFps = 0;
    double uploadFps = 0;
    double drawFps = 0;
    {
        QOpenGLFramebufferObject fbo(KWidth, KHeight);
        fbo.bind();
        Varnesk::VideoRendererGL2 gl;
        if (!gl.Init()) {
            std::fprintf(stderr, "the OpenGL renderer did not start\n");
            return 1;
        }
        gl.SetViewportSize(KWidth, KHeight);
        gl.SetFrameSize(KWidth, KHeight);
        QOpenGLFunctions* f = context.functions();
        glFps = Measure(raw, seconds, [&](const unsigned char** planes) {
            gl.UpdateFrame(planes, KWidth, KHeight);
            gl.RenderFrame();
            f->glFinish();
        });
        // The two halves apart: uploads alone, and draws of the last upload alone.
        uploadFps = Measure(raw, seconds / 2, [&](const unsigned char** planes) {
            gl.UpdateFrame(planes, KWidth, KHeight);
            f->glFinish();
        });
        drawFps = Measure(raw, seconds / 2, [&](const unsigned char**) {
            gl.RenderFrame();
            f->glFinish();
        });
        gl.Deinit();
        fbo.release();
    }

    // Software: the per-pixel conversion into the 32-bit image.
    Varnesk::VideoRendererDefault software;
    software.SetFrameSize(KWidth, KHeight);
    const double softwareFps =
        Measure(raw, seconds, [&](const unsigned char** planes) { software.UpdateFrame(planes, KWidth, KHeight); });

    // The reference: ffmpeg's conversion of the same frames, as often as ours ran at least.
    const int loops = qMax(1, int(seconds * 30 / KFrames));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer ffmpegWall;
    ffmpegWall.start();
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-benchmark", "-stream_loop", QString::number(loops - 1),
                            "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i", rawPath, "-vf",
                            "format=bgra", "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
    const double ffmpegWallSeconds = ffmpegWall.nsecsElapsed() / 1e9;
    const QString output = QString::fromLocal8Bit(ffmpeg.readAll());
    const QRegularExpressionMatch match = QRegularExpression("rtime=([0-9.]+)s").match(output);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "no ffmpeg benchmark line:\n%s\n", qPrintable(output));
        return 1;
    }
    const double ffmpegFps = loops * KFrames / match.captured(1).toDouble();

    std::printf("OpenGL: %s\n", qPrintable(glRenderer));
    std::printf("%-44s %8.1f pictures/s\n", "VideoRendererGL2 (upload, draw, glFinish)", glFps);
    std::printf("%-44s %8.1f pictures/s\n", "  of which uploads alone", uploadFps);
    std::printf("%-44s %8.1f pictures/s\n", "  of which draws alone", drawFps);
    std::printf("%-44s %8.1f pictures/s\n", "VideoRendererDefault (software conversion)", softwareFps);
    std::printf("%-44s %8.1f pictures/s\n", "ffmpeg -vf format=bgra (SIMD conversion)", ffmpegFps);
    std::printf("ratios to ffmpeg: OpenGL %.2f (goal >= 0.15), software %.2f (goal >= 0.08)\n", glFps / ffmpegFps,
                softwareFps / ffmpegFps);
    std::printf("at least 60 pictures/s each: OpenGL %s, software %s\n", glFps >= 60 ? "yes" : "no",
                softwareFps >= 60 ? "yes" : "no");
    // ffmpeg's own real time is the reference; its wall time with the start-up the tool-started one.
    const double toolFps = loops * KFrames / ffmpegWallSeconds;
    // The OpenGL path runs on whatever renderer the display has (Mesa's software one under
    // Xvfb) against ffmpeg's one-thread conversion: its ratio follows ffmpeg's speed, so its
    // target is a movie's 60 pictures a second. The software conversion does ffmpeg's work.
    VarneskBench::Result gl;
    gl.name = "render_gl";
    gl.ours = glFps;
    gl.reference = ffmpegFps;
    gl.tool = toolFps;
    gl.unit = "fps";
    gl.better = VarneskBench::Better::Higher;
    gl.limit = 60;
    VarneskBench::Print(gl);
    VarneskBench::Result conversion = gl;
    conversion.name = "render_software";
    conversion.ours = softwareFps;
    conversion.limit = NAN;
    conversion.target = 0.08;
    VarneskBench::Print(conversion);
    return 0;
}
