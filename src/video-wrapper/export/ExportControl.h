#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QObject;

namespace Varnesk {

// What one export hands to every job it starts: its own stop request and its own progress
// receiver. Two exports that run at once (a story and a set of highlights) never see each
// other's: there is no process-wide flag or receiver. Stop and StopRequested may be called
// from any thread; the receiver is fixed at construction.
class ExportControl
{
public:
    // `progressSink` has an invokable IncrementJoinProgress(int) and lives on the thread that
    // runs its event loop (the GUI thread); it must outlive every job of the export. Not owned.
    explicit ExportControl(QObject* progressSink = nullptr);
    ExportControl(const ExportControl&) = delete;
    ExportControl& operator=(const ExportControl&) = delete;

    void Stop();
    bool StopRequested() const;

    QObject* ProgressSink() const { return _progressSink; }

    // The owner of the export stops waiting for its jobs (they were told to stop, but one is
    // held in a read or an open of a device that stopped answering): the jobs keep the control
    // and end on their own once the device answers. The end of the application does not wait
    // for such jobs: once its own teardown is done it gives them a fifth of a second more, then ends
    // the process with the code given to SetExitCode instead of joining the thread pool, which
    // would wait for them for good.
    // `folder`, when given, is a private folder of the export that the jobs still use: it is
    // removed when the process ends without them (with the files they had not committed yet).
    static void LeaveBehind(const std::shared_ptr<ExportControl>& control, const QString& folder = QString());
    // The exports left behind whose jobs still run.
    static int ExportsLeftBehind();
    // The code the process ends with when the application's end finds jobs left behind.
    static void SetExitCode(int exitCode);
    // Queues `steps` to the receiver's IncrementJoinProgress; nothing without a receiver or for
    // fewer than one step.
    void ReportProgress(int steps) const;

private:
    std::atomic<bool> _stop{false};
    QObject* const _progressSink;
};

using ExportControlPtr = std::shared_ptr<ExportControl>;

// True when the control asks its jobs to stop; a job without a control never stops.
inline bool StopRequested(const ExportControl* control)
{
    return control && control->StopRequested();
}

} // namespace Varnesk
