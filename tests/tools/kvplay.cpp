// Plays a movie headless through the movie streamer and prints what was shown as JSON:
//   kvplay FILE [--seek S] [--range A B] [--dump-yuv OUT]
//   kvplay FILE --surface [--seek S] [--grab OUT.png] [--quit-after MS]
// --seek shows the picture at S (paused), then plays on from there; --range plays A..B as a
// highlight; --dump-yuv writes the first picture shown after the seek (or the first at all)
// as raw yuv420p.
// --surface plays in the player widget of the video page (a window of 960 x 540) instead;
// --grab writes the picture on screen, read from the viewport's framebuffer, once the seek
// picture is drawn, and ends; the JSON then tells where the picture and the control bar lie.
// --quit-after quits MS milliseconds after the start, as the program's quit does: the loop
// ends, then the page's player goes; "kvplay: quitting" on the error output marks the moment
// (a measurement of how long the end then takes, with a card that stopped answering).

#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "VideoControls.h"
#include "VideoGraphicsScene.h"
#include "VideoGraphicsView.h"
#include "VideoSurface.h"
#include "private/MovieStreamerPrivate.h"

#include <QApplication>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;
using Varnesk::VideoGraphicsView;
using Varnesk::VideoSurface;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kvplay FILE [--seek S] [--range A B] [--dump-yuv OUT]\n"
                         "       kvplay FILE --surface [--seek S] [--grab OUT.png] [--quit-after MS]\n");
    return 2;
}

const char* ReasonName(MovieStreamerBase::StopReason reason)
{
    switch (reason) {
    case MovieStreamerBase::SRStopped: return "stopped";
    case MovieStreamerBase::SREndOfStream: return "end of stream";
    case MovieStreamerBase::SRAborted: return "aborted";
    }
    return "unknown";
}

