#include "CameraFileJournal.h"
#include "CameraMp4Fixture.h"
#include "KVTag.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Varnesk::CameraFileJournal;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ReadFileBytes;

namespace {

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The edits a user makes on a video: add (a new record in a free slot), trim (times of a
// record), delete (a record emptied).
enum class Edit { Add, Trim, Delete };

bool MakeEdit(Edit edit, const QString& path)
{
    VideoFilesManager* manager = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    if (!manager->GetHighlights(path, tags) || tags.isEmpty())
        return false;
    switch (edit) {
    case Edit::Add: {
        KVTag created;
        return manager->CreateManualHighlight(path, 1.0f, created);
    }
    case Edit::Trim: {
        KVTag trimmed = tags.last();
        trimmed.end = trimmed.start + 0.5f;
        return manager->UpdateHighlight(path, trimmed);
    }
    case Edit::Delete:
        return manager->DeleteHighlight(path, tags.last());
    }
    return false;
}

// Stops every journal write at the step named, as a kill there would.
class StopAt
{
public:
    explicit StopAt(const char* step)
    {
        const QByteArray stop(step);
        CameraFileJournal::SetStepHookForTests([stop](const char* now) { return stop != now; });
    }
    ~StopAt() { CameraFileJournal::SetStepHookForTests({}); }
};

} // namespace

class TestCameraFileJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editIsOnTheDiskBeforeItIsDoneAndLeavesNoJournal();
    void cutEditIsSettledAtTheNextOpen_data();
    void cutEditIsSettledAtTheNextOpen();
    void failedEditLeavesTheOldTable();
    void journalThatIsNotWholeIsDropped();
    void journalOfAChangedFileLeavesTheFileAlone();
    void readOnlyFileKeepsItsJournal();
    void journalWritesNothingThroughALink();
    void pipeOfAJournalsNameIsNoJournal();
    void diffJoinsNearRuns();

private:
    // A camera file whose highlight records start 492 bytes into a 512-byte sector, as in a
    // camera's files with eight preview pictures: a record's first bytes cross a sector boundary.
    QString MakeCamera(const QString& name, CameraMp4Fixture::Layout* layout = nullptr);

    QScopedPointer<QTemporaryDir> m_dir;
};

void TestCameraFileJournal::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCameraFileJournal::cleanup()
{
    CameraFileJournal::SetStepHookForTests({});
    VideoFilesManager::Release();
}

QString TestCameraFileJournal::MakeCamera(const QString& name, CameraMp4Fixture::Layout* layout)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    CameraMp4Fixture::Options options;
    options.previewCount = 8;
    CameraMp4Fixture::Layout written;
    QString error;
    if (!CameraMp4Fixture::WriteWithRecordsAt(path, options, 492, &written, &error))
        qWarning() << "fixture:" << error;
    if (layout)
        *layout = written;
    return path;
}

void TestCameraFileJournal::editIsOnTheDiskBeforeItIsDoneAndLeavesNoJournal()
{
    CameraMp4Fixture::Layout layout;
    const QString path = MakeCamera("GX010001.MP4", &layout);
    const QByteArray original = ReadFileBytes(path);
    QStringList steps;
    CameraFileJournal::SetStepHookForTests([&](const char* step) {
        steps << step;
        // The journal is on the disk, whole, before the first byte of the file changes.
        if (steps.size() == 2)
            return QFileInfo(CameraFileJournal::JournalPath(path)).size() > 0 && ReadFileBytes(path) == original;
        return true;
    });
    QVERIFY(MakeEdit(Edit::Add, path));
    QCOMPARE(steps, QStringList({"journal", "write", "flush", "remove"}));
    QVERIFY(!QFileInfo::exists(CameraFileJournal::JournalPath(path)));
    const QByteArray edited = ReadFileBytes(path);
    QVERIFY(edited != original);
    QCOMPARE(CameraMp4Fixture::OutsideHighlightTable(edited, layout),
             CameraMp4Fixture::OutsideHighlightTable(original, layout));
    // Nothing changed, nothing written.
    steps.clear();
    QVector<KVTag> tags;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags));
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, tags.first()));
    QVERIFY(steps.isEmpty());
}

