/*
 * Decides when a file that could not be read is tried again, from the file states, wait and due
 * time kept per key. StateOf takes the states that Failed stores and IsDue later compares. Failed
 * and IsDue must be given times of the same clock, as due times are absolute on it.
 */
#include "RetrySchedule.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace Varnesk {

const qint64 RetrySchedule::KFirstWaitMs = 3000;
const qint64 RetrySchedule::KLongestWaitMs = 10 * 60 * 1000;

bool RetrySchedule::FileState::operator==(const FileState& other) const
{
    // The status change time reveals a rewrite that kept the size and put the old modification
    // time back.
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs
           && changedNs == other.changedNs && device == other.device && inode == other.inode;
}

RetrySchedule::FilesState RetrySchedule::StateOf(const QStringList& paths)
{
    FilesState states;
    states.reserve(paths.size());
    for (const QString& path : paths) {
        FileState state;
        struct stat info;
        // Whatever makes stat fail, the default state is still appended, so positions keep
        // matching the paths.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            state.exists = true;
            state.size = qint64(info.st_size);
            state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            state.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
            state.device = quint64(info.st_dev);
            state.inode = quint64(info.st_ino);
        }
        states << state;
    }
    return states;
}

RetrySchedule::RetrySchedule(qint64 firstWaitMs, qint64 longestWaitMs)
    : _firstWaitMs(firstWaitMs)
    , _longestWaitMs(longestWaitMs)
{
}

void RetrySchedule::SetWaits(qint64 firstWaitMs, qint64 longestWaitMs)
{
    _firstWaitMs = firstWaitMs;
    // Entries already held keep their due time; the new waits count from their next failure.
    _longestWaitMs = std::max(firstWaitMs, longestWaitMs);
}

void RetrySchedule::Failed(const QString& key, const FilesState& state, qint64 nowMs)
{
    const auto it = _entries.constFind(key);
    Entry entry;
    entry.state = state;
    // With the default waits: 3000, 6000 and so on to 384000 at the eighth failure, then 600000
    // instead of 768000.
    entry.waitMs = it == _entries.constEnd() ? _firstWaitMs : std::min(2 * it->waitMs, _longestWaitMs);
    entry.dueMs = nowMs + entry.waitMs;
    _entries.insert(key, entry);
}

void RetrySchedule::Forget(const QString& key)
{
    // A later failure of this key starts again from the first wait.
    _entries.remove(key);
}

bool RetrySchedule::Contains(const QString& key) const
{
    return _entries.contains(key);
}

bool RetrySchedule::IsEmpty() const
{
    return _entries.isEmpty();
}

bool RetrySchedule::IsDue(const QString& key, const FilesState& state, qint64 nowMs) const
{
    const auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        return true;
    // A state not taken at the failure is no measure of a change: only the wait counts then.
    const bool changed = !it->state.isEmpty() && it->state != state;
    return changed || nowMs >= it->dueMs;
}

qint64 RetrySchedule::WaitMs(const QString& key) const
{
    return _entries.value(key).waitMs;
}

} // namespace Varnesk
