/*
 * Measures how long the calling thread's event loop stands still, from the gaps between timer
 * ticks. Start sets the baselines, and each tick and the final Stop go through Measure, which
 * keeps two maxima: the wall gap and the gap less processor waiting. The wait counter belongs to
 * the calling thread, so Start, the ticks and Stop have to share one thread.
 */
#include "GuiStallProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace VarneskTest {

namespace {

// Nanoseconds the calling thread has spent runnable but waiting for a processor (the second
// field of /proc/thread-self/schedstat); 0 where the kernel does not tell.
qint64 RunQueueWaitNs()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t size = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (size <= 0)
        return 0;
    char* end = nullptr;
    std::strtoull(text, &end, 10); // time on a processor
    return qint64(std::strtoull(end, nullptr, 10));
}

} // namespace

GuiStallProbe::GuiStallProbe(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallProbe::OnTick);
}

void GuiStallProbe::Start()
{
    m_longestMs = 0;
    m_longestOwnMs = 0;
    m_lastWaitNs = RunQueueWaitNs();
    m_ticks = 0;
    m_lastMs = 0;
    m_clock.start();
    m_timer.start();
}

// The stretch since the last tick counts as a gap too. A second Stop adds nothing, as the timer is
// no longer active.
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
    const qint64 waitNs = RunQueueWaitNs();
    const qint64 gap = now - m_lastMs;
    m_longestMs = qMax(m_longestMs, gap);
    // A gap of 300 ms in which the counter grew by 120000000 ns counts as 180 ms. The two maxima
    // may come from different gaps.
    m_longestOwnMs = qMax(m_longestOwnMs, gap - (waitNs - m_lastWaitNs) / 1000000);
    m_lastMs = now;
    m_lastWaitNs = waitNs;
}

} // namespace VarneskTest
