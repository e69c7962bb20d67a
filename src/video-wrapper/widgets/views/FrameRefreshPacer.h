#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace Varnesk {

class MovieStreamerBase;

// Paces the redraws that hand a player's due picture to its renderer: every KFastMs while
// the picture can change (a run plays, or a paused run awaits the picture of a seek), and not
// at all while it cannot (paused or stopped): a paused player draws nothing and its timer
// stops. A play or a seek (every change of the picture begins with one of them) starts the
// pacing again at once. A widget that is not shown is not redrawn at all: the pacing starts
// again when it is shown.
class FrameRefreshPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int KFastMs = 5;

    // `refresh` asks `widget` (the parent) for a redraw with the due picture.
    FrameRefreshPacer(std::function<void()> refresh, QWidget* widget);

    // Paces the pictures of this player (fast first); nullptr or Stop() ends the pacing.
    void Start(MovieStreamerBase* streamer);
    void Stop();
    bool IsActive() const { return _timer.isActive(); }
    // Redraws asked for since the start.
    int Refreshes() const { return _refreshes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTick();
    void Hurry();
    bool PictureMayChange() const;

    std::function<void()> _refresh;
    QWidget* _widget;
    QPointer<MovieStreamerBase> _streamer;
    QTimer _timer;
    int _refreshes = 0;
};

} // namespace Varnesk
