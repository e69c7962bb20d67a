#pragma once

#include <QString>

#include <QPair>
#include <QVector>

#include <atomic>
#include <thread>

namespace VarneskTest {

// How long another program's GUI thread goes without turning its event loop, seen from
// outside the program under X11: a thread of its own, over its own display connection, sends
// the program's window a window manager's ping (_NET_WM_PING) every intervalMs, and the
// program's GUI thread sends each one back as it handles its events. Stop() tells the longest
// gap between two answers (or between the last answer and Stop); an event loop that never
// blocks shows about intervalMs. How long the first answer took is told apart: a window is
// often shown before the program's event loop first turns. A window the program makes
// anew under the same name (as Qt does when a top-level window first gets an OpenGL child) is
// found again once two pings are unanswered. Needs no window manager: the answers are sent to
// the root window, whose structure the probe listens to.
class WindowPingProbe
{
public:
    WindowPingProbe() = default;
    ~WindowPingProbe();
    WindowPingProbe(const WindowPingProbe&) = delete;
    WindowPingProbe& operator=(const WindowPingProbe&) = delete;

    // The shown top-level window whose name holds the text, searched from the root down on
    // the display of $DISPLAY; 0 when there is none.
    static unsigned long FindShownWindow(const QString& text);

    // Starts pinging the shown top-level window whose name holds the text; false without a
    // display or such a window.
    bool Start(const QString& windowName, int intervalMs = 10);
    // Stops the thread; the longest gap in milliseconds (the whole run when none was answered).
    qint64 Stop();
    // The pings sent and answered so far, and the windows pinged.
    int Sent() const { return m_sent; }
    int Answered() const { return m_answered; }
    int Windows() const { return m_windows; }
    // When the longest gap ended and when the first answer came, in milliseconds since Start
    // (-1: none came).
    qint64 LongestEndMs() const { return m_longestEndMs; }
    qint64 FirstAnswerMs() const { return m_firstAnswerMs; }
    // After Stop: the longest gap that ended at or after `fromMs` (since Start); gaps shorter
    // than two intervals count as one interval.
    qint64 LongestEndingFrom(qint64 fromMs) const;

private:
    void Measure(qint64 gapMs, qint64 endMs);
    void Run(void* display, unsigned long window, QString windowName, int intervalMs);

    std::thread m_thread;
    int m_intervalMs = 10;
    // The gaps longer than two intervals: when each ended, and its length. The thread's own
    // until Stop.
    QVector<QPair<qint64, qint64>> m_gaps;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_windows{0};
    std::atomic<qint64> m_longestMs{0};
    std::atomic<qint64> m_longestEndMs{0};
    std::atomic<qint64> m_firstAnswerMs{-1};
};

} // namespace VarneskTest
