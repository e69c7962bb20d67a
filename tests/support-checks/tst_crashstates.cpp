// The crash-state layer of the tests (CrashRecorder, CrashStates): writers of known durability
// run through the recording mount, and the states built from the record must show what a power
// cut can leave of them: a file written without a flush lost or cut, a flushed replace never
// half done, a write torn at a sector boundary, a new folder lost with its flushed file.
#include "CrashRecorder.h"
#include "CrashStates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VarneskTest;

namespace {

// Loops because pwrite may take only part of the bytes: each round resumes at offset + done. The
// offset is passed explicitly, so the descriptor's own file position plays no part. An empty array
// succeeds without a call.
bool WriteAt(int fd, const QByteArray& bytes, qint64 offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Writes a whole file the way a plain writer does (create or truncate, write, close), with an
// fsync before the close when `sync`.
bool WriteFile(const QString& path, const QByteArray& bytes, bool sync)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAt(fd, bytes, 0) && (!sync || ::fsync(fd) == 0);
    // close stands first in the condition so that the descriptor is released after a failed write
    // too.
    return ::close(fd) == 0 && written;
}

// Flushes the folder's own entries, the names of files created in it or renamed into it; an fsync
// of a file alone need not make its name durable. The entry for the folder itself lies in its
// parent and is not covered.
bool SyncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// A folder's tree: each path below it with its content ("<folder>" for a folder).
QMap<QString, QByteArray> Tree(const QString& folder)
{
    // A QMap is sorted by path, so two trees compare equal whatever order the iterators deliver
    // their entries in.
    QMap<QString, QByteArray> tree;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (entries.fileInfo().isDir()) {
            tree.insert(relative, "<folder>");
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

// Content in which misplaced data shows. Byte i is seed + i * 7 + i / 251, cut to 8 bits: with
// seed 'a' (97), byte 0 is 97, byte 1 is 104 and byte 251 is 1855 mod 256 = 63. Since 512 * 7 is a
// multiple of 256, the term i / 251 is what makes a byte differ, by 2 or 3, from the one 512
// further on.
QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

// A source folder with `files` served by a recorder, all in one temporary folder.
struct Recording
{
    // Declared before the recorder, so it is destroyed after it: the mount and work folders lie
    // inside and must outlive the recorder.
    QTemporaryDir dir;
    std::unique_ptr<CrashRecorder> recorder;

    // The files go straight into the source before the recorder exists, so they are the starting
    // content and not part of the recorded operations.
    explicit Recording(const QMap<QString, QByteArray>& files = {})
    {
        for (auto file = files.begin(); file != files.end(); ++file) {
            QDir().mkpath(QFileInfo(Source() + '/' + file.key()).absolutePath());
            QFile out(Source() + '/' + file.key());
            if (out.open(QIODevice::WriteOnly))
                out.write(file.value());
        }
        QDir().mkpath(Source());
        recorder = std::make_unique<CrashRecorder>(Source(), dir.filePath("mount"), dir.filePath("work"));
    }
    QString Source() const { return dir.filePath("source"); }
    // Writers under test use this path; a file reached through Source() bypasses the mount. With
    // no name it gives the mount point with a trailing slash.
    QString Mount(const QString& name = QString()) const { return recorder->MountPoint() + '/' + name; }
    QString Scratch() const { return dir.filePath("state"); }
};

// Whether some state with the whole record equals what the writers left in the source: the
// record and its replay agree.
QString CheckLiveView(const CrashStates& states, const Recording& recording)
{
    const QMap<QString, QByteArray> live = Tree(recording.Source());
    for (int i = 0; i < states.Count(); ++i) {
        QString error;
        // The cheap comparison comes first, so only states cut at the end of the record are built.
        // One match is enough, as other states with the same cut may lack unflushed parts; a state
        // that fails to build counts as no match.
        if (states.CrashPoint(i) == states.OperationCount() && states.Materialise(i, recording.Scratch(), &error)
            && Tree(recording.Scratch()) == live)
            return QString();
    }
    return "no state at the end of the record holds what the writers left";
}

} // namespace

// The tests that look into folders share one course: writers run through Mount(), Stop() ends the
// record, and CheckAll hands each state's folder to a lambda that returns an empty string or a
// complaint. The lambda holds what must be true of any state; flags captured from outside collect
// what at least one state must show, so a record without telling states fails too.
class TestCrashStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unsyncedFileCanBeLostOrCut();
    void flushedReplaceIsAtomic();
    void inPlaceRewriteTearsAtASector();
    void newFolderIsLostWithoutItsParentsFlush();
    void renameAcrossFoldersGoesWithTheDestination();
    void sampleKeepsTheBoundsAndRepeats();
};

// Runs before the tests, and a skip here skips them all, so a machine that cannot make the mount
// reports a skip and no failures.
void TestCrashStates::initTestCase()
{
    Recording probe;
    if (!probe.recorder->IsMounted())
        QSKIP(qPrintable("the recording mount cannot be made: " + probe.recorder->Problem()));
}

void TestCrashStates::unsyncedFileCanBeLostOrCut()
{
    Recording recording({{"other.txt", "untouched"}});
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    const QByteArray track = Pattern(3000, 'a');
    QVERIFY(WriteFile(recording.Mount("track.gpx"), track, false));
    // Taken once the writer has returned: After(i, done) then tells the states cut after that
    // return from those cut during the write.
    const int done = recording.recorder->Mark();
    recording.recorder->Stop();

    const CrashStates states(*recording.recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    QVERIFY(done > 0 && done <= states.OperationCount());
    bool cut = false;
    bool lostAfterReturn = false;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        if (Tree(folder).value("other.txt") != "untouched")
            return "the untouched file changed";
        QFile file(folder + "/track.gpx");
        if (!file.exists()) {
            // A missing file means nothing in a state cut before it was created; only a loss after
            // the writer returned shows that closing made nothing durable.
            lostAfterReturn = lostAfterReturn || states.After(i, done);
            return QString();
        }
        if (!file.open(QIODevice::ReadOnly))
            return "unreadable";
        const QByteArray content = file.readAll();
        // Written from the start into an empty file: whatever is kept is a beginning of it.
        if (!track.startsWith(content))
            return QString("holds %1 bytes that are not the track's beginning").arg(content.size());
        // A close is no flush: after it the data can still be missing.
        cut = cut || (content.size() < track.size() && states.After(i, done));
        return QString();
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(cut, "no state after the writer returned holds the file empty or cut");
    QVERIFY2(lostAfterReturn, "every state after the writer returned holds the file");
    const QString live = CheckLiveView(states, recording);
    QVERIFY2(live.isEmpty(), qPrintable(live));
}

void TestCrashStates::flushedReplaceIsAtomic()
{
    // 'o' and 'n' are neighbouring codes and Pattern adds the same amount to both, so old and
    // fresh differ at every shared position, and their lengths differ as well. A mixture of the
    // two therefore equals neither.
    const QByteArray old = Pattern(1500, 'o');
    const QByteArray fresh = Pattern(2100, 'n');
    Recording recording({{"library/settings.json", old}});
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    // The content is flushed before the rename gives it the real name; otherwise a state could
    // hold the new name with lost or cut data.
    QVERIFY(WriteFile(recording.Mount("library/.settings.json.tmp"), fresh, true));
    QVERIFY(::rename(QFile::encodeName(recording.Mount("library/.settings.json.tmp")).constData(),
                     QFile::encodeName(recording.Mount("library/settings.json")).constData()) == 0);
    // Makes the rename itself durable. Without it the old settings would be a legal result even
    // after the replace returned.
    QVERIFY(SyncFolder(recording.Mount("library")));
    const int done = recording.recorder->Mark();
    recording.recorder->Stop();

    const CrashStates states(*recording.recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    int olds = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        QFile file(folder + "/library/settings.json");
        if (!file.open(QIODevice::ReadOnly))
            return "the settings are missing";
        const QByteArray content = file.readAll();
        if (content == old) {
            ++olds;
            // Old settings are right up to the mark and wrong after it. The count shows that
            // states before the replace were checked as well.
            return states.After(i, done) ? "the old settings after the replace returned" : QString();
        }
        return content == fresh ? QString() : QString("mixed settings of %1 bytes").arg(content.size());
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(olds > 0, "no state before the replace");
    const QString live = CheckLiveView(states, recording);
    QVERIFY2(live.isEmpty(), qPrintable(live));
}

void TestCrashStates::inPlaceRewriteTearsAtASector()
{
    // A 512-byte header, then records of 1024 bytes: each record straddles a sector boundary
    // at its middle.
    constexpr int KSize = 256 * 1024;
    constexpr int KRecord = 1024;
    // 512 + 100 * 1024 = 102912, which is 201 * 512: the record fills sectors 201 and 202, and
    // their shared boundary at 103424 is its middle.
    constexpr qint64 KChanged = 512 + 100 * KRecord;
    const QByteArray old = Pattern(KSize, 'r');
    QByteArray rewritten = old;
    // Only this record differs between the two contents, and it differs in every byte. The rewrite
    // of the whole file can show its progress nowhere else, and a torn record cannot pass for a
    // whole one.
    rewritten.replace(int(KChanged), KRecord, Pattern(KRecord, 'X'));
    Recording recording({{"index.bin", old}});
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    // No O_TRUNC: the old bytes stay until they are overwritten, so the file keeps its full length
    // throughout.
    const int fd = ::open(QFile::encodeName(recording.Mount("index.bin")).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    const bool written = WriteAt(fd, rewritten, 0);
    // Closed before the write result is checked, since a failing QVERIFY leaves the function at
    // once.
    QCOMPARE(::close(fd), 0);
    QVERIFY(written);
    recording.recorder->Stop();

    const CrashStates states(*recording.recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    const QByteArray oldRecord = old.mid(int(KChanged), KRecord);
    const QByteArray newRecord = rewritten.mid(int(KChanged), KRecord);
    // New first half, old second half, 512 bytes of each. The opposite order is not accepted
    // below.
    const QByteArray halfAndHalf = newRecord.left(KRecord / 2) + oldRecord.mid(KRecord / 2);
    bool torn = false;
    const QStringList failures = states.CheckAll([&](int, const QString& folder) -> QString {
        QFile file(folder + "/index.bin");
        if (!file.open(QIODevice::ReadOnly))
            return "the index is missing";
        const QByteArray content = file.readAll();
        if (content.size() != KSize)
            return QString("the index has %1 bytes").arg(content.size());
        if (content.left(int(KChanged)) != old.left(int(KChanged))
            || content.mid(int(KChanged) + KRecord) != old.mid(int(KChanged) + KRecord))
            return "bytes around the rewritten record changed";
        const QByteArray record = content.mid(int(KChanged), KRecord);
        torn = torn || record == halfAndHalf;
        return record == oldRecord || record == newRecord || record == halfAndHalf
            ? QString() : "the record is mixed other than at its sector boundary";
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(torn, "no state holds the record torn at its sector boundary");
    const QString live = CheckLiveView(states, recording);
    QVERIFY2(live.isEmpty(), qPrintable(live));
}

void TestCrashStates::newFolderIsLostWithoutItsParentsFlush()
{
    Recording recording;
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    const QByteArray log = Pattern(800, 'l');
    QVERIFY(QDir().mkdir(recording.Mount("20240611")));
    QVERIFY(WriteFile(recording.Mount("20240611/clip.log"), log, true));
    // Flushes the entry clip.log inside the new folder, but not the entry 20240611 in the root of
    // the mount, which is what the states may lose.
    QVERIFY(SyncFolder(recording.Mount("20240611")));
    const int done = recording.recorder->Mark();
    recording.recorder->Stop();

    const CrashStates states(*recording.recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    bool lost = false;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const QMap<QString, QByteArray> tree = Tree(folder);
        if (!tree.contains("20240611")) {
            lost = lost || states.After(i, done);
            // The source started empty, so with the folder gone nothing else may be left; a
            // remaining path would mean that the file was kept without its parent.
            return tree.isEmpty() ? QString() : "the file outlived its folder";
        }
        // Before the mark the folder may hold no file or a partial one; after it, a kept folder
        // must bring the whole log with it.
        if (states.After(i, done) && tree.value("20240611/clip.log") != log)
            return "the flushed file is not whole in its kept folder";
        return QString();
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(lost, "every state after the writer returned holds the new folder");
    const QString live = CheckLiveView(states, recording);
    QVERIFY2(live.isEmpty(), qPrintable(live));
}

void TestCrashStates::renameAcrossFoldersGoesWithTheDestination()
{
    // Written in a work folder, moved into the destination, and only the destination flushed.
    Recording recording({{"partial/keep", "k"}, {"exports/keep", "k"}});
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    const QByteArray movie = Pattern(1800, 'm');
    QVERIFY(WriteFile(recording.Mount("partial/cut.mp4"), movie, true));
    QVERIFY(::rename(QFile::encodeName(recording.Mount("partial/cut.mp4")).constData(),
                     QFile::encodeName(recording.Mount("exports/cut.mp4")).constData()) == 0);
    // The partial folder is not flushed: the flush of the destination has to carry the removal of
    // the old name too.
    QVERIFY(SyncFolder(recording.Mount("exports")));
    const int done = recording.recorder->Mark();
    recording.recorder->Stop();

    const CrashStates states(*recording.recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    bool unmoved = false;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const QMap<QString, QByteArray> tree = Tree(folder);
        const bool source = tree.contains("partial/cut.mp4");
        const bool destination = tree.contains("exports/cut.mp4");
        unmoved = unmoved || source;
        // Before the mark neither name may be present, as the new file's entry was not yet
        // flushed; both at once is wrong at any cut.
        if (source && destination)
            return "the file has both names";
        if (states.After(i, done) && (source || tree.value("exports/cut.mp4") != movie))
            return "the flushed move is not whole";
        return QString();
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(unmoved, "no state before the move");
    const QString live = CheckLiveView(states, recording);
    QVERIFY2(live.isEmpty(), qPrintable(live));
}

void TestCrashStates::sampleKeepsTheBoundsAndRepeats()
{
    // Many small unsynced writes in two files give many states; a small cap samples them.
    Recording recording;
    QVERIFY2(recording.recorder->IsMounted(), qPrintable(recording.recorder->Problem()));
    for (const QString& name : {QString("a.bin"), QString("b.bin")}) {
        const int fd = ::open(QFile::encodeName(recording.Mount(name)).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        bool written = true;
        for (int i = 0; i < 12; ++i)
            written = written && WriteAt(fd, Pattern(700, char('a' + i)), i * 700);
        QCOMPARE(::close(fd), 0);
        QVERIFY(written);
    }
    recording.recorder->Stop();

    const CrashStates all(*recording.recorder, {100000, 1});
    // Takes the same arguments as `again` below: two samples of one record must then come out with
    // the same states in the same order.
    const CrashStates sample(*recording.recorder, {30, 7});
    const CrashStates again(*recording.recorder, {30, 7});
    QVERIFY2(all.IsValid() && sample.IsValid(), qPrintable(all.Error() + sample.Error()));
    QStringList allDescriptions;
    QStringList sampled;
    QStringList sampledAgain;
    for (int i = 0; i < all.Count(); ++i)
        allDescriptions << all.Describe(i);
    for (int i = 0; i < sample.Count(); ++i)
        sampled << sample.Describe(i);
    for (int i = 0; i < again.Count(); ++i)
        sampledAgain << again.Describe(i);
    // If the cap cut nothing off, the checks below would hold without any sampling.
    QVERIFY2(sample.Count() < all.Count(), qPrintable(QString("%1 of %2").arg(sample.Count()).arg(all.Count())));
    QCOMPARE(sampled, sampledAgain);
    for (const QString& description : sampled)
        QVERIFY2(allDescriptions.contains(description), qPrintable(description));
    // Each cut's least and most complete states stay, the first and the last among them.
    for (const QString& description : allDescriptions) {
        if (description.contains("(the synced parts only)") || description.contains("(all issued)")
            || description.endsWith("nothing pending"))
            QVERIFY2(sampled.contains(description), qPrintable("dropped: " + description));
    }
    QCOMPARE(sampled.first(), allDescriptions.first());
}

QTEST_GUILESS_MAIN(TestCrashStates)
#include "tst_crashstates.moc"
