#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace VarneskTest {

// How long the event loop of the calling thread (the GUI thread) goes without turning: a
// precise timer ticks every intervalMs while the probe runs, and Stop() tells the longest
// gap between two ticks (or between Start and the first tick, or the last tick and Stop).
// A loop that is never blocked shows about intervalMs.
class GuiStallProbe : public QObject
{
public:
    explicit GuiStallProbe(int intervalMs = 10, QObject* parent = nullptr);

    void Start();
    // Stops the timer; the longest gap in milliseconds.
    qint64 Stop();
    qint64 LongestGapMs() const { return m_longestMs; }
    int Ticks() const { return m_ticks; }

private:
    void OnTick();
    void Measure();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_longestMs = 0;
    int m_ticks = 0;
};

} // namespace VarneskTest
