#include "GuiStallProbe.h"

namespace VarneskTest {

GuiStallProbe::GuiStallProbe(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallProbe::OnTick);
}

void GuiStallProbe::Start()
{
    m_longestMs = 0;
    m_ticks = 0;
    m_lastMs = 0;
    m_clock.start();
    m_timer.start();
}

qint64 GuiStallProbe::Stop()
{
    if (m_timer.isActive()) {
        Measure();
        m_timer.stop();
    }
    return m_longestMs;
}

void GuiStallProbe::OnTick()
{
    ++m_ticks;
    Measure();
}

void GuiStallProbe::Measure()
{
    const qint64 now = m_clock.elapsed();
    m_longestMs = qMax(m_longestMs, now - m_lastMs);
    m_lastMs = now;
}

} // namespace VarneskTest
