#pragma once

#include <QString>

#include <functional>

namespace Varnesk {

// How the program writes what the user keeps so that a power cut cannot tear or lose it, and
// which writer uses what: FileCommit.md beside this file.
//
// Puts a newly written file into its final name so that the name holds either what it held
// before or the whole new file, also after a crash or a power cut: the file is written beside
// the destination under a hidden unique name (".<name>-XXXXXX.<suffix>", same folder and so
// same file system), flushed to the disk, renamed over the destination, and then the folder is
// flushed so that the rename itself is on the disk. While it is written, the hidden file is
// remembered as unfinished through the hooks the program's leftover cleaner sets, so that a
// run killed meanwhile leaves it to the next start.
// Any thread; one object per file.
class FileCommit
{
public:
    enum class Mode
    {
        Replace,      // over whatever the destination holds
        KeepExisting, // fails when the destination exists (also a dangling link)
    };

    explicit FileCommit(const QString& destination);
    // A file not committed is removed and forgotten.
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // Creates the hidden file (empty, owner-only) beside the destination and remembers it as
    // unfinished. False, with the reason in *error, when it cannot be made.
    bool Create(QString* error = nullptr);
    QString PartialPath() const { return _partial; }
    QString Destination() const { return _destination; }

    // Gives the written file the permissions of an existing destination (else read and write
    // for the owner, read for the others), flushes it, renames it into the destination and
    // flushes the folder. False, with the reason in *error, when the file cannot be flushed or
    // renamed: the hidden file is then removed and the destination is as it was. (A folder
    // that cannot be flushed is logged; the file is in place.)
    // `mayRename`, when given, is asked once the file is on the disk, right before the rename:
    // false drops the file as a failure does (the reason "not put in place"), and no later
    // step can undo a rename it allowed.
    bool Commit(Mode mode, QString* error = nullptr, const std::function<bool()>& mayRename = {});
    // Removes the hidden file now (also when a writer closed it already) and forgets it.
    void Discard();

    // fsync of one file's data, of a folder's entries, and of a whole tree (every file and
    // folder below `folder`, then the folder itself). False when a flush fails.
    static bool FlushFile(const QString& path);
    static bool FlushFolder(const QString& path);
    static bool FlushTree(const QString& folder);

    // Removes (and forgets) every hidden file of this process that is not committed yet: for
    // the very end of a process that does not wait for the writers of these files.
    static void DiscardAllUnfinished();

    // The leftover cleaner's entries: `remember` is called with the hidden file's path right
    // before it is made (so that no kill can leave it unremembered), `forget` once it is
    // renamed or removed, or when it could not be made. Set once at the program's start.
    using Hook = void (*)(const QString& path);
    static void SetUnfinishedFileHooks(Hook remember, Hook forget);

    // For tests: sees, in order, "flush <path>", "flush-folder <path>" and
    // "rename <from> -> <to>" for every successful step of the helper, on the thread of the
    // step and without a lock held (an observer that records from several threads takes its
    // own). Null to stop; setting waits for the calls of the observer before it to end.
    using Observer = std::function<void(const QString& event)>;
    static void SetObserver(Observer observer);

private:
    bool Fail(const QString& reason, QString* error);

    QString _destination;
    QString _partial;
    bool _remembered = false;
};

} // namespace Varnesk
