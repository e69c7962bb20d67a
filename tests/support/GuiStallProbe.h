#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace VarneskTest {

// The longest time the GUI thread's event loop went without serving a 10 ms timer while a
// step ran: start() before the step, stop() after it gives the longest gap between two ticks
// (or between start and the first tick, or the last tick and stop) in milliseconds.
// Lives on, and must be used from, the GUI thread.
class GuiStallProbe : public QObject
{
public:
    explicit GuiStallProbe(QObject* parent = nullptr);

    void start();
    // The longest gap in milliseconds; -1 when the probe was not started.
    qint64 stop();
    // The longest gap so far, while the probe runs.
    qint64 longestGapMs() const { return m_longestMs; }

private:
    void Tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestMs = -1;
};

} // namespace VarneskTest
