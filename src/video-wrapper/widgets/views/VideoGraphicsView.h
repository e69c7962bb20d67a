#pragma once

#include "KVTag.h"
#include "VideoGraphicsViewBase.h"

#include <QList>
#include <QString>

class QTimer;

namespace Varnesk {

class HighlightEditor;
class HighlightsHandler;
class MovieStreamer;
class VideoControls;

// The player of one movie or one highlight: the video scene with the control bar laid over the
// picture, the movie's highlight markers on the bar (whole movie) or the highlight editor (one
// highlight). In full screen the bar and the items on it hide after 3 s without mouse movement.
class VideoGraphicsView : public VideoGraphicsViewBase
{
    Q_OBJECT
public:
    static constexpr int KHideControlsMs = 3000;

    explicit VideoGraphicsView(QWidget* parent = nullptr);
    ~VideoGraphicsView() override;

    bool ParentWidgetMousePress() override;
    HighlightEditor* GetHighlightEditor() const { return _highlightEditor; }
    HighlightsHandler* GetHighlightsHandler() const { return _highlightsHandler; }
    VideoControls* GetVideoControls() const { return _controls; }
    QTimer* GetHideControlsTimer() const { return _hideControlsTimer; }
    bool IsFullScreen() const { return _fullScreen; }

signals:
    void ToggleFullScreen();
    void ToggledFullScreen(bool fullScreen);
    void LoadHighlight(QString path, KVTag tag);
    void BackToMovie(QString path);
    void HighlightsReloaded();

public slots:
    void HighlightsSelectionChanged(const QList<KVTag>& selected);
    void OnMovieLoaded(MovieStreamer* streamer);
    void OnHighlightLoaded(MovieStreamer* streamer, KVTag& tag);
    void OnMovieUnloaded() override;
    void OnHideControlsTimer();
    void OnToggleFullScreen();
    void OnToggledFullScreen(bool fullScreen);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void AttachStreamer(MovieStreamer* streamer);
    void ShowControlsAndItems();
    void ReleaseHighlightItems();

    VideoControls* _controls;
    QTimer* _hideControlsTimer;
    bool _fullScreen = false;
    HighlightsHandler* _highlightsHandler = nullptr; // owned
    HighlightEditor* _highlightEditor = nullptr;     // child of the view
};

} // namespace Varnesk
