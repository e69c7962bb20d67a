#pragma once

// Holds the worker that puts a finished file into its name (FileCommit) at one of its steps,
// as FileCommit's observer sees them, until the test lets it go: "flush <partial>" comes after
// the worker's last look at a stop and right before the rename, "rename <partial> -> <final>"
// right after the rename. Only the first matching step is held, for a scaled minute at most.
// Tests that include this link the common utilities (Varnesk::morvel does).

#include "FileCommit.h"
#include "TestTime.h"

#include <QSemaphore>
#include <QString>

#include <atomic>

namespace VarneskTest {

class CommitHold
{
public:
    // `step` is the event's first word ("flush" or "rename"); `pathPart` a part of its path.
    CommitHold(const QString& step, const QString& pathPart)
    {
        const QString prefix = step + " ";
        Varnesk::FileCommit::SetObserver([this, prefix, pathPart](const QString& event) {
            if (!event.startsWith(prefix) || !event.contains(pathPart) || m_held.exchange(true))
                return;
            m_go.tryAcquire(1, ScaledMs(60000));
        });
    }
    // Lets the worker go first: the observer is removed under the lock it holds.
    ~CommitHold()
    {
        Release();
        Varnesk::FileCommit::SetObserver(nullptr);
    }
    CommitHold(const CommitHold&) = delete;
    CommitHold& operator=(const CommitHold&) = delete;

    // A worker waits at the step.
    bool Held() const { return m_held; }
    void Release() { m_go.release(); }

private:
    std::atomic<bool> m_held{false};
    QSemaphore m_go;
};

} // namespace VarneskTest