void TestCameraFileJournal::cutEditIsSettledAtTheNextOpen_data()
{
    QTest::addColumn<int>("edit");
    // Whether the bytes the edit changes cross a sector boundary (a trim changes one time).
    QTest::addColumn<bool>("tears");
    QTest::newRow("add") << int(Edit::Add) << true;
    QTest::newRow("trim") << int(Edit::Trim) << false;
    QTest::newRow("delete") << int(Edit::Delete) << true;
}

void TestCameraFileJournal::cutEditIsSettledAtTheNextOpen()
{
    // The edit is cut after its journal reached the disk, with the in-place write torn at each
    // sector boundary of the records it changes: the next open puts the old table back, or
    // keeps the new one where all of it had reached the disk.
    QFETCH(int, edit);
    QFETCH(bool, tears);
    CameraMp4Fixture::Layout layout;
    const QString path = MakeCamera("GX010002.MP4", &layout);
    // A record's first 30 bytes (id, type, times) cross a sector boundary.
    QVERIFY(layout.highlightTableOffset % 512 > 512 - 30);
    const QByteArray original = ReadFileBytes(path);
    const QString journal = CameraFileJournal::JournalPath(path);
    // The whole edit and its journal, as they are right before the edit's flush.
    QByteArray whole;
    QByteArray journalBytes;
    CameraFileJournal::SetStepHookForTests([&](const char* step) {
        if (QByteArray(step) == "flush") {
            whole = ReadFileBytes(path);
            journalBytes = ReadFileBytes(journal);
        }
        return true;
    });
    QVERIFY(MakeEdit(Edit(edit), path));
    CameraFileJournal::SetStepHookForTests({});
    VideoFilesManager::Release();
    QCOMPARE(ReadFileBytes(path), whole);
    QVERIFY(!journalBytes.isEmpty());
    QVERIFY(whole != original);
    QCOMPARE(whole.size(), original.size());
    int first = 0;
    while (whole.at(first) == original.at(first))
        ++first;
    int last = whole.size() - 1;
    while (whole.at(last) == original.at(last))
        --last;

    // Torn at every sector boundary from before the first changed byte to after the last.
    int torn = 0;
    for (int cut = first / 512 * 512; cut <= (last / 512 + 1) * 512; cut += 512) {
        const QByteArray cutFile = whole.left(cut) + original.mid(cut);
        if (cutFile != whole && cutFile != original)
            ++torn;
        QVERIFY(WriteAll(path, cutFile));
        QVERIFY(WriteAll(journal, journalBytes));
        QVector<KVTag> tags;
        QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags));
        VideoFilesManager::Release();
        QVERIFY2(ReadFileBytes(path) == (cutFile == whole ? whole : original), qPrintable(QString("cut at %1").arg(cut)));
        QVERIFY(!QFileInfo::exists(journal));
    }
    QCOMPARE(torn > 0, tears);
}

void TestCameraFileJournal::failedEditLeavesTheOldTable()
{
    // The device refuses the in-place write and then its undo (writes past a size limit fail):
    // the edit is reported failed, the journal stays, and the next open puts the old table
    // back, as the manager told its callers.
    CameraMp4Fixture::Layout layout;
    const QString path = MakeCamera("GX010007.MP4", &layout);
    const QByteArray original = ReadFileBytes(path);
    QVector<KVTag> before;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, before));
    struct sigaction ignoring = {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction old = {};
    ::sigaction(SIGXFSZ, &ignoring, &old);
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit unlimited = limit;
    // The journal (a few hundred bytes) can be written, the table's records cannot.
    limit.rlim_cur = rlim_t(layout.highlightTableOffset);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool edited = MakeEdit(Edit::Add, path);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    ::sigaction(SIGXFSZ, &old, nullptr);
    QVERIFY(!edited);
    QVector<KVTag> held;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, held));
    QCOMPARE(held.size(), before.size());
    VideoFilesManager::Release();
    QVector<KVTag> reread;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, reread));
    QCOMPARE(reread.size(), before.size());
    QCOMPARE(ReadFileBytes(path), original);
    QVERIFY(!QFileInfo::exists(CameraFileJournal::JournalPath(path)));
}

