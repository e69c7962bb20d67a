#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace Varnesk {

// Why an export failed, as far as its steps could tell: the first file that could not be read
// or written, and the system's error number of that failure.
struct ExportFailure
{
    enum class Kind
    {
        Unknown,     // no read or write of a file failed (a broken stream, a refused format)
        ReadFailed,  // `path` could not be read
        WriteFailed, // `path` could not be written
        SensorDataUnreadable, // the sensor data of the movie `path` could not be read for its gauges
        SourceEndsEarly,      // the movie `path` ends before the clip taken from it does
        ClipsDiffer,          // the story clip `path` is not encoded as the first clip is (`difference`)
    };
    Kind kind = Kind::Unknown;
    QString path;
    int error = 0; // errno of the failed call; 0 when it was not a system error
    // ClipsDiffer: what differs, the clip's value and the first clip's, e.g.
    // "picture size 640x480 (first clip 320x240)".
    QString difference;

    // The disk that holds `path` has no room left (nor any left for this user).
    bool IsDiskFull() const;
};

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
    // The export's progress goes to `progress`, called on the thread of `context` (the GUI
    // thread, which runs its event loop), queued; a call still queued when `context` goes is
    // dropped. Without a context or a function nothing is reported. `context` is not owned.
    explicit ExportControl(QObject* context = nullptr, std::function<void(int steps)> progress = {});
    // The same with a receiver's member function, e.g. (&bar, &Bar::IncrementJoinProgress).
    template <typename Receiver>
    ExportControl(Receiver* receiver, void (Receiver::*increment)(int))
        : ExportControl(receiver, [receiver, increment](int steps) { (receiver->*increment)(steps); })
    {
    }
    ~ExportControl();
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

    // The owner of the export stops waiting for its jobs (they were told to stop, but one is
    // held in a read or an open of a device that stopped answering): the jobs keep the control
    // and end on their own once the device answers. The end of the application does not wait
    // for such jobs (JobGuard::LeaveBehind): once its own teardown is done it gives them a fifth
    // of a second more, then ends the process with the code given to SetExitCode instead of
    // joining the thread pool, which would wait for them for good.
    // `folder`, when given, is a private folder of the export that the jobs still use: it is
    // removed when the process ends without them (with the files they had not committed yet).
    static void LeaveBehind(const std::shared_ptr<ExportControl>& control, const QString& folder = QString());
    // The exports left behind whose jobs still run.
    static int ExportsLeftBehind();
    // The code the process ends with when the application's end finds work left behind
    // (JobGuard::SetExitCode).
    static void SetExitCode(int exitCode);
    // Queues `steps` to the progress function; nothing without one or for fewer than one step.
    void ReportProgress(int steps) const;

    // A step of the export could not read or write `path`: `ffmpegError` is the FFmpeg result
    // of the failed call (an errno in FFmpeg's form, or one of its own codes). The export's
    // first such failure is kept, and none once the control asks to stop (a stop is no fault
    // of the file). Any thread; const, as the steps hold the control as such.
    void NoteReadFailure(const QString& path, int ffmpegError) const;
    void NoteWriteFailure(const QString& path, int ffmpegError) const;
    // The same for a failed system call of the export's own, with its errno.
    void NoteSystemFailure(ExportFailure::Kind kind, const QString& path, int errnoValue) const;
    // The story clip `path` cannot be joined to the first one: `difference` says how it differs.
    void NoteClipMismatch(const QString& path, const QString& difference) const;
    // The first failure noted; Kind::Unknown when none was.
    ExportFailure Failure() const;

private:
    // Bit 0: a stop was requested; the bits above it count the files begun to be put in place.
    std::atomic<unsigned> _state{0};
    QObject* const _progressContext;
    const std::function<void(int)> _progress;
    mutable std::mutex _failureMutex;
    mutable ExportFailure _failure; // (_failureMutex)
};

using ExportControlPtr = std::shared_ptr<ExportControl>;

// True when the control asks its jobs to stop; a job without a control never stops.
inline bool StopRequested(const ExportControl* control)
{
    return control && control->StopRequested();
}

// FileCommit's `mayRename` for a job of an export that puts a finished file into its name: asks
// the control's BeginCommit right before the rename and sets *stopped when a stop came first
// (the file is dropped then, and no stop coming after undoes the rename). Without a control the
// file is always renamed. `stopped` outlives the commit.
inline std::function<bool()> CommitUnlessStopped(ExportControl* control, bool* stopped)
{
    return [control, stopped]() {
        *stopped = control && !control->BeginCommit();
        return !*stopped;
    };
}

// The same notes for a step that may run without a control.
inline void NoteReadFailure(const ExportControl* control, const QString& path, int ffmpegError)
{
    if (control)
        control->NoteReadFailure(path, ffmpegError);
}
inline void NoteWriteFailure(const ExportControl* control, const QString& path, int ffmpegError)
{
    if (control)
        control->NoteWriteFailure(path, ffmpegError);
}

} // namespace Varnesk
