#pragma once

#include <QString>

namespace VarneskTest {

// The call stacks of every thread of a running process, as gdb prints them ("thread apply all
// bt"), for a test to show why a program it started hangs before it kills it; empty when there
// is no gdb or it did not answer in time.
QString ThreadStacks(qint64 pid);

} // namespace VarneskTest
