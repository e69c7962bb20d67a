#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class Ui_VideoControls;

namespace Varnesk {

class CardImageReader;
class MovieStreamer;
class PlayBallWidget;
class ScrubPreviewWidget;

// The control bar over the bottom edge of a playing movie: play/pause, current time, the
// progress bar that is also the scrub bar, total (or remaining) time, mute and full screen.
// Follows its streamer on a 150 ms timer, seeks when the user clicks or drags on the bar,
// shows the preview bubble while the pointer hovers or drags, and moves the play ball along
// the bar. It also gives the highlight markers and editor the mapping between times and bar
// positions, the scrub preview and the application override cursor. Main thread only.
//
// All times are seconds of the movie file; the bar's values are the same times in whole
// milliseconds. Positions are in the controls' parent coordinates (the scene's in a scene).
class VideoControls : public QWidget
{
    Q_OBJECT
public:
    enum CursorOverride { CO_None = 0, CO_OpenHand = 1, CO_ClosedHand = 2 };
    Q_ENUM(CursorOverride)

    // Stacking order of the player's items in the movie scene.
    static constexpr int KScrubThumbZOrder = 90000;
    static constexpr int KPlayBallZOrder = 50000;
    static constexpr int KHlEditorBarZOrder = 10000;
    static constexpr int KHlEditorEndpointZOrder = 60000;
    static constexpr int KHlEditorIconZOrder = 100000;

    // A child widget; the preview and the ball become children of the same parent.
    explicit VideoControls(QWidget* parent);
    // A parentless widget that the caller adds to the scene; the preview and the ball go
    // into the scene as proxy widgets stacked above the bar.
    explicit VideoControls(QGraphicsScene* scene);
    ~VideoControls() override;

    void setMovieStreamer(MovieStreamer* streamer);
    MovieStreamer* GetMovieStreamer() const;
    void UpdatePlaybackSlider(bool highlight, float start, float end);
    // Lays the bar over the bottom edge of the picture letterboxed into viewSize.
    void RecalculateLayout(const QSize& viewSize);
    void UpdateControls();

    QPoint GetPositionForTime(float seconds) const;
    float GetTimeForPosition(QPoint position) const;
    // x in the controls' own coordinates.
    void ShowScrubPreviewAtX(int x);
    void HideScrubPreviewWidget();
    void OnOverrideCursor(CursorOverride cursor);

    void Show();
    void Hide();

    // " mm:ss", or "-mm:ss" when negative; minutes are not wrapped into hours.
    static QString FormatTime(double seconds, bool negative);
    // The bubble's text: "h:mm:ss" from one hour on, else "mm:ss".
    static QString FormatPreviewTime(double seconds);

    // Parts of the bar, for the view that hosts the controls and for tests.
    ScrubPreviewWidget* GetScrubPreview() const { return _scrubPreview; }
    PlayBallWidget* GetPlayBall() const { return _playBall; }
    int GetBarThickness() const { return _barThickness; }
    bool IsDragging() const { return _dragging; }
    CursorOverride GetAppliedCursorOverride() const { return _appliedCursorOverride; }

signals:
    void ToggleFullScreen();
    void LayoutChanged();
    void PlayBallPositionChanged(const QPoint& centre);

public slots:
    void on_buttonPlay_clicked();
    void on_buttonVolume_clicked();
    void on_buttonFullScreen_clicked();
    void OnTimerTick();
    void OnMoviePlayed();
    void OnMoviePaused();
    void OnMovieStopped();
    void OnToggledFullScreen(bool fullScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetUp();
    // Brings the form's geometry up to date at once, also while hidden, so that positions
    // computed right after a geometry change use the new bar.
    void ApplyLayout();
    bool HandleBarEvent(QEvent* event);

    int GetBarX() const;
    int GetSliderXPositionFromValue(int value) const;
    QPoint GetBallCentreForValue(int value) const;
    QPoint GetPreviewTipForValue(int value) const;
    int SliderValueFromPosition(int barX) const;
    int SliderValueFromPositionBound(int barX) const;
    // Sets the bar's value, moves the ball and announces it.
    void SetBarValue(int value);
    // Moves the bubble to the value at once, with the picture it shows; the file's preview
    // there is read beside the window and shown when it comes.
    void UpdateScrubPreview(int value);
    void OnPreviewRead(quint64 ticket, const QImage& image);
    void ShowScrubPreview();
    void UpdateVolumeButton();
    void UpdateMouseCursor();

    Ui_VideoControls* _ui;
    QPointer<MovieStreamer> _movieStreamer; // not owned
    ScrubPreviewWidget* _scrubPreview = nullptr; // owned by the parent widget or the scene
    PlayBallWidget* _playBall = nullptr;         // owned by the parent widget or the scene
    CardImageReader* _previewReader = nullptr; // owned
    quint64 _previewShown = 0;  // the ticket of the read the bubble shows
    QPoint _previewTip;         // where the bubble stands, with its text
    QString _previewText;
    QTimer _updateTimer;
    bool _muted = false;
    bool _resumeAfterScrub = false;
    bool _showRemainingTime = false;
    bool _dragging = false;
    int _barThickness = 0; // visible thickness of the bar in pixels
    CursorOverride _appliedCursorOverride = CO_None;
    CursorOverride _requestedCursorOverride = CO_None;
};

} // namespace Varnesk
