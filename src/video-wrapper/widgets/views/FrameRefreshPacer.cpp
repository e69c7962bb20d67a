#include "FrameRefreshPacer.h"

#include "MovieStreamerBase.h"

#include <QEvent>
#include <QWidget>

namespace Varnesk {

FrameRefreshPacer::FrameRefreshPacer(std::function<void()> refresh, QWidget* widget)
    : QObject(widget)
    , _refresh(std::move(refresh))
    , _widget(widget)
{
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(KFastMs);
    connect(&_timer, &QTimer::timeout, this, &FrameRefreshPacer::OnTick);
    widget->installEventFilter(this);
}

bool FrameRefreshPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _widget && _streamer) {
        if (event->type() == QEvent::Hide)
            _timer.stop();
        else if (event->type() == QEvent::Show)
            Hurry();
    }
    return QObject::eventFilter(watched, event);
}

void FrameRefreshPacer::Start(MovieStreamerBase* streamer)
{
    if (_streamer)
        disconnect(_streamer, nullptr, this, nullptr);
    _streamer = streamer;
    if (!streamer) {
        Stop();
        return;
    }
    connect(streamer, &MovieStreamerBase::MoviePlayed, this, &FrameRefreshPacer::Hurry);
    connect(streamer, &MovieStreamerBase::SeekRequested, this, &FrameRefreshPacer::Hurry);
    Hurry();
}

void FrameRefreshPacer::Stop()
{
    if (_streamer)
        disconnect(_streamer, nullptr, this, nullptr);
    _streamer = nullptr;
    _timer.stop();
}

void FrameRefreshPacer::Hurry()
{
    if (_widget->isVisible() && !_timer.isActive())
        _timer.start();
}

bool FrameRefreshPacer::PictureMayChange() const
{
    // A seek on a stopped player starts a paused run at once, so a stopped player has nothing
    // to show either.
    if (!_streamer || !_streamer->IsRunning())
        return false;
    return !_streamer->Paused() || _streamer->SeekPending();
}

void FrameRefreshPacer::OnTick()
{
    if (!PictureMayChange()) {
        // The picture shown stays; the last redraw asked for has handed it over already.
        _timer.stop();
        return;
    }
    ++_refreshes;
    _refresh();
}

} // namespace Varnesk
