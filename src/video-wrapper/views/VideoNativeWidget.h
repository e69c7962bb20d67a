#pragma once

#include "KVTag.h"

#include <QRgb>
#include <QWidget>

class QTimer;

namespace Varnesk {

class MovieStreamer;
class VideoControls;
class VideoRendererDefault;

// The plain-widget player: paints the movie with the software renderer and carries the
// control bar as a child widget. No highlight items, no overlays, no hiding of the bar in
// full screen. While a movie is loaded a 5 ms timer asks for the due picture, which the
// next paint pulls from the streamer.
class VideoNativeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int KRefreshIntervalMs = 5;

    explicit VideoNativeWidget(QWidget* parent = nullptr);
    ~VideoNativeWidget() override;

    VideoControls* GetVideoControls() const { return _controls; }
    VideoRendererDefault* GetRenderer() const { return _renderer; }
    QTimer* GetRefreshTimer() const { return _refreshTimer; }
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
    QTimer* _refreshTimer;            // child; runs while a movie is loaded
};

} // namespace Varnesk
