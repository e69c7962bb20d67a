#include "ExportControl.h"

#include "FileCommit.h"
#include "Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <mutex>
#include <vector>

#include <unistd.h>

namespace Varnesk {

namespace {

struct LeftBehind
{
    std::mutex mutex;
    // Weak: a control lives as long as a job of its export holds it.
    std::vector<std::weak_ptr<ExportControl>> controls;
    // Private folders of exports left behind.
    QStringList folders;
    bool routineAdded = false;
    std::atomic<int> exitCode{0};
};

LeftBehind& Left()
{
    static LeftBehind* left = new LeftBehind; // used up to the process's very end
    return *left;
}

// How long the end of the application still gives jobs left behind to end (and remove their
// files) before it ends the process without them.
constexpr int KLastWaitMs = 200;

// Runs inside the application object's end, after its own teardown and before it joins the
// global thread pool.
void EndProcessWithoutJobsLeftBehind()
{
    if (ExportControl::ExportsLeftBehind() == 0)
        return;
    QThreadPool::globalInstance()->waitForDone(KLastWaitMs);
    if (ExportControl::ExportsLeftBehind() == 0)
        return;
    // Nothing the jobs write is of use any more: their unfinished files and private folders go.
    FileCommit::DiscardAllUnfinished();
    QStringList folders;
    {
        std::lock_guard<std::mutex> lock(Left().mutex);
        folders = Left().folders;
    }
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
    ::_exit(Left().exitCode.load());
}

} // namespace

ExportControl::ExportControl(QObject* progressSink)
    : _progressSink(progressSink)
{
}

namespace {
constexpr unsigned KStopBit = 1;
constexpr unsigned KOneCommit = 2;
} // namespace

bool ExportControl::Stop()
{
    const unsigned before = _state.fetch_or(KStopBit, std::memory_order_acq_rel);
    return before < KOneCommit;
}

bool ExportControl::StopRequested() const
{
    return _state.load(std::memory_order_acquire) & KStopBit;
}

bool ExportControl::BeginCommit()
{
    unsigned state = _state.load(std::memory_order_acquire);
    do {
        if (state & KStopBit)
            return false;
    } while (!_state.compare_exchange_weak(state, state + KOneCommit, std::memory_order_acq_rel));
    return true;
}

void ExportControl::ReportProgress(int steps) const
{
    if (steps < 1 || !_progressSink)
        return;
    QMetaObject::invokeMethod(_progressSink, "IncrementJoinProgress", Qt::QueuedConnection, Q_ARG(int, steps));
}

} // namespace Varnesk

namespace Varnesk {

void ExportControl::LeaveBehind(const std::shared_ptr<ExportControl>& control, const QString& folder)
{
    if (!control)
        return;
    control->Stop();
    LeftBehind& left = Left();
    std::lock_guard<std::mutex> lock(left.mutex);
    left.controls.push_back(control);
    if (!folder.isEmpty())
        left.folders << folder;
    if (!left.routineAdded && QCoreApplication::instance()) {
        left.routineAdded = true;
        qAddPostRoutine(EndProcessWithoutJobsLeftBehind);
    }
    LOG_WARNING("ExportControl: an export's jobs did not stop in time and are left to end on their own");
}

int ExportControl::ExportsLeftBehind()
{
    LeftBehind& left = Left();
    std::lock_guard<std::mutex> lock(left.mutex);
    int count = 0;
    for (const std::weak_ptr<ExportControl>& control : left.controls) {
        if (!control.expired())
            ++count;
    }
    return count;
}

void ExportControl::SetExitCode(int exitCode)
{
    Left().exitCode = exitCode;
}

} // namespace Varnesk
