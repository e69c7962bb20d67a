#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace VarneskTest {

// How late a thread of this process that sleeps 5 ms at a time wakes while it runs: on a busy
// machine the threads under test are kept off the processor about as long. WorstMs() is the
// longest single wait; StalledMs() adds up the waits over KStallMs, the time a thread of this
// process could not run at all.
class LatenessProbe
{
public:
    static constexpr double KStallMs = 2.0;

    LatenessProbe()
        : m_thread([this] {
            using Clock = std::chrono::steady_clock;
            const auto step = std::chrono::milliseconds(5);
            while (!m_stop) {
                const auto before = Clock::now();
                std::this_thread::sleep_for(step);
                const double late = std::chrono::duration<double, std::milli>(Clock::now() - before - step).count();
                m_worstMs = std::max(m_worstMs.load(), late);
                if (late > KStallMs)
                    m_stalledMs = m_stalledMs.load() + late;
            }
        })
    {
    }
    ~LatenessProbe() { Stop(); }
    LatenessProbe(const LatenessProbe&) = delete;
    LatenessProbe& operator=(const LatenessProbe&) = delete;

    // Ends the measurement; answers WorstMs().
    double Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_worstMs;
    }
    double WorstMs() const { return m_worstMs; }
    double StalledMs() const { return m_stalledMs; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_worstMs{0};
    std::atomic<double> m_stalledMs{0};
    std::thread m_thread;
};

} // namespace VarneskTest
