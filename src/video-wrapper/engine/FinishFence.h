#pragma once

#include <atomic>

namespace Varnesk {

// Orders a thread's last writes before what its joiner does after QThread::wait. QThread
// signals its end through Qt's own locks, which thread checkers cannot see; this pair of
// atomic operations states the same order in a form they can.
class FinishFence
{
public:
    // At the very end of the thread's run().
    void Finished() { _runs.fetch_add(1, std::memory_order_release); }
    // Right after QThread::wait returned.
    void Joined() const { (void)_runs.load(std::memory_order_acquire); }

private:
    std::atomic<int> _runs{0};
};

} // namespace Varnesk
