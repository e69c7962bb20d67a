// Shows a movie in the OpenGL graphics view, as the players do, for looking at it by eye:
//   kvview FILE [--size WxH] [--overlays] [--paused-at S] [--movie-view] [--highlight N]
//   kvview FILE --story [--size WxH] [--overlays] [--paused-at S] [--placeholders]
// --movie-view shows it in the video page's movie view: control bar and highlight markers.
// --highlight plays the file's N-th highlight record there instead, with the highlight editor.
// --story plays the movie's two halves as a story in the story page's player widget;
// --placeholders offers the corners free for a single overlay.
// --overlays draws speed at top left, a group of {speed, altitude} at bottom left and the
// GPS trace at top right; --paused-at seeks to S and rests paused there.

#include "Logger.h"
#include "MovieStreamer.h"
#include "StoryHighlight.h"
#include "StoryStreamer.h"
#include "VideoGraphicsScene.h"
#include "VideoGraphicsView.h"
#include "VideoGraphicsViewBase.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

class ToolView : public Varnesk::VideoGraphicsViewBase
{
public:
    void Load(Varnesk::MovieStreamerBase* streamer)
    {
        _streamer = streamer;
        connect(streamer, &Varnesk::MovieStreamerBase::MovieStopped, this, &VideoGraphicsViewBase::OnMovieStopped);
        _scene->setMovieStreamer(streamer);
        StartRefresh();
    }
};

// The movie's two halves as a story in the story page's player widget.
int ShowStory(QApplication& app, const QStringList& args, QSize size)
{
    std::unique_ptr<Varnesk::MovieStreamer> probe(Varnesk::MovieStreamer::LoadMovie(args[1], -1, -1));
    if (!probe) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[1]));
        return 1;
    }
    const double half = probe->Duration() / 2;
    probe.reset();
    using namespace KVSkinLib;
    PositionedOverlays first, second;
    if (args.contains("--overlays")) {
        first = {PositionedOverlay{OTSpeed, TopLeft, {}}};
        second = {PositionedOverlay{OTGroup, BottomLeft, {OTSpeed, OTAltitude}}};
    }
    Varnesk::VideoSurface surface(nullptr, Varnesk::VideoSurface::STNone);
    surface.InitVideoWidget(Varnesk::VideoSurface::SPStory, Varnesk::VideoSurface::STGraphics);
    surface.setBackgroundColor(qRgb(24, 24, 24));
    surface.resize(size);
    surface.show();
    surface.LoadStory({new Varnesk::StoryHighlight(args[1], 0.0, half, false, first),
                       new Varnesk::StoryHighlight(args[1], half, 2 * half, false, second)},
                      QString(), QString());
    if (args.contains("--placeholders"))
        surface.ShowOverlayPositionPlaceholders(false);
    const int pausedAt = args.indexOf("--paused-at");
    if (pausedAt > 0 && pausedAt + 1 < args.size())
        surface.Seek(args[pausedAt + 1].toDouble());
    else
        surface.PlayMovie();
    const int result = app.exec();
    surface.UnloadMovie();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(kvskin);
    QFontDatabase::addApplicationFont(":/resources/fonts/DazuvidiziRAv-Regular.ttf");
    // The program's log goes to standard error.
    QSharedPointer<QFile> errors(new QFile);
    errors->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Varnesk::Logger logger(errors, nullptr);
    Varnesk::Logger::_global = &logger;
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kvview FILE [--size WxH] [--overlays] [--paused-at S] [--movie-view] "
                             "[--highlight N]\n"
                             "       kvview FILE --story [--size WxH] [--overlays] [--paused-at S] [--placeholders]\n");
        return 2;
    }
    QSize size(1280, 720);
    const int sizeAt = args.indexOf("--size");
    if (sizeAt > 0 && sizeAt + 1 < args.size()) {
        const QStringList parts = args[sizeAt + 1].split('x');
        size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
    }
    if (args.contains("--story")) {
        const int result = ShowStory(app, args, size);
        logger.Flush();
        Varnesk::Logger::_global = nullptr;
        return result;
    }
    // The record lives as long as the view that edits it.
    KVTag highlight;
    const int highlightAt = args.indexOf("--highlight");
    bool playHighlight = false;
    if (highlightAt > 0 && highlightAt + 1 < args.size()) {
        QVector<KVTag> tags;
        Varnesk::VideoFilesManager::Instance()->GetHighlights(args[1], tags);
        const int index = args[highlightAt + 1].toInt();
        if (index < 0 || index >= tags.size()) {
            std::fprintf(stderr, "%s has no highlight %d\n", qPrintable(args[1]), index);
            return 1;
        }
        highlight = tags[index];
        playHighlight = true;
    }
    std::unique_ptr<Varnesk::MovieStreamer> movie(
        playHighlight ? Varnesk::MovieStreamer::LoadMovie(args[1], highlight.start, highlight.end)
                      : Varnesk::MovieStreamer::LoadMovie(args[1], -1, -1));
    if (!movie) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[1]));
        return 1;
    }
    ToolView toolView;
    Varnesk::VideoGraphicsView movieView;
    const bool inMovieView = args.contains("--movie-view") || playHighlight;
    Varnesk::VideoGraphicsViewBase& view = inMovieView ? static_cast<Varnesk::VideoGraphicsViewBase&>(movieView)
                                                       : toolView;
    view.setBackgroundColor(qRgb(24, 24, 24));
    view.resize(size);
    view.show();
    if (playHighlight)
        movieView.OnHighlightLoaded(movie.get(), highlight);
    else if (inMovieView)
        movieView.OnMovieLoaded(movie.get());
    else
        toolView.Load(movie.get());
    if (args.contains("--overlays")) {
        using namespace KVSkinLib;
        view.GetVideoScene()->SetOverlays({PositionedOverlay{OTSpeed, TopLeft, {}},
                                           PositionedOverlay{OTGroup, BottomLeft, {OTSpeed, OTAltitude}},
                                           PositionedOverlay{OTGpsTrace, TopRight, {}}});
    }
    const int pausedAt = args.indexOf("--paused-at");
    if (pausedAt > 0 && pausedAt + 1 < args.size())
        movie->Seek(args[pausedAt + 1].toDouble());
    else
        movie->Play();
    if (args.contains("--verbose")) {
        QTimer* report = new QTimer(&view);
        QObject::connect(report, &QTimer::timeout, &view, [&view] {
            const QRect video = view.GetVideoScene()->GetVideoRect();
            std::fprintf(stderr, "view %dx%d, viewport %dx%d, video rect %d,%d %dx%d, first frame %d\n", view.width(),
                         view.height(), view.viewport()->width(), view.viewport()->height(), video.x(), video.y(),
                         video.width(), video.height(), int(view.IsFirstFrameRefreshed()));
        });
        report->start(1000);
    }
    const int result = app.exec();
    view.OnMovieUnloaded();
    Varnesk::VideoFilesManager::Release();
    logger.Flush();
    Varnesk::Logger::_global = nullptr;
    return result;
}
