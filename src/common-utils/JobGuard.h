#pragma once

#include <QFutureWatcher>

namespace Varnesk {

// Ends the background job a watcher follows before the job's owner goes: cancels what has not
// started yet (Cancel; Wait lets it all run) and waits for what runs. As the owner's last
// member it is destroyed first, before the members the job uses; an owner whose destructor
// has more to undo once the job is over calls End() first. GUI thread only.
class JobGuard
{
public:
    enum Mode
    {
        Cancel, // pending work is dropped, running work ends
        Wait    // all of the job runs to its end
    };

    explicit JobGuard(QFutureWatcherBase& watcher, Mode mode = Cancel)
        : m_watcher(watcher)
        , m_mode(mode)
    {
    }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;
    ~JobGuard() { End(); }

    // The job is over when it returns; again, it does nothing more.
    void End() { End(m_watcher, m_mode); }

    // The same for a watcher without a guard.
    static void End(QFutureWatcherBase& watcher, Mode mode)
    {
        if (!watcher.isRunning())
            return;
        if (mode == Cancel)
            watcher.cancel();
        watcher.waitForFinished();
    }

private:
    QFutureWatcherBase& m_watcher;
    const Mode m_mode;
};

} // namespace Varnesk