QJsonArray RectJson(const QRect& rect)
{
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

// Reaches the viewport's buffer swap switch, which QGLWidget keeps to its subclasses.
struct BufferSwapSwitch : QGLWidget
{
    static void Set(QGLWidget* widget, bool on) { (widget->*(&BufferSwapSwitch::setAutoBufferSwap))(on); }
};

// What is on screen: the viewport painted once more into its back buffer and read from there
// before the swap shows it; a viewport without OpenGL is grabbed as a widget.
QImage GrabViewport(VideoGraphicsView* view)
{
    QGLWidget* gl = qobject_cast<QGLWidget*>(view->viewport());
    if (!gl)
        return view->viewport()->grab().toImage();
    BufferSwapSwitch::Set(gl, false);
    gl->repaint();
    const QImage image = gl->grabFrameBuffer();
    gl->swapBuffers();
    BufferSwapSwitch::Set(gl, true);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Plays in a video surface of the video page's kind, in a window; with grabPath, grabs the
// seek picture and ends.
int RunInSurface(const QString& path, double seek, const QString& grabPath, int quitAfterMs)
{
    VideoSurface surface(nullptr, VideoSurface::STNone);
    surface.InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    surface.resize(960, 540);
    surface.show();
    VideoGraphicsView* view = qobject_cast<VideoGraphicsView*>(surface.GetVideoWidget());
    MovieStreamer* player = nullptr;
    QObject::connect(&surface, &VideoSurface::MovieLoaded, [&](MovieStreamer* loaded) { player = loaded; });
    if (!view || !surface.LoadMovie(path, 1.0) || !player || !player->IsValid()) {
        std::fprintf(stderr, "kvplay: cannot play %s\n", qPrintable(path));
        return 1;
    }

    QElapsedTimer wall;
    QString reason;
    QJsonObject result;
    int status = 0;
    QObject::connect(player->Engine(), &MovieStreamerPrivate::MovieStopped, &surface,
                     [&](MovieStreamerBase::StopReason r) {
                         reason = ReasonName(r);
                         qApp->quit();
                     });
    // The seek picture is drawn once the view has shown a picture and no seek is pending.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &surface, [&] {
        if (!surface.IsFirstFrameRefreshed() || player->SeekPending())
            return;
        watch.stop();
        result.insert("seekPts", player->CurrentTime());
        if (grabPath.isEmpty()) {
            player->Pause(); // from paused to playing
            return;
        }
        const QImage image = GrabViewport(view);
        if (image.isNull() || !image.save(grabPath, "PNG")) {
            std::fprintf(stderr, "kvplay: cannot write %s\n", qPrintable(grabPath));
            status = 1;
        }
        reason = "grabbed";
        qApp->quit();
    });

    if (quitAfterMs >= 0) {
        QTimer::singleShot(quitAfterMs, &surface, [&] {
            std::fprintf(stderr, "kvplay: quitting\n");
            std::fflush(stderr);
            reason = "quit";
            qApp->quit();
        });
    }
    wall.start();
    if (seek >= 0) {
        player->Seek(seek);
        watch.start();
    } else {
        player->Play();
    }
    qApp->exec();

    result.insert("stopReason", reason);
    result.insert("wallTime", wall.elapsed() / 1000.0);
    result.insert("viewSize", QJsonArray{view->viewport()->width(), view->viewport()->height()});
    result.insert("videoRect", RectJson(view->GetVideoScene()->GetVideoRect()));
    Varnesk::VideoControls* controls = view->GetVideoControls();
    const QRectF bar = controls->graphicsProxyWidget() ? controls->graphicsProxyWidget()->geometry()
                                                       : QRectF(controls->geometry());
    result.insert("controlsRect", RectJson(bar.toRect()));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    surface.UnloadMovie();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets only for the surface: the headless form needs no display.
    bool surface = false;
    for (int i = 1; i < argc; ++i)
        surface = surface || QString(argv[i]) == "--surface";
    std::unique_ptr<QCoreApplication> application(surface ? new QApplication(argc, argv)
                                                          : new QCoreApplication(argc, argv));
    QCoreApplication& app = *application;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    QString path, dumpPath, grabPath;
    double seek = -1, rangeStart = -1, rangeEnd = -1;
    int quitAfterMs = -1;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--seek" && i + 1 < arguments.size())
            seek = arguments[++i].toDouble();
        else if (argument == "--range" && i + 2 < arguments.size()) {
            rangeStart = arguments[++i].toDouble();
            rangeEnd = arguments[++i].toDouble();
        } else if (argument == "--dump-yuv" && i + 1 < arguments.size())
            dumpPath = arguments[++i];
        else if (argument == "--grab" && i + 1 < arguments.size())
            grabPath = arguments[++i];
        else if (argument == "--quit-after" && i + 1 < arguments.size())
            quitAfterMs = arguments[++i].toInt();
        else if (argument == "--surface")
            continue;
        else if (argument.startsWith("--") || !path.isEmpty())
            return Usage();
        else
            path = argument;
    }
    if (surface) {
        if (rangeStart >= 0 || !dumpPath.isEmpty() || path.isEmpty())
            return Usage();
        return RunInSurface(path, seek, grabPath, quitAfterMs);
    }
    if (!grabPath.isEmpty() || quitAfterMs >= 0)
        return Usage();

    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(path, rangeStart, rangeEnd));
    if (!player || !player->IsValid()) {
        std::fprintf(stderr, "kvplay: cannot play %s\n", qPrintable(path));
        return 1;
    }
    MovieStreamerPrivate* engine = player->Engine();
    PlaybackDriver driver(player.get(), 2);
    QElapsedTimer wall;
    double largestClockDifference = 0;
    bool dumped = dumpPath.isEmpty();
    bool playing = seek < 0;
    auto dump = [&] {
        if (dumped)
            return;
        QFile out(dumpPath);
        if (out.open(QIODevice::WriteOnly))
            out.write(driver.renderer.yuv);
        dumped = true;
    };
    driver.onShown = [&](double pts) {
        if (!playing)
            return;
        largestClockDifference = std::max(largestClockDifference, std::fabs(pts - engine->MasterClock()));
        if (seek < 0)
            dump();
    };
    QObject::connect(&driver, &PlaybackDriver::SeekPictureShown, &driver, [&](double) {
        if (playing)
            return;
        dump();
        playing = true;
        player->Pause(); // from paused to playing
    });

    int pictures = 0;
    double firstPts = -1, lastPts = -1;
    QString reason;
    qint64 wallMs = 0;
    QObject::connect(engine, &MovieStreamerPrivate::MovieStopped, &driver, [&](MovieStreamerBase::StopReason r) {
        wallMs = wall.elapsed();
        reason = ReasonName(r);
        for (const PlaybackDriver::Shown& shown : driver.shown) {
            if (shown.pts < 0)
                continue;
            if (firstPts < 0)
                firstPts = shown.pts;
            lastPts = shown.pts;
            ++pictures;
        }
        app.quit();
    });

    wall.start();
    if (seek >= 0)
        player->Seek(seek);
    else
        player->Play();
    app.exec();

    const QJsonObject result{{"pictures", pictures},
                             {"firstPts", firstPts},
                             {"lastPts", lastPts},
                             {"stopReason", reason},
                             {"wallTime", wallMs / 1000.0},
                             {"largestClockDifference", largestClockDifference}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
