#include "GuiStallProbe.h"

#include <QtGlobal>

namespace VarneskTest {

namespace {
const int KTickMs = 10;
}

GuiStallProbe::GuiStallProbe(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(KTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

void GuiStallProbe::start()
{
    m_longestMs = 0;
    m_lastTickMs = 0;
    m_clock.start();
    m_timer.start();
}

qint64 GuiStallProbe::stop()
{
    if (!m_timer.isActive())
        return m_longestMs;
    Tick();
    m_timer.stop();
    return m_longestMs;
}

void GuiStallProbe::Tick()
{
    const qint64 now = m_clock.elapsed();
    m_longestMs = qMax(m_longestMs, now - m_lastTickMs);
    m_lastTickMs = now;
}

} // namespace VarneskTest
