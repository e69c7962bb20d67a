#include "ConditionPoll.h"

namespace Varnesk {

ConditionPoll::ConditionPoll(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ConditionPoll::OnCheck);
}

void ConditionPoll::Start(std::function<bool()> condition, int timeoutMs, int intervalMs)
{
    m_condition = std::move(condition);
    m_timeoutMs = timeoutMs;
    m_waitedMs = 0;
    m_timer.setInterval(intervalMs);
    m_timer.start();
    OnCheck();
}

void ConditionPoll::OnCheck()
{
    if (!m_timer.isActive())
        return;
    if (m_condition()) {
        m_timer.stop();
        emit Done(true);
        return;
    }
    m_waitedMs += m_timer.interval();
    if (m_waitedMs >= m_timeoutMs) {
        m_timer.stop();
        emit Done(false);
    }
}

} // namespace Varnesk
