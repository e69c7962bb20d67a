#pragma once

#include <QGraphicsView>
#include <QRgb>

namespace Varnesk {

class FrameRefreshPacer;
class MovieStreamerBase;
class VideoGraphicsScene;

// A graphics view whose viewport is an OpenGL widget and whose one scene paints the video.
// The scene rectangle follows the view's size; while something plays the view asks the
// scene for a new picture every 5 ms, and while it is paused not at all (FrameRefreshPacer). The movie and story views derive from it: their load
// slots set the streamer, hand it to the scene and call StartRefresh.
class VideoGraphicsViewBase : public QGraphicsView
{
    Q_OBJECT
public:
    explicit VideoGraphicsViewBase(QWidget* parent = nullptr);
    ~VideoGraphicsViewBase() override;

    virtual bool ParentWidgetMousePress();
    bool IsFirstFrameRefreshed() const;
    VideoGraphicsScene* GetVideoScene() const { return _scene; }
    const FrameRefreshPacer* GetRefreshPacer() const { return _refreshPacer; }

public slots:
    void setBackgroundColor(QRgb color);
    virtual void OnMovieUnloaded();
    void OnMovieStopped();
    void OnFrameRefreshRequired();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void StartRefresh();
    void StopRefresh();

    VideoGraphicsScene* _scene;             // owned
    MovieStreamerBase* _streamer = nullptr; // not owned
    FrameRefreshPacer* _refreshPacer;       // child of the view
};

} // namespace Varnesk
