#pragma once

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
