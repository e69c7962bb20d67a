#pragma once

#include "KVTag.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

class QGraphicsItem;
class QGraphicsScene;

namespace Varnesk {

class MovieStreamer;
class VideoControls;

// Shows one highlight on the play bar while it is played alone: a bar in the highlight's
// colour from its start to its end, an end point at each side and an icon above the start
// that leads back to the whole movie. The bar of the controls then spans the range the
// highlight may be trimmed to: five seconds either side, within the movie. Main thread only.
class HighlightEditor : public QObject
{
    Q_OBJECT
public:
    // Height of the editor's bar; the controls draw their bar this thick in highlight mode.
    static constexpr int KBarHeight = 16;

    // tag is the record being edited; it must outlive the editor.
    HighlightEditor(QObject* parent, VideoControls* controls, MovieStreamer* streamer, KVTag& tag);
    ~HighlightEditor() override;

    void Init(const QString& videoPath, QGraphicsScene* scene);
    void Deinit(QGraphicsScene* scene);

    void Show();
    void Hide();

    float GetMinStartTime() const { return _minStartTime; }
    float GetMaxEndTime() const { return _maxEndTime; }
    QColor GetColour() const { return _colour; }

    // The items, for the view that hosts them and for tests (null outside Init/Deinit).
    QGraphicsItem* GetBar() const { return _bar; }
    QGraphicsItem* GetLeftEndPoint() const { return _leftEndPoint; }
    QGraphicsItem* GetRightEndPoint() const { return _rightEndPoint; }
    QGraphicsItem* GetIcon() const { return _icon; }
    QPoint GetPlayBallPosition() const { return _playBallPosition; }

    static constexpr float KRangeMarginSeconds = 5.0f;
    static constexpr int KEndPointWidth = 6;
    static constexpr int KEndPointHeight = 24;
    static constexpr int KIconRadius = 9;
    // Distance of the icon's centre above the bar's centre line.
    static constexpr int KIconLift = 26;

signals:
    void BackToMovie(QString path);

public slots:
    void OnRecalculateLayout();
    void OnPlayBallPositionChanged(const QPoint& centre);

private:
    void RemoveItems();

    QPointer<VideoControls> _controls;
    QPointer<MovieStreamer> _streamer;
    KVTag& _tag;
    QColor _colour;
    float _minStartTime;
    float _maxEndTime;
    QString _videoPath;
    QPointer<QGraphicsScene> _scene;
    QGraphicsItem* _bar = nullptr;           // owned by the scene while in it
    QGraphicsItem* _leftEndPoint = nullptr;  // owned by the scene while in it
    QGraphicsItem* _rightEndPoint = nullptr; // owned by the scene while in it
    QGraphicsItem* _icon = nullptr;          // owned by the scene while in it
    QPoint _playBallPosition;
};

} // namespace Varnesk
