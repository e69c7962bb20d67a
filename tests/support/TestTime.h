#pragma once

#include <QtGlobal>

namespace VarneskTest {

// The factor every test deadline is multiplied by: VARNESK_TEST_TIME_SCALE (a positive
// number, 1 when unset or not a number). A deadline is how long a test waits for something
// the program does before it gives up; it is never a bound of how fast that happens. The
// deadlines as written hold on a loaded machine; a builder slower still (an emulator, a
// sanitizer build, a machine shared with many other jobs) raises the factor.
inline double TimeScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("VARNESK_TEST_TIME_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

// A deadline of ms milliseconds, scaled.
inline int ScaledMs(int ms)
{
    return int(qMin(ms * TimeScale(), 24.0 * 3600 * 1000));
}

} // namespace VarneskTest
