/*
 * Drives a caller-supplied check from a repeating timer and measures the wait by adding up
 * intervals instead of reading a clock.
 */
#include "ConditionPoll.h"

namespace Varnesk {

ConditionPoll::ConditionPoll(QObject* parent)
    : QObject(parent)
{
    connect(&_timer, &QTimer::timeout, this, &ConditionPoll::OnCheck);
}

void ConditionPoll::Start(std::function<bool()> condition, int timeoutMs, int intervalMs)
{
    _condition = std::move(condition);
    _timeoutMs = timeoutMs;
    _waitedMs = 0;
    _timer.setInterval(intervalMs);
    _timer.start();
    // The timer must already be running here, because OnCheck ignores calls made while it is
    // stopped.
    OnCheck();
}

void ConditionPoll::OnCheck()
{
    if (!_timer.isActive())
        return;
    if (_condition()) {
        _timer.stop();
        emit Done(true);
        return;
    }
    _waitedMs += _timer.interval();
    if (_waitedMs >= _timeoutMs) {
        _timer.stop();
        emit Done(false);
    }
}

} // namespace Varnesk
