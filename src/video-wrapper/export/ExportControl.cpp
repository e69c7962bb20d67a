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

#include <cerrno>

#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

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

bool ExportFailure::IsDiskFull() const
{
    return error == ENOSPC || error == EDQUOT;
}

namespace {

// The errno an FFmpeg result stands for; 0 for FFmpeg's own codes (a broken stream, the end).
int SystemError(int ffmpegError)
{
    // FFmpeg gives a system error as AVERROR(errno), the negative number; its own codes are
    // tags far below that range.
    constexpr int KLargestErrno = 4095;
    return ffmpegError < 0 && ffmpegError >= -KLargestErrno ? AVUNERROR(ffmpegError) : 0;
}

} // namespace

void ExportControl::NoteReadFailure(const QString& path, int ffmpegError) const
{
    if (ffmpegError == AVERROR_EXIT)
        return;
    NoteSystemFailure(ExportFailure::Kind::ReadFailed, path, SystemError(ffmpegError));
}

void ExportControl::NoteWriteFailure(const QString& path, int ffmpegError) const
{
    if (ffmpegError == AVERROR_EXIT)
        return;
    NoteSystemFailure(ExportFailure::Kind::WriteFailed, path, SystemError(ffmpegError));
}

void ExportControl::NoteSystemFailure(ExportFailure::Kind kind, const QString& path, int errnoValue) const
{
    if (StopRequested())
        return;
    std::lock_guard<std::mutex> lock(_failureMutex);
    if (_failure.kind != ExportFailure::Kind::Unknown)
        return;
    _failure.kind = kind;
    _failure.path = path;
    _failure.error = errnoValue;
}

ExportFailure ExportControl::Failure() const
{
    std::lock_guard<std::mutex> lock(_failureMutex);
    return _failure;
}

} // namespace Varnesk
