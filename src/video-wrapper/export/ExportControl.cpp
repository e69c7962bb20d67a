#include "ExportControl.h"

#include <QMetaObject>
#include <QObject>

namespace Varnesk {

ExportControl::ExportControl(QObject* progressSink)
    : m_progressSink(progressSink)
{
}

void ExportControl::Stop()
{
    m_stop.store(true, std::memory_order_relaxed);
}

bool ExportControl::StopRequested() const
{
    return m_stop.load(std::memory_order_relaxed);
}

void ExportControl::ReportProgress(int steps) const
{
    if (steps < 1 || !m_progressSink)
        return;
    QMetaObject::invokeMethod(m_progressSink, "IncrementJoinProgress", Qt::QueuedConnection, Q_ARG(int, steps));
}

} // namespace Varnesk
