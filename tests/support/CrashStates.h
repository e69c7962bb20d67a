#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace VarneskTest {

class CrashRecorder;

struct CrashStatesOptions
{
    // At most this many states are kept (a sample drawn with `seed`); the first, the last and
    // each crash point's least and most complete state are always kept, beyond it if need be.
    int maxStates = 400;
    quint32 seed = 1;
};

// What a power cut could leave of the files written through a CrashRecorder, under this model
// of a journaled Linux file system (a cautious one):
// - a file's data (its writes and size changes) reaches the disk only with its own fsync or
//   fdatasync: at a cut after k operations, the data operations of a file up to its last sync
//   among them are kept; those after it may be kept as any prefix in order, the last of which
//   may be torn at a 512-byte boundary of the file (the write's bytes up to there, the old
//   content after);
// - a new, removed or renamed name reaches the disk only with its folder's fsync: the name
//   operations of a folder up to its last sync are kept, those after it as any prefix in
//   order. A rename across folders counts in the destination folder's order and takes the
//   source name with it. A folder whose own name was lost takes everything below it along.
//
// For every cut (0: before the first operation, up to all of them) the states are: the one
// with the kept parts only, the one with everything (what a reader saw at the cut), and for
// each file or folder with pending operations each of its choices (each prefix, each tear
// that gives other bytes) with the others at their least, and again at their most. Identical
// trees count once: such a state takes the latest cut that gives it (CrashPoint) and also
// remembers the earliest (FirstCrashPoint).
class CrashStates
{
public:
    // Reads the recorder's record; stops nothing: call recorder.Stop() first for all of it.
    explicit CrashStates(const CrashRecorder& recorder, const CrashStatesOptions& options = {});
    // Reads a record in a work folder as the recorder leaves it (base/, base.list,
    // operations.log, data.blob).
    explicit CrashStates(const QString& workFolder, const CrashStatesOptions& options = {});
    ~CrashStates();

    bool IsValid() const;
    QString Error() const;

    int Count() const;
    int OperationCount() const;
    // Writes state i's tree into `folder` (created, or emptied first). False with *error when
    // it cannot.
    bool Materialise(int i, const QString& folder, QString* error = nullptr) const;
    // The number of operations issued before the cut: the latest such cut that gives state i.
    int CrashPoint(int i) const;
    // The earliest cut that gives state i.
    int FirstCrashPoint(int i) const;
    // Whether state i can be found after every operation before `mark` was issued
    // (CrashRecorder::Mark() taken once a writer had returned).
    bool After(int i, int mark) const { return CrashPoint(i) >= mark; }
    // E.g. "cut after op 12 of 30: data of 'a.gpx' 1 of 3 pending, torn at 1024; names in '/' 0 of 2 pending".
    QString Describe(int i) const;

    // Runs `check` on every state, each materialised into a scratch folder of the work folder;
    // `check` answers an empty string when the state is fine, else what is wrong. Returns the
    // failures as "state i (description): what is wrong", at most `maxReported` of them, and a
    // last line with the number of failed states when there are any.
    QStringList CheckAll(const std::function<QString(int i, const QString& folder)>& check, int maxReported = 10) const;

    struct Data;

private:
    std::shared_ptr<Data> m_data;
};

} // namespace VarneskTest