void TestCameraFileJournal::journalThatIsNotWholeIsDropped()
{
    // A journal cut while it was written: the file was not touched yet, and stays as it is.
    const QString path = MakeCamera("GX010003.MP4");
    const QByteArray original = ReadFileBytes(path);
    {
        StopAt stop("write");
        QVERIFY(!MakeEdit(Edit::Trim, path));
    }
    VideoFilesManager::Release();
    const QString journal = CameraFileJournal::JournalPath(path);
    const QByteArray journalBytes = ReadFileBytes(journal);
    QVERIFY(journalBytes.size() > 64);
    for (int size : {0, 10, journalBytes.size() / 2, journalBytes.size() - 1}) {
        QVERIFY(WriteAll(journal, journalBytes.left(size)));
        QCOMPARE(CameraFileJournal::Recover(path), CameraFileJournal::Outcome::Discarded);
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(ReadFileBytes(path), original);
    }
    // One flipped byte is not a whole journal either.
    QByteArray flipped = journalBytes;
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x40);
    QVERIFY(WriteAll(journal, flipped));
    QCOMPARE(CameraFileJournal::Recover(path), CameraFileJournal::Outcome::Discarded);
    QCOMPARE(ReadFileBytes(path), original);
}

void TestCameraFileJournal::journalOfAChangedFileLeavesTheFileAlone()
{
    // The card went back into the camera, which recorded a new file under the same name: the
    // old journal must not write into it.
    const QString path = MakeCamera("GX010004.MP4");
    {
        StopAt stop("write");
        QVERIFY(!MakeEdit(Edit::Delete, path));
    }
    VideoFilesManager::Release();
    CameraMp4Fixture::Options other;
    other.previewCount = 8;
    other.highlights = {CameraHighlight::Make(0, 2, 0.25f, 0.75f), CameraHighlight::Make(1, 2, 1.0f, 1.5f)};
    QString error;
    QVERIFY2(CameraMp4Fixture::WriteWithRecordsAt(path, other, 492, nullptr, &error), qPrintable(error));
    const QByteArray recorded = ReadFileBytes(path);
    QVector<KVTag> tags;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags));
    QCOMPARE(tags.size(), 2);
    QCOMPARE(ReadFileBytes(path), recorded);
    QVERIFY(!QFileInfo::exists(CameraFileJournal::JournalPath(path)));
    // A journal whose file is gone goes too.
    const QString gone = MakeCamera("GX010005.MP4");
    {
        StopAt stop("write");
        QVERIFY(!MakeEdit(Edit::Trim, gone));
    }
    VideoFilesManager::Release();
    QVERIFY(QFile::remove(gone));
    QCOMPARE(CameraFileJournal::RecoverUnder(m_dir->path()), 1);
    QVERIFY(!QFileInfo::exists(CameraFileJournal::JournalPath(gone)));
}

// A card whose camera file was replaced by a link, with the journal of a cut edit beside it
// (the card scan settles such journals): the link may lead off the card, to a file of the
// same size and bytes. Nothing is written through it; the journal goes.
void TestCameraFileJournal::journalWritesNothingThroughALink()
{
    const QString path = MakeCamera("card/GX010008.MP4");
    {
        StopAt stop("write");
        QVERIFY(!MakeEdit(Edit::Trim, path));
    }
    VideoFilesManager::Release();
    QVERIFY(QFileInfo::exists(CameraFileJournal::JournalPath(path)));
    const QString elsewhere = m_dir->filePath("elsewhere/GX010008.MP4");
    QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
    QVERIFY(QFile::rename(path, elsewhere));
    QVERIFY(QFile::link(elsewhere, path));
    const QByteArray bytes = ReadFileBytes(elsewhere);
    // A time far in the past: any write, even of the same bytes, would change it.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(elsewhere).constData(), past, 0), 0);

    QCOMPARE(CameraFileJournal::Recover(path), CameraFileJournal::Outcome::Discarded);
    QVERIFY(!QFileInfo::exists(CameraFileJournal::JournalPath(path)));
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(ReadFileBytes(elsewhere), bytes);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(elsewhere).constData(), &status), 0);
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(1000000000));
}

