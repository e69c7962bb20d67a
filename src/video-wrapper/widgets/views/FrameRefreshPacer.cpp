#include "FrameRefreshPacer.h"

#include "MovieStreamerBase.h"

#include <QEvent>
#include <QWidget>

namespace Varnesk {

FrameRefreshPacer::FrameRefreshPacer(std::function<void()> refresh, QWidget* widget)
    : QObject(widget)
    , m_refresh(std::move(refresh))
    , m_widget(widget)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(KFastMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameRefreshPacer::OnTick);
    widget->installEventFilter(this);
}

bool FrameRefreshPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && m_streamer) {
        if (event->type() == QEvent::Hide)
            m_timer.stop();
        else if (event->type() == QEvent::Show)
            Hurry();
    }
    return QObject::eventFilter(watched, event);
}

void FrameRefreshPacer::Start(MovieStreamerBase* streamer)
{
    if (m_streamer)
        disconnect(m_streamer, nullptr, this, nullptr);
    m_streamer = streamer;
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
    if (m_streamer)
        disconnect(m_streamer, nullptr, this, nullptr);
    m_streamer = nullptr;
    m_timer.stop();
}

void FrameRefreshPacer::Hurry()
{
    if (m_widget->isVisible() && !m_timer.isActive())
        m_timer.start();
}

bool FrameRefreshPacer::PictureMayChange() const
{
    // A seek on a stopped player starts a paused run at once, so a stopped player has nothing
    // to show either.
    if (!m_streamer || !m_streamer->IsRunning())
        return false;
    return !m_streamer->Paused() || m_streamer->SeekPending();
}

void FrameRefreshPacer::OnTick()
{
    if (!PictureMayChange()) {
        // The picture shown stays; the last redraw asked for has handed it over already.
        m_timer.stop();
        return;
    }
    ++m_refreshes;
    m_refresh();
}

} // namespace Varnesk
