#pragma once

#include <QString>

namespace VarneskTest {

// How often the threads of this process whose names start with `prefix` have gone to sleep and
// been woken again (their voluntary and forced context switches, from /proc), summed: a thread
// that waits for nothing does not count up. Threads that have ended are no longer counted.
qint64 ThreadWakeups(const QString& prefix);

} // namespace VarneskTest
