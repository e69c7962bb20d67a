#pragma once

#include "FileCommit.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>

namespace VarneskTest {

// Why the events FileCommit's observer saw do not show `finalPath` written safely: its data
// flushed under another name in the same folder, then renamed into the final name, then the
// folder flushed. Empty when they do.
inline QString CommitFault(const QStringList& events, const QString& finalPath)
{
    const QString target = QFileInfo(finalPath).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    int renamed = -1;
    QString partial;
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).startsWith("rename ") && events.at(i).endsWith(" -> " + target)) {
            renamed = i;
            partial = events.at(i).mid(int(strlen("rename ")));
            partial.chop(int(strlen(" -> ")) + target.size());
        }
    }
    if (renamed < 0)
        return "no rename into " + target + " in: " + events.join(" | ");
    if (QFileInfo(partial).absolutePath() != folder)
        return partial + " is not beside " + target;
    if (!events.mid(0, renamed).contains("flush " + partial))
        return partial + " was not flushed before its rename; events: " + events.join(" | ");
    if (!events.mid(renamed + 1).contains("flush-folder " + folder))
        return folder + " was not flushed after the rename; events: " + events.join(" | ");
    return QString();
}

// Records FileCommit's events (from any thread) from its making until Stop() or its end.
class CommitEventLog
{
public:
    CommitEventLog()
    {
        Varnesk::FileCommit::SetObserver([this](const QString& event) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events << event;
        });
    }
    ~CommitEventLog() { Stop(); }
    CommitEventLog(const CommitEventLog&) = delete;
    CommitEventLog& operator=(const CommitEventLog&) = delete;

    void Stop() { Varnesk::FileCommit::SetObserver(nullptr); }
    QStringList Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

} // namespace VarneskTest
