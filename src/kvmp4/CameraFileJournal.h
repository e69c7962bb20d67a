#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace Varnesk {

// Makes an in-place write into a camera file atomic and durable, the way a database makes a
// page write safe. The camera file is the user's original recording, and a card goes back into
// the camera: a power cut or a pulled card in the middle of a highlight edit must leave the
// table as it was or as the edit made it, never a record that is half of each.
//
// An edit is a list of regions of the file with their old and new bytes. Before any byte of
// the file changes, the regions go into a small journal beside the file (".<name>.kvjournal",
// same folder and so same file system), with the file's size and identity and a SHA-256 of the
// whole journal; the journal is flushed with its folder. Then the new bytes are written in
// place and the file's data is flushed; only then is the edit reported done and the journal
// removed. A journal found later (Recover) is whole or not:
// - not whole (torn, empty, bad checksum): the file was not touched yet; the journal goes.
// - whole, and every byte of its regions in the file holds the old or the new value (a write
//   cut anywhere, at any sector): when all of them hold the new bytes, the edit had reached the
//   disk and stays; else it was never reported done, and the old bytes are written back and
//   flushed. The journal then goes. Either way the table is one the user saw.
// - whole, but the file's size or bytes fit neither (the file was replaced or recorded anew,
//   e.g. by the camera, since), or a link stands in the file's place (nothing is written
//   through it, wherever it leads): the file is left alone and the journal goes.
// Only a regular file is a journal: a pipe, device, folder or link of a journal's name is left
// as it is, and the file opens as if it had none.
//
// Why beside the file rather than in the program's own folder: it reaches the disk in the same
// order as the file's own bytes on the same device, it goes where the card goes (any computer
// with the program settles the edit, also after the card was in the camera), and nothing is
// left behind on this computer for cards it never sees again. The device and inode it records
// do not decide anything (card file systems number files anew at each mount); the size and the
// regions' bytes do.
//
// Any thread; journal writes and recoveries of the process are serialised.
class CameraFileJournal
{
public:
    struct Region
    {
        quint64 offset = 0;
        QByteArray before; // the file's bytes now
        QByteArray after;  // what the edit writes; as long as `before`
    };

    static constexpr const char* KSuffix = ".kvjournal";

    // ".<name>.kvjournal" in the camera file's folder.
    static QString JournalPath(const QString& cameraFile);
    // The camera file a journal stands for; empty when the name is not a journal's.
    static QString CameraFileOf(const QString& journalPath);

    // The runs of bytes that differ between `before` and `after` (same length; the bytes of the
    // file from `offset` on). Runs closer than a few bytes are joined into one region.
    static QVector<Region> Diff(quint64 offset, const QByteArray& before, const QByteArray& after);

    // Writes the regions' new bytes into the camera file (open for writing as `fd`, named
    // `cameraFile`) through `writeAt` (which writes all of its bytes at a position or fails),
    // with the journal before and the data flush after. True once the new bytes are on the
    // disk. On failure, *error says why, and *fileTouched tells whether the file may hold part
    // of the edit: a failed write is undone (old bytes written back and flushed) where the
    // device still takes it, and the journal then removed; where it does not, the journal
    // stays and the next Recover undoes the edit.
    using WriteAt = std::function<bool(quint64 position, const QByteArray& bytes)>;
    static bool Write(int fd, const QString& cameraFile, const QVector<Region>& regions, const WriteAt& writeAt,
                      bool* fileTouched, QString* error);

    enum class Outcome
    {
        NoJournal, // nothing to do
        Kept,      // the edit had reached the disk whole: it stays
        Undone,    // a cut edit: the file holds the old bytes again
        Discarded, // a journal that was not whole or not this file's: removed, file untouched
        Failed,    // the journal stays (the file cannot be written now, e.g. a read-only card)
    };
    // Settles the journal of one camera file, if it has one: one status call when not.
    static Outcome Recover(const QString& cameraFile);
    // Recover for every journal in `folder` and its sub-folders (links not followed); the
    // number of journals found.
    static int RecoverUnder(const QString& folder);

    // For tests: called at each step of Write ("journal", "write", "flush", "remove"), before
    // it; false stops Write there as a killed process would (it returns false, leaving all as it
    // is). Null to stop.
    using StepHook = std::function<bool(const char* step)>;
    static void SetStepHookForTests(StepHook hook);
};

} // namespace Varnesk
