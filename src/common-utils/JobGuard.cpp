#include "JobGuard.h"

#include "FileCommit.h"
#include "Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <chrono>
#include <vector>

#include <unistd.h>

namespace Varnesk {

// ---- JobTicket ----

bool JobTicket::Enter()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (IsClosed())
        return false;
    ++_steps;
    return true;
}

void JobTicket::Leave()
{
    bool idle;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        idle = --_steps == 0;
    }
    if (!idle)
        return;
    _idle.notify_all();
    // A step left behind has ended: the application's end may be waiting for it.
    if (IsClosed())
        JobGuard::LeftBehindChanged();
}

bool JobTicket::Close(int ms)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _closed.store(true, std::memory_order_release);
    return _idle.wait_for(lock, std::chrono::milliseconds(qMax(ms, 0)), [this] { return _steps == 0; });
}

bool JobTicket::IsBusy() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _steps > 0;
}

// ---- JobGuard ----

bool JobGuard::End(QFutureWatcherBase& watcher, const JobTicketPtr& ticket, int deadlineMs)
{
    return End(QList<QFutureWatcherBase*>{&watcher}, ticket, deadlineMs);
}

bool JobGuard::End(const QList<QFutureWatcherBase*>& watchers, const JobTicketPtr& ticket, int deadlineMs)
{
    if (!ticket) {
        for (QFutureWatcherBase* watcher : watchers)
            End(*watcher, Cancel);
        return true;
    }
    // A ticket closed already was ended before: its step then was left behind, or all is over
    // but the bookkeeping. It is not waited for, nor left behind, a second time.
    if (ticket->IsClosed() && ticket->IsBusy())
        return false;
    // Closed before the cancels, so that no step begins after them.
    ticket->Close(0);
    for (QFutureWatcherBase* watcher : watchers) {
        if (watcher->isRunning())
            watcher->cancel();
    }
    if (!ticket->Close(deadlineMs)) {
        LOG_WARNING(QString("JobGuard: a job did not stop within %1 ms; its running step is left to end on its own")
                        .arg(deadlineMs));
        LeaveBehind([ticket] { return ticket->IsBusy(); });
        return false;
    }
    // Nothing of the jobs runs any more but their bookkeeping (their steps do not start): short.
    for (QFutureWatcherBase* watcher : watchers) {
        if (watcher->isRunning())
            watcher->waitForFinished();
    }
    return true;
}

// ---- Work left behind ----

namespace {

struct LeftBehind
{
    struct Entry
    {
        std::function<bool()> stillRuns;
        std::shared_ptr<void> keep;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries; // (mutex)
    QStringList folders;        // (mutex) private folders of work left behind
    bool routineAdded = false;  // (mutex)
    std::atomic<int> exitCode{0};
};

LeftBehind& Left()
{
    static LeftBehind* left = new LeftBehind; // used up to the process's very end
    return *left;
}

// How long the end of the application still gives work left behind to end (and remove its
// files) before it ends the process without it.
constexpr int KLastWaitMs = 200;

// Takes the entries whose work has ended out of the list (their `keep` is dropped by the
// caller once the lock is let go: it may wait for a thread's last steps).
std::vector<LeftBehind::Entry> TakeEnded(LeftBehind& left)
{
    std::vector<LeftBehind::Entry> ended;
    for (auto it = left.entries.begin(); it != left.entries.end();) {
        if (it->stillRuns()) {
            ++it;
            continue;
        }
        ended.push_back(std::move(*it));
        it = left.entries.erase(it);
    }
    return ended;
}

// Runs inside the application object's end, after its own teardown and before it joins the
// global thread pool.
void EndProcessWithoutWorkLeftBehind()
{
    LeftBehind& left = Left();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(KLastWaitMs);
    QStringList folders;
    {
        std::unique_lock<std::mutex> lock(left.mutex);
        bool late = false;
        for (;;) {
            std::vector<LeftBehind::Entry> ended = TakeEnded(left);
            if (!ended.empty()) {
                lock.unlock();
                ended.clear();
                lock.lock();
                continue;
            }
            if (left.entries.empty())
                return;
            if (late)
                break;
            // One more look after the deadline: what ended at its last moment counts.
            late = left.changed.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        folders = left.folders;
    }
    // Nothing the work writes is of use any more: its unfinished files and private folders go.
    FileCommit::DiscardAllUnfinished();
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
    ::_exit(left.exitCode.load());
}

} // namespace

void JobGuard::LeaveBehind(std::function<bool()> stillRuns, std::shared_ptr<void> keep, const QString& folder)
{
    if (!stillRuns)
        return;
    LeftBehind& left = Left();
    std::vector<LeftBehind::Entry> ended;
    {
        std::lock_guard<std::mutex> lock(left.mutex);
        ended = TakeEnded(left);
        left.entries.push_back({std::move(stillRuns), std::move(keep)});
        if (!folder.isEmpty())
            left.folders << folder;
        if (!left.routineAdded && QCoreApplication::instance()) {
            left.routineAdded = true;
            qAddPostRoutine(EndProcessWithoutWorkLeftBehind);
        }
    }
}

int JobGuard::LeftBehindCount()
{
    LeftBehind& left = Left();
    std::vector<LeftBehind::Entry> ended;
    std::lock_guard<std::mutex> lock(left.mutex);
    ended = TakeEnded(left);
    return int(left.entries.size());
}

void JobGuard::LeftBehindChanged()
{
    LeftBehind& left = Left();
    {
        // Taken and let go so that a waiter between its look and its wait does not miss this.
        std::lock_guard<std::mutex> lock(left.mutex);
    }
    left.changed.notify_all();
}

void JobGuard::SetExitCode(int exitCode)
{
    Left().exitCode = exitCode;
}

} // namespace Varnesk
