/*
 * Measures time as the monotonic clock's advance less the growth of the kernel's run-queue wait
 * since construction. For the calling thread the wait is read when ElapsedMs() asks; for another
 * process a sampler thread keeps the latest reading in an atomic, since the /proc entry goes away
 * with the process.
 */
#include "OwnTimeClock.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace VarneskTest {

namespace {

constexpr int KSampleIntervalMs = 5;

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

// The path names whichever thread opens it, so ElapsedMs() must be called on the thread that built
// the clock.
OwnTimeClock::OwnTimeClock()
    : m_path("/proc/thread-self/schedstat")
    , m_startNs(MonotonicNs())
    , m_firstWait(ReadWait(m_path))
{
}

OwnTimeClock::OwnTimeClock(qint64 pid)
    : m_path(QByteArray("/proc/") + QByteArray::number(pid) + "/schedstat")
    , m_startNs(MonotonicNs())
    , m_firstWait(ReadWait(m_path))
{
    m_lastWait = m_firstWait;
    if (m_firstWait < 0)
        return;
    m_sampler = std::thread([this] {
        while (!m_stop.load()) {
            const qint64 wait = ReadWait(m_path);
            if (wait < 0)
                break;
            m_lastWait = wait;
            std::this_thread::sleep_for(std::chrono::milliseconds(KSampleIntervalMs));
        }
    });
}

OwnTimeClock::~OwnTimeClock()
{
    // A std::thread destroyed while joinable ends the program, hence the join; it lasts about one
    // sample interval at most.
    m_stop = true;
    if (m_sampler.joinable())
        m_sampler.join();
}

qint64 OwnTimeClock::ElapsedMs() const
{
    const qint64 wallNs = MonotonicNs() - m_startNs;
    const qint64 lastWait = m_sampler.joinable() ? m_lastWait.load() : ReadWait(m_path);
    // With 10 ms of wall time and a wait grown from 2 to 5 ms, the result is 7 ms. A failed
    // reading subtracts nothing.
    const qint64 waitedNs = (m_firstWait >= 0 && lastWait >= m_firstWait) ? lastWait - m_firstWait : 0;
    return (wallNs - waitedNs) / 1000000;
}

qint64 OwnTimeClock::ReadWait(const QByteArray& path)
{
    // "<time on a processor> <time waiting on a run queue> <time slices>", nanoseconds.
    FILE* file = std::fopen(path.constData(), "r");
    if (!file)
        return -1;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? qint64(waiting) : -1;
}

} // namespace VarneskTest
