#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Varnesk {

// The steps of a job that may be left behind. Each step of the job is entered and left
// (Step), and once the ticket is closed no step begins; the owner's end closes it and waits
// for the steps under way until a deadline (JobGuard::End with the ticket). A step still under
// way then (a read or a write held by a device that stopped answering) is left behind: it
// owns what it uses (captured by value or shared, never the owner), reports nothing to the
// owner, and the application's end does not wait for it. Any thread.
class JobTicket
{
public:
    // A step begins; false once the ticket is closed (the step does not run).
    bool Enter();
    void Leave();
    // No step begins any more; waits up to ms for the running ones: true once none runs.
    bool Close(int ms);
    bool IsBusy() const;
    bool IsClosed() const { return _closed.load(std::memory_order_acquire); }

    // One step for as long as it lives (entered at construction, left at destruction);
    // Entered() is false when the ticket was closed and the step must not run.
    class Step
    {
    public:
        explicit Step(JobTicket& ticket)
            : _ticket(ticket)
            , _entered(ticket.Enter())
        {
        }
        ~Step()
        {
            if (_entered)
                _ticket.Leave();
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        bool Entered() const { return _entered; }

    private:
        JobTicket& _ticket;
        const bool _entered;
    };

private:
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    int _steps = 0; // (_mutex)
    std::atomic<bool> _closed{false};
};

using JobTicketPtr = std::shared_ptr<JobTicket>;

// Ends the background job a watcher follows before the job's owner goes: cancels what has not
// started yet (Cancel; Wait lets it all run) and waits for what runs. As the owner's last
// member it is destroyed first, before the members the job uses; an owner whose destructor
// has more to undo once the job is over calls End() first. GUI thread only.
//
// A job whose steps may be held by a device that stops answering runs them through a ticket
// and is ended with it and a deadline instead (End with a ticket): the job is cancelled, the
// ticket closed, and a step still under way at the deadline is left behind (LeaveBehind).
class JobGuard
{
public:
    enum Mode
    {
        Cancel, // pending work is dropped, running work ends
        Wait    // all of the job runs to its end
    };

    explicit JobGuard(QFutureWatcherBase& watcher, Mode mode = Cancel)
        : _watcher(watcher)
        , _mode(mode)
    {
    }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;
    ~JobGuard() { End(); }

    // The job is over when it returns; again, it does nothing more.
    void End() { End(_watcher, _mode); }

    // The same for a watcher without a guard, or for a job followed by its future alone (a
    // QtConcurrent::run job cannot be cancelled: its own flag tells it to stop, set before this).
    template <typename Job>
    static void End(Job& job, Mode mode)
    {
        if (!job.isRunning())
            return;
        if (mode == Cancel)
            job.cancel();
        job.waitForFinished();
    }
    // The same for each job of a list (futures of QtConcurrent::run jobs that the owner keeps
    // apart), which is emptied: the owner may start new jobs afterwards.
    template <typename Job>
    static void EndAll(QList<Job>& jobs, Mode mode)
    {
        for (Job& job : jobs)
            End(job, mode);
        jobs.clear();
    }

    // The same for a job whose steps go through `ticket`: closes it, cancels the job and waits
    // up to deadlineMs for the running step; true once the job is over. A step that does not
    // end in time is left behind (LeaveBehind) and false is returned. Without a ticket, End.
    static bool End(QFutureWatcherBase& watcher, const JobTicketPtr& ticket, int deadlineMs);
    // The same for several watchers whose jobs share one ticket: one deadline for them all.
    // A ticket is closed by these only; one closed before is not waited for again.
    static bool End(const QList<QFutureWatcherBase*>& watchers, const JobTicketPtr& ticket, int deadlineMs);

    // Work that its owner stopped waiting for: `stillRuns` tells whether it still runs (any
    // thread, without waiting), `keep` is held until it ended, `folder` (when given) is a
    // private folder it uses, removed when the process ends without it. Once the application's
    // own teardown is done its end gives such work a fifth of a second more, then ends the
    // process with the code given to SetExitCode (after removing the files of FileCommit not
    // committed yet and those folders) instead of joining the global thread pool, which would
    // wait for it for good.
    static void LeaveBehind(std::function<bool()> stillRuns, std::shared_ptr<void> keep = {},
                            const QString& folder = QString());
    // The work left behind that still runs.
    static int LeftBehindCount();
    // Work left behind has ended: wakes the application's end that waits for it.
    static void LeftBehindChanged();
    // The code the process ends with when the application's end finds work left behind.
    static void SetExitCode(int exitCode);

private:
    QFutureWatcherBase& _watcher;
    const Mode _mode;
};

} // namespace Varnesk
