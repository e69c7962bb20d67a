#include "ExportControl.h"

#include <QMetaObject>
#include <QObject>

namespace Varnesk {

ExportControl::ExportControl(QObject* progressSink)
    : _progressSink(progressSink)
{
}

void ExportControl::Stop()
{
    _stop.store(true, std::memory_order_relaxed);
}

bool ExportControl::StopRequested() const
{
    return _stop.load(std::memory_order_relaxed);
}

void ExportControl::ReportProgress(int steps) const
{
    if (steps < 1 || !_progressSink)
        return;
    QMetaObject::invokeMethod(_progressSink, "IncrementJoinProgress", Qt::QueuedConnection, Q_ARG(int, steps));
}

} // namespace Varnesk
