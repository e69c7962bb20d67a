#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace VarneskTest {

// The bound of the window's own stall (below) while a card that stops answering is being read.
// A window that reads such a card on its own thread stalls for as long as the card holds: the
// whole probe, a second or more. One that reads beside it stalls only for its own work, tens of
// milliseconds. The margin between is for crowded processors, where a worker holding a lock the
// window needs may wait for a processor, time that counts as the window's own.
constexpr int KCardStallBoundMs = 250;

// How long the event loop of the calling thread (the GUI thread) goes without turning: a
// precise timer ticks every intervalMs while the probe runs, and Stop() tells the longest
// gap between two ticks (or between Start and the first tick, or the last tick and Stop).
// A loop that is never blocked shows about intervalMs.
//
// On a loaded machine a gap also holds the time the thread was ready to run but waited for a
// processor. LongestOwnGapMs() leaves that out (the kernel's per-thread run-queue wait): what
// remains is the thread's own work and its waits on files, locks and other threads, which is
// what a test of the window's responsiveness bounds.
class GuiStallProbe : public QObject
{
public:
    explicit GuiStallProbe(int intervalMs = 10, QObject* parent = nullptr);

    void Start();
    // Stops the timer; the longest gap in milliseconds.
    qint64 Stop();
    qint64 LongestGapMs() const { return m_longestMs; }
    // The longest gap less the time the thread waited for a processor within it; the wall
    // gap itself where the kernel does not tell that time.
    qint64 LongestOwnGapMs() const { return m_longestOwnMs; }
    int Ticks() const { return m_ticks; }

private:
    void OnTick();
    void Measure();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_longestMs = 0;
    qint64 m_longestOwnMs = 0;
    qint64 m_lastWaitNs = 0;
    int m_ticks = 0;
};

} // namespace VarneskTest
