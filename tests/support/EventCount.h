#pragma once

#include <QEvent>
#include <QObject>

namespace VarneskTest {

// Counts the events of one type an object receives, from its construction on (the object
// must outlive it).
class EventCount : public QObject
{
public:
    EventCount(QObject* watched, QEvent::Type type)
        : m_type(type)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};

} // namespace VarneskTest
