#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace Varnesk {

// What a run of the program leaves behind when it is killed in the middle of its work, and
// its removal at the next start.
//
// - Temporary folders: each is made under a known prefix in the system's temporary folder
//   and holds a lock file (ScratchFolders::KFolderLockName) for as long as its run uses it.
//   A folder whose lock has no living process is left over.
// - Unfinished files: a file that an export writes until it is whole (a hidden partial beside
//   the destination) is remembered in the settings store with the process that writes it,
//   and forgotten once it was renamed or removed. A remembered file whose process is gone is
//   left over, with the hidden copies made beside it under its name.
// - Folders made by an export: remembered the same way; one left over is removed only when
//   it is empty.
//
// Only what belongs to the user running the program is removed. Any thread.
class LeftoverFiles
{
public:
    // Holds the lock of a temporary folder of this run; null when it cannot be taken. The
    // lock must go before the folder does.
    static std::unique_ptr<QLockFile> LockFolder(const QString& folder);

    static void RememberUnfinishedFile(const QString& path);
    static void ForgetUnfinishedFile(const QString& path);
    // A folder an export made to hold its files, remembered as the unfinished files are:
    // once its run is gone, a start removes it when it is empty (a killed export leaves it
    // holding only its partial files, which go first). A folder holding anything stays.
    static void RememberMadeFolder(const QString& path);
    static void ForgetMadeFolder(const QString& path);

    // Removes the temporary folders with one of these prefixes in `parent` whose lock has no
    // living process (a folder without a lock counts once it is a minute old), and the
    // unfinished files and the empty made folders of runs that are gone. Each removed path is
    // logged and returned.
    static QStringList RemoveLeftovers(const QString& parent, const QStringList& prefixes);
    // Removes the folders with this prefix in `parent` that belong to this user, however they
    // are locked: for folders that only a run of the program holding its single-instance lock
    // makes, called by that run.
    static QStringList RemoveOwnFolders(const QString& parent, const QString& prefix);

    // "<pid> <start time>" of this process, as the unfinished files are remembered with.
    static QString ProcessTag(qint64 pid);
};

} // namespace Varnesk
