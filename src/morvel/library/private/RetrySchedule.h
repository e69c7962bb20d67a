#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Varnesk {

// When the library reads again a file that it could not read (a media whose files were not
// there or could not be opened, a video whose highlight table could not be read). At every
// retry turn each such file is only looked at (stat: its size, its modification and status
// change times and its identity, no open), and read again when that changed since the read
// that failed, or when its wait is over: the first wait, doubled after each read that fails
// again, up to the longest wait. A damaged file at rest is so read some dozen times a day
// instead of at every turn; a file put back or written anew is read at the next turn.
// Keyed by a text of the caller's (the media's database id, the video's path). The look and
// IsDue run on any thread on a copy of the schedule; the rest belongs to its owner's thread.
class RetrySchedule
{
public:
    // What stat tells of a file; a file that is not there is only that.
    struct FileState
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0; // st_mtim
        qint64 changedNs = 0;  // st_ctim: any write, rename or new link
        quint64 device = 0;
        quint64 inode = 0;

        bool operator==(const FileState& other) const;
        bool operator!=(const FileState& other) const { return !(*this == other); }
    };
    using FilesState = QVector<FileState>;
    // The state of each path, in order.
    static FilesState StateOf(const QStringList& paths);

    // The first wait after a failure and the longest: 3 s doubling up to 10 min.
    static const qint64 KFirstWaitMs;
    static const qint64 KLongestWaitMs;
    explicit RetrySchedule(qint64 firstWaitMs = KFirstWaitMs, qint64 longestWaitMs = KLongestWaitMs);
    void SetWaits(qint64 firstWaitMs, qint64 longestWaitMs);

    // A read of `key` failed at nowMs (a clock of the owner's, in milliseconds); its files
    // were `state` when the read began, or an empty state when they were not looked at (the
    // first failure, at a load). A known file waits the first wait; one that fails again
    // waits twice as long as the last time, but never longer than the longest wait.
    void Failed(const QString& key, const FilesState& state, qint64 nowMs);
    // The key was read, or is no longer of interest.
    void Forget(const QString& key);
    bool Contains(const QString& key) const;
    bool IsEmpty() const;

    // Whether `key`, whose files are `state` now, is to be read at nowMs: its files changed
    // since its failure, or its wait is over. A key the schedule does not hold is.
    bool IsDue(const QString& key, const FilesState& state, qint64 nowMs) const;
    // How long `key` waits after its last failure; 0 for a key the schedule does not hold.
    qint64 WaitMs(const QString& key) const;

private:
    struct Entry
    {
        FilesState state; // as the read that failed began; empty when not known
        qint64 dueMs = 0;
        qint64 waitMs = 0;
    };
    QHash<QString, Entry> _entries;
    qint64 _firstWaitMs;
    qint64 _longestWaitMs;
};

} // namespace Varnesk
