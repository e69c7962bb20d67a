#include "WindowPingProbe.h"

#include "X11Windows.h"

#include <QElapsedTimer>

#include <mutex>

#include <poll.h>

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xlib.h>

namespace VarneskTest {

namespace {

// A window may go between the listing of the tree and a question about it: its errors are
// not this probe's concern (Xlib's default handler would end the process).
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The probe's thread and the caller's each use a display connection of their own.
Display* OpenDisplay()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(IgnoreError);
    });
    return XOpenDisplay(nullptr);
}

} // namespace

WindowPingProbe::~WindowPingProbe()
{
    Stop();
}

unsigned long WindowPingProbe::FindShownWindow(const QString& text)
{
    // One connection for every look: a connection per look, many times a second, can crowd a
    // loaded X server's connection slots for the program that starts meanwhile.
    static std::mutex mutex;
    static Display* display = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!display)
        display = OpenDisplay();
    return display ? VarneskTest::FindShownWindow(display, DefaultRootWindow(display), text) : 0;
}

bool WindowPingProbe::Start(const QString& windowName, int intervalMs)
{
    Stop();
    Display* display = OpenDisplay();
    if (!display)
        return false;
    const Window window = VarneskTest::FindShownWindow(display, DefaultRootWindow(display), windowName);
    if (!window) {
        XCloseDisplay(display);
        return false;
    }
    // The answers go to the root window, for the clients that listen to its structure.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    XSync(display, False);
    m_stop = false;
    m_sent = 0;
    m_answered = 0;
    m_windows = 1;
    m_longestMs = 0;
    m_longestEndMs = 0;
    m_firstAnswerMs = -1;
    m_intervalMs = intervalMs;
    m_gaps.clear();
    m_thread = std::thread([=] { Run(display, window, windowName, intervalMs); });
    return true;
}

qint64 WindowPingProbe::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    return m_longestMs;
}

qint64 WindowPingProbe::LongestEndingFrom(qint64 fromMs) const
{
    qint64 longest = m_intervalMs;
    for (const auto& gap : m_gaps) {
        if (gap.first >= fromMs)
            longest = qMax(longest, gap.second);
    }
    return longest;
}

void WindowPingProbe::Measure(qint64 gapMs, qint64 endMs)
{
    if (gapMs > 2 * m_intervalMs)
        m_gaps.append({endMs, gapMs});
    if (gapMs > m_longestMs) {
        m_longestMs = gapMs;
        m_longestEndMs = endMs;
    }
}

void WindowPingProbe::Run(void* opaque, unsigned long window, QString windowName, int intervalMs)
{
    Display* display = static_cast<Display*>(opaque);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(display);
    QElapsedTimer clock;
    clock.start();
    qint64 lastAnswer = -1;
    qint64 lastSearch = 0;
    qint64 nextPing = 0;
    long number = 0;
    while (!m_stop) {
        qint64 now = clock.elapsed();
        // Two pings unanswered: the window may have been made anew.
        if (now - qMax<qint64>(lastAnswer, 0) > 2 * intervalMs && now - lastSearch > 2 * intervalMs) {
            lastSearch = now;
            const Window found = VarneskTest::FindShownWindow(display, root, windowName);
            if (found && found != window) {
                window = found;
                ++m_windows;
            }
        }
        if (now >= nextPing) {
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(ping);
            event.xclient.data.l[1] = ++number; // the time stamp field, given back as it is
            event.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
            ++m_sent;
            nextPing = now + intervalMs;
        }
        pollfd descriptor = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, int(qMax<qint64>(0, nextPing - clock.elapsed())));
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.window != root || event.xclient.message_type != protocols
                || Atom(event.xclient.data.l[0]) != ping)
                continue;
            now = clock.elapsed();
            if (lastAnswer < 0)
                m_firstAnswerMs = now;
            else
                Measure(now - lastAnswer, now);
            lastAnswer = now;
            ++m_answered;
        }
    }
    const qint64 end = clock.elapsed();
    Measure(lastAnswer < 0 ? end : end - lastAnswer, end);
    XCloseDisplay(display);
}

} // namespace VarneskTest
