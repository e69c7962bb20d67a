#pragma once

#include <QtGlobal>
#include <QtTest/qtestcase.h>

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

// The QTRY_ waits written without a deadline of their own wait Qt's five seconds, scaled, as
// every other deadline of the tests does.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), VarneskTest::ScaledMs(5000))
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                        \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), VarneskTest::ScaledMs(5000))
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), VarneskTest::ScaledMs(5000))
