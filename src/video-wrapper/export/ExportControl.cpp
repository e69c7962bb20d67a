#include "ExportControl.h"

#include "JobGuard.h"
#include "Logger.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <vector>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace Varnesk {

namespace {

// The exports left behind, counted apart from the rest of the work left behind (JobGuard).
struct LeftBehind
{
    std::mutex mutex;
    // Weak: a control lives as long as a job of its export holds it.
    std::vector<std::weak_ptr<ExportControl>> controls;
};

LeftBehind& Left()
{
    static LeftBehind* left = new LeftBehind; // used up to the process's very end
    return *left;
}

} // namespace

ExportControl::ExportControl(QObject* context, std::function<void(int)> progress)
    : _progressContext(context)
    , _progress(std::move(progress))
{
}

ExportControl::~ExportControl()
{
    // The last job of an export left behind has ended: the application's end may wait for it.
    JobGuard::LeftBehindChanged();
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
    if (steps < 1 || !_progressContext || !_progress)
        return;
    // A copy: the control may be gone by the time the call runs.
    QMetaObject::invokeMethod(
        _progressContext, [progress = _progress, steps]() { progress(steps); }, Qt::QueuedConnection);
}

} // namespace Varnesk

namespace Varnesk {

void ExportControl::LeaveBehind(const std::shared_ptr<ExportControl>& control, const QString& folder)
{
    if (!control)
        return;
    control->Stop();
    {
        std::lock_guard<std::mutex> lock(Left().mutex);
        Left().controls.push_back(control);
    }
    // The application's end does not wait for the export's jobs: they run while one of them
    // holds the control.
    const std::weak_ptr<ExportControl> weak = control;
    JobGuard::LeaveBehind([weak] { return !weak.expired(); }, {}, folder);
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
    JobGuard::SetExitCode(exitCode);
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

void ExportControl::NoteClipMismatch(const QString& path, const QString& difference) const
{
    if (StopRequested())
        return;
    std::lock_guard<std::mutex> lock(_failureMutex);
    if (_failure.kind != ExportFailure::Kind::Unknown)
        return;
    _failure.kind = ExportFailure::Kind::ClipsDiffer;
    _failure.path = path;
    _failure.difference = difference;
}

ExportFailure ExportControl::Failure() const
{
    std::lock_guard<std::mutex> lock(_failureMutex);
    return _failure;
}

} // namespace Varnesk
