#pragma once

#include "KVTag.h"
#include "VideoControls.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QGraphicsScene;

namespace Varnesk {

class HighlightBar;
class HighlightEndpoint;
class HighlightIcon;
class MovieStreamer;

// Trims or moves one highlight on the play bar while it is played alone: a bar in the
// highlight's colour from its start to its end, a handle at each end and a ball with the
// kind's icon in the middle. Dragging a handle trims, dragging the bar with Control held
// moves the whole highlight, within five seconds either side of where it was at
// construction and within the movie. The release writes the record into the camera file;
// when that fails, record, player range and handles go back to the last written times.
// Main thread only.
class HighlightEditor : public QObject
{
    Q_OBJECT
public:
    static constexpr float KHighlightResizeBuffer = 5.0f;
    static constexpr float KMinimalHighlightLength = 1.0f;
    // Height of the editor's bar and size of a handle; the controls draw their bar this
    // thick in highlight mode.
    static constexpr int KBarHeight = 16;
    static constexpr int KInvalidXPosition = -1;
    // Shortest distance on screen between the two handles: the ball's diameter plus 16.
    static constexpr int KMinimalEndpointDistance = 56;

    // tag is the record being edited; it must outlive the editor.
    HighlightEditor(QObject* parent, VideoControls* videoControls, MovieStreamer* movieStreamer, KVTag& tag);
    ~HighlightEditor() override;

    void Init(const QString& videoPath, QGraphicsScene* scene);
    void Deinit(QGraphicsScene* scene);

    void Show();
    void Hide();

    float GetMinStartTime() const { return _minStartTime; }
    float GetMaxEndTime() const { return _maxEndTime; }
    KVTag GetTag() const { return _tag; }
    QColor GetColor() const { return _color; }
    void UpdateColor(bool pressed);

    void UpdatePositions(QPoint left, QPoint right);
    void UpdateEndpoint(HighlightEndpoint* endpoint, int x, bool commit);
    // Scene x of the start and the end; KInvalidXPosition leaves that side; both given
    // move the whole highlight. commit writes the result into the file.
    void UpdateEndpoints(int xLeft, int xRight, bool commit);

    void ShowScrubPreviewAtX(int sceneX);
    void HideScrubPreview();
    void OverrideCursor(VideoControls::CursorOverride cursor);
    void GoBackToMovie();
    void PlayFromStart();

    // The widgets, for the view that hosts them and for tests (null outside Init/Deinit).
    HighlightBar* GetBar() const;
    HighlightEndpoint* GetLeftEndpoint() const;
    HighlightEndpoint* GetRightEndpoint() const;
    HighlightIcon* GetIcon() const;

signals:
    void BackToMovie(QString moviePath);

public slots:
    void OnRecalculateLayout();
    void OnPlayBallPositionChanged(const QPoint& point);

private:
    // A time drawn within the allowed range, for records that reach beyond the movie.
    float Clamped(float seconds) const;
    // Sets the player's range in the order it accepts (its start must stay below its end).
    void SetPlaybackRange(bool setStart, double start, bool setEnd, double end);
    // Puts the player's range and the handles back to the record's (last written) times.
    void RestoreLastWritten();
    void RemoveWidgets(QGraphicsScene* scene);

    QString _videoFilePath;
    KVTag& _tag;
    QColor _color;
    float _minStartTime;
    float _maxEndTime;
    QPointer<VideoControls> _videoControls;
    QPointer<MovieStreamer> _movieStreamer;
    // Owned by their proxies; the pointers turn null when a scene that goes first takes them.
    QPointer<HighlightBar> _highlightBar;
    QPointer<HighlightEndpoint> _highlightEndpointLeft;
    QPointer<HighlightEndpoint> _highlightEndpointRight;
    QPointer<HighlightIcon> _highlightIcon;
};

} // namespace Varnesk
