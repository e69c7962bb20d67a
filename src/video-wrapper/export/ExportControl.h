#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QObject;

namespace Varnesk {

// What one export hands to every job it starts: its own stop request and its own progress
// receiver. Two exports that run at once (a story and a set of highlights) never see each
// other's: there is no process-wide flag or receiver. Stop, StopRequested and BeginCommit may
// be called from any thread; the receiver is fixed at construction.
// A stop and the putting in place of an export's file are decided against each other here, in
// one step: a job asks BeginCommit right before it renames a finished file into its final name,
// and either the stop came first (the file is dropped, the final name keeps what it held) or the
// rename goes ahead and the stop, coming after it, says so.
class ExportControl
{
public:
    // `progressSink` has an invokable IncrementJoinProgress(int) and lives on the thread that
    // runs its event loop (the GUI thread); it must outlive every job of the export. Not owned.
    explicit ExportControl(QObject* progressSink = nullptr);
    ExportControl(const ExportControl&) = delete;
    ExportControl& operator=(const ExportControl&) = delete;

    // Asks the jobs to stop. True when the stop came in time for every file of the export;
    // false when a job had begun to put a file in place before (BeginCommit): that file is
    // put in place all the same.
    bool Stop();
    bool StopRequested() const;
    // Called by a job right before it renames a finished file into place: false once a stop
    // was requested (the job drops the file); true otherwise, and the rename goes ahead
    // whatever stop comes meanwhile.
    bool BeginCommit();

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
    // Bit 0: a stop was requested; the bits above it count the files begun to be put in place.
    std::atomic<unsigned> _state{0};
    QObject* const _progressSink;
};

using ExportControlPtr = std::shared_ptr<ExportControl>;

// True when the control asks its jobs to stop; a job without a control never stops.
inline bool StopRequested(const ExportControl* control)
{
    return control && control->StopRequested();
}

} // namespace Varnesk
