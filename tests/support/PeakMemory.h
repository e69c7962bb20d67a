#pragma once

#include <QtGlobal>

namespace VarneskTest {

// How far the process's peak resident memory rises over a stretch of code: Start() resets
// the kernel's peak to the present size, GrowthKb() tells how far above that start it went
// since. Linux only (/proc/self/status, /proc/self/clear_refs).
class PeakMemory
{
public:
    // False when the peak cannot be reset or the present size cannot be read.
    bool Start();
    qint64 GrowthKb() const;

private:
    qint64 m_startKb = -1;
};

} // namespace VarneskTest