// A named pipe where a journal would be (possible on a card formatted with another file
// system) is no journal: opening the video is not held by a read that waits for a writer.
void TestCameraFileJournal::pipeOfAJournalsNameIsNoJournal()
{
    const QString path = MakeCamera("GX010009.MP4");
    const QString journal = CameraFileJournal::JournalPath(path);
    QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0644), 0);
    // On a thread of its own: a read that waits would otherwise hold the test, not fail it.
    const auto settled = std::make_shared<std::promise<CameraFileJournal::Outcome>>();
    std::future<CameraFileJournal::Outcome> outcome = settled->get_future();
    std::thread([settled, path] { settled->set_value(CameraFileJournal::Recover(path)); }).detach();
    QVERIFY2(outcome.wait_for(std::chrono::milliseconds(VarneskTest::ScaledMs(10000))) == std::future_status::ready,
             "settling the journal waits on the pipe");
    QCOMPARE(outcome.get(), CameraFileJournal::Outcome::NoJournal);
    QVERIFY(QFileInfo(journal).exists());
    QVector<KVTag> tags;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags));

    // An edit cannot make its journal there: it fails, and leaves the file as it was.
    const QByteArray original = ReadFileBytes(path);
    const auto edited = std::make_shared<std::promise<bool>>();
    std::future<bool> edit = edited->get_future();
    std::thread([edited, path] { edited->set_value(MakeEdit(Edit::Trim, path)); }).detach();
    QVERIFY2(edit.wait_for(std::chrono::milliseconds(VarneskTest::ScaledMs(10000))) == std::future_status::ready,
             "the edit waits on the pipe");
    QVERIFY(!edit.get());
    QCOMPARE(ReadFileBytes(path), original);
}

void TestCameraFileJournal::readOnlyFileKeepsItsJournal()
{
    // A write-protected card cannot be mended now: the journal waits for a card that can,
    // and the video still opens for watching.
    const QString path = MakeCamera("ro/GX010006.MP4");
    {
        StopAt stop("write");
        QVERIFY(!MakeEdit(Edit::Add, path));
    }
    VideoFilesManager::Release();
    const QByteArray original = ReadFileBytes(path);
    VarneskTest::ReadOnlyFolder readOnly(QFileInfo(path).path());
    if (!readOnly.IsReadOnly())
        QSKIP("no read-only folder can be made here");
    QCOMPARE(CameraFileJournal::Recover(path), CameraFileJournal::Outcome::Failed);
    QVector<KVTag> tags;
    QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags));
    QCOMPARE(ReadFileBytes(path), original);
    QVERIFY(QFileInfo::exists(CameraFileJournal::JournalPath(path)));
    VideoFilesManager::Release();
    QVERIFY(readOnly.Release());
}

void TestCameraFileJournal::diffJoinsNearRuns()
{
    const QByteArray before(100, 'a');
    QByteArray after = before;
    after[10] = 'b';
    after[20] = 'b'; // 10 bytes on: same region
    after[60] = 'b'; // far: a region of its own
    const QVector<CameraFileJournal::Region> regions = CameraFileJournal::Diff(1000, before, after);
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions[0].offset, quint64(1010));
    QCOMPARE(regions[0].after, after.mid(10, 11));
    QCOMPARE(regions[0].before, before.mid(10, 11));
    QCOMPARE(regions[1].offset, quint64(1060));
    QCOMPARE(regions[1].after.size(), 1);
    QVERIFY(CameraFileJournal::Diff(0, before, before).isEmpty());
}

QTEST_MAIN(TestCameraFileJournal)
#include "tst_camerafilejournal.moc"
