#pragma once

#include "KVTag.h"

#include <QRgb>
#include <QWidget>

namespace Varnesk {

class FrameRefreshPacer;
class MovieStreamer;
class VideoControls;
class VideoRendererDefault;

// The plain-widget player: paints the movie with the software renderer and carries the
// control bar as a child widget. No highlight items, no overlays, no hiding of the bar in
// full screen. While a movie plays a 5 ms timer asks for the due picture, which the next
// paint pulls from the streamer; a paused movie is not redrawn (FrameRefreshPacer).
class VideoNativeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoNativeWidget(QWidget* parent = nullptr);
    ~VideoNativeWidget() override;

    VideoControls* GetVideoControls() const { return _controls; }
    VideoRendererDefault* GetRenderer() const { return _renderer; }
    const FrameRefreshPacer* GetRefreshPacer() const { return _refreshPacer; }
    MovieStreamer* GetMovieStreamer() const { return _streamer; }

signals:
    void ToggleFullScreen();
    void ToggledFullScreen(bool fullScreen);

public slots:
    void setBackgroundColor(QRgb color);
    void OnMovieLoaded(MovieStreamer* movieStreamer);
    // The whole movie is shown; nothing marks the highlight.
    void OnHighlightLoaded(MovieStreamer* movieStreamer, KVTag tag);
    void OnMovieStopped();
    void OnMovieUnloaded();
    void OnFrameRefreshRequired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _refreshPending = false;
    VideoRendererDefault* _renderer;  // owned
    MovieStreamer* _streamer = nullptr; // not owned
    VideoControls* _controls;         // owned child widget
    FrameRefreshPacer* _refreshPacer; // child; runs while a movie is loaded
};

} // namespace Varnesk
