#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

namespace VarneskTest {

// A stopwatch for time bounds that must hold on a busy machine: wall time minus the time the
// timed thread stood ready to run while other work held every processor (the kernel's
// run-queue wait, /proc/.../schedstat). Sleeps, disk waits and waits on locks, timers or
// other threads still count, so a stall or a slow path shows as before; a loaded machine
// does not. Where the kernel keeps no such figure it is a plain wall clock.
class OwnTimeClock
{
public:
    // Times the calling thread from now.
    OwnTimeClock();
    // Times the main thread of a running process from now, read in the background until the
    // process ends (its last few milliseconds count as wall time).
    explicit OwnTimeClock(qint64 pid);
    ~OwnTimeClock();
    OwnTimeClock(const OwnTimeClock&) = delete;
    OwnTimeClock& operator=(const OwnTimeClock&) = delete;

    qint64 ElapsedMs() const;

private:
    // Run-queue wait in nanoseconds so far, or -1 when it cannot be read.
    static qint64 ReadWait(const QByteArray& path);

    QByteArray m_path;
    qint64 m_startNs = 0;
    qint64 m_firstWait = -1;
    std::atomic<qint64> m_lastWait{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

} // namespace VarneskTest
