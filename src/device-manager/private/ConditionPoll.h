#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace Varnesk {

// Waits for a condition that nothing announces (a device let go, a partition shown by the
// kernel): checks it at once and then at every interval until it holds or the time is
// up, on the calling thread's event loop.
class ConditionPoll : public QObject
{
    Q_OBJECT
public:
    explicit ConditionPoll(QObject* parent);

    // Replaces any wait still running. Done may come before Start returns.
    void Start(std::function<bool()> condition, int timeoutMs, int intervalMs);

signals:
    // Once per Start: true as soon as the condition holds, false once the time is up.
    void Done(bool met);

private slots:
    void OnCheck();

private:
    QTimer _timer;
    std::function<bool()> _condition;
    int _waitedMs = 0;
    int _timeoutMs = 0;
};

} // namespace Varnesk
