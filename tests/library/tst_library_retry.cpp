// A library file that could not be read is read again only when it changed or when its wait
// (3 s, doubling up to 10 min) is over: the schedule over a simulated day, and a library over
// a damaged camera video whose failure is written into the log once per cause, whose opens are
// counted on a FUSE folder of the test's own (as root, else that case skips), and which comes
// back at the next turn once it is written anew.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "FuseFolder.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "private/RetrySchedule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

const int KTimeoutMs = VarneskTest::ScaledMs(30000);
// The retry turn of the library cases: a simulated 3 s.
constexpr int KTurnMs = 20;

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool WriteCameraVideo(const QString& path)
{
    QString error;
    if (CameraMp4Fixture::Write(path, CameraCardFixture::VideoOptions("normal", QUuid::createUuid()), nullptr, &error))
        return true;
    qWarning() << error;
    return false;
}

// What a library of one row makes of `path`; the row id is its key in the retry schedule.
struct Library
{
    explicit Library(const QString& path)
        : db(OstrelMorvelSettings::Current()->AppDataPath(), nullptr)
        , library(&db, nullptr)
    {
        ok = db.InitDBManager() && library.InitPath();
        static int rows = 0;
        const QString id = QString("%1").arg(++rows, 32, 16, QChar('0'));
        ok = ok && db.InsertLocalMedia(DbManager::MediaDbEntry(id, {path}, 0, "SERIAL1", QString(), QString(),
                                                                 QString(), QDateTime()));
        library.SetRetryInterval(KTurnMs);
    }
    ~Library() { library.CancelInitialize(); }
    bool Start()
    {
        QSignalSpy initialized(&library, &LocalLibrary::LibraryHighlightsInitialized);
        return ok && library.StartInitialize() && initialized.wait(KTimeoutMs);
    }

    bool ok = false;
    DbManager db;
    LocalLibrary library;
};

} // namespace

class TestLibraryRetry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void unchangedFileIsReadWithAWaitThatDoubles();
    void changedFileIsReadAtTheNextTurn();
    void fileStateSeesEveryWrite();
    void damagedVideoIsLoggedOncePerCause();
    void damagedVideoIsOpenedOnlyAsItsWaitEnds();

private:
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
};

void TestLibraryRetry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = std::make_unique<LogCapture>();
}

void TestLibraryRetry::cleanupTestCase()
{
    m_log.reset();
}

void TestLibraryRetry::init()
{
    m_log->Clear();
}

void TestLibraryRetry::unchangedFileIsReadWithAWaitThatDoubles()
{
    // A simulated day of 3 s turns over a damaged file that never changes: read 3 s after the
    // load's failure, then 6, 12, ... s after each read, from 10 min on every 10 min.
    RetrySchedule schedule;
    const RetrySchedule::FilesState state{RetrySchedule::FileState{true, 5000, 1, 1, 2, 3}};
    schedule.Failed("damaged", {}, 0);
    QList<qint64> reads;
    for (qint64 nowMs = 3000; nowMs <= 24 * 3600 * 1000; nowMs += 3000) {
        if (!schedule.IsDue("damaged", state, nowMs))
            continue;
        reads << nowMs / 1000;
        schedule.Failed("damaged", state, nowMs);
    }
    QCOMPARE(reads.mid(0, 10), (QList<qint64>{3, 9, 21, 45, 93, 189, 381, 765, 1365, 1965}));
    QCOMPARE(schedule.WaitMs("damaged"), RetrySchedule::KLongestWaitMs);
    // Some 150 reads a day, where every turn read it 28,800 times.
    QCOMPARE(reads.size(), 8 + int((24 * 3600 - 765) / 600));
    // A file read again is forgotten: it is due at once, and its next failure waits 3 s.
    schedule.Forget("damaged");
    QVERIFY(schedule.IsDue("damaged", state, 0));
    schedule.Failed("damaged", state, 0);
    QCOMPARE(schedule.WaitMs("damaged"), RetrySchedule::KFirstWaitMs);
}

void TestLibraryRetry::changedFileIsReadAtTheNextTurn()
{
    RetrySchedule schedule;
    RetrySchedule::FileState file{true, 5000, 1, 1, 2, 3};
    // Unknown at the load's failure: only the wait counts until a read looked at it.
    schedule.Failed("damaged", {}, 0);
    QVERIFY(!schedule.IsDue("damaged", {file}, 2999));
    QVERIFY(schedule.IsDue("damaged", {file}, 3000));
    schedule.Failed("damaged", {file}, 3000);
    for (int i = 0; i < 6; ++i)
        schedule.Failed("damaged", {file}, 3000);
    QVERIFY(!schedule.IsDue("damaged", {file}, 4000));
    // Written anew (any of size, times, identity): read at the next turn, whatever the wait.
    const QList<std::function<void(RetrySchedule::FileState&)>> writes = {
        [](RetrySchedule::FileState& f) { ++f.size; }, [](RetrySchedule::FileState& f) { ++f.modifiedNs; },
        [](RetrySchedule::FileState& f) { ++f.changedNs; }, [](RetrySchedule::FileState& f) { ++f.inode; },
        [](RetrySchedule::FileState& f) { ++f.device; }};
    for (int i = 0; i < writes.size(); ++i) {
        RetrySchedule::FileState changed = file;
        writes.at(i)(changed);
        QVERIFY2(schedule.IsDue("damaged", {changed}, 4000), qPrintable(QString::number(i)));
    }
    // Gone, and back.
    const RetrySchedule::FileState gone;
    schedule.Failed("damaged", {gone}, 4000);
    QVERIFY(!schedule.IsDue("damaged", {gone}, 5000));
    QVERIFY(schedule.IsDue("damaged", {file}, 5000));
    // A media of several files: any of them.
    schedule.Failed("series", {file, file}, 0);
    RetrySchedule::FileState second = file;
    second.size = 1;
    QVERIFY(!schedule.IsDue("series", {file, file}, 1000));
    QVERIFY(schedule.IsDue("series", {file, second}, 1000));
}

void TestLibraryRetry::fileStateSeesEveryWrite()
{
    const QString path = m_dir.filePath("state.bin");
    QVERIFY(WriteBytes(path, QByteArray(100, 'a')));
    const RetrySchedule::FilesState before = RetrySchedule::StateOf({path});
    QCOMPARE(RetrySchedule::StateOf({path}), before);
    QVERIFY(before.first().exists);
    QCOMPARE(before.first().size, qint64(100));
    // The same bytes written again: the times change.
    QVERIFY(WriteBytes(path, QByteArray(100, 'a')));
    QVERIFY(RetrySchedule::StateOf({path}) != before);
    // Another file renamed over it.
    const RetrySchedule::FilesState written = RetrySchedule::StateOf({path});
    QVERIFY(WriteBytes(path + ".new", QByteArray(100, 'a')));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + ".new", path));
    QVERIFY(RetrySchedule::StateOf({path}) != written);
    QVERIFY(!RetrySchedule::StateOf({m_dir.filePath("missing")}).first().exists);
}

void TestLibraryRetry::damagedVideoIsLoggedOncePerCause()
{
    const QString folder = QDir(OstrelMorvelSettings::Current()->OriginalsPath()).filePath("20240101_100000");
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("KV_0001.MP4");
    QVERIFY(WriteBytes(path, QByteArray(5000, 'x')));
    Library library(path);
    QSignalSpy loaded(&library.library, &LocalLibrary::LibraryMediaLoaded);
    QVERIFY(library.Start());
    const QString failure = "runs past its parent's end 5000";
    QTRY_VERIFY_WITH_TIMEOUT(m_log->Contains(failure), KTimeoutMs);
    const int written = m_log->Text().count(failure);

    // Some dozens of turns: its wait doubles, and the reads it still gets say nothing new.
    QTest::qWait(VarneskTest::ScaledMs(60 * KTurnMs));
    QCOMPARE(m_log->Text().count(failure), written);
    QVERIFY(loaded.isEmpty());

    // Damaged otherwise: read at the next turn, and the new cause written once.
    QVERIFY(WriteBytes(path, QByteArray(7000, 'y')));
    const QString other = "runs past its parent's end 7000";
    QTRY_VERIFY_WITH_TIMEOUT(m_log->Contains(other), KTimeoutMs);
    const int otherWritten = m_log->Text().count(other);
    QTest::qWait(VarneskTest::ScaledMs(60 * KTurnMs));
    QCOMPARE(m_log->Text().count(other), otherWritten);
    QCOMPARE(m_log->Text().count(failure), written);

    // A whole video put in its place comes back.
    QVERIFY(QFile::remove(path));
    QVERIFY(WriteCameraVideo(path));
    QVERIFY(loaded.wait(KTimeoutMs) || loaded.size() == 1);
    QVERIFY(m_log->Contains("LocalLibrary: media back in reach: " + path));
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

void TestLibraryRetry::damagedVideoIsOpenedOnlyAsItsWaitEnds()
{
    // The damaged video on a folder that records every open of it.
    const QString source = m_dir.filePath("card-source");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(WriteBytes(QDir(source).filePath("KV_0002.MP4"), QByteArray(5000, 'x')));
    VarneskTest::FuseFolder::Options options;
    options.logOperations = true;
    VarneskTest::FuseFolder card(source, m_dir.filePath("card"), options);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    const QString path = QDir(card.MountPoint()).filePath("KV_0002.MP4");
    const auto opens = [&card]() { return card.AllOperations({"open"}).filter("KV_0002.MP4").size(); };
    Library library(path);
    QVERIFY(library.Start());
    QTRY_VERIFY_WITH_TIMEOUT(opens() > 0, KTimeoutMs);
    const int perRead = opens();

    // Turns every KTurnMs, the first wait one turn, doubling: over n turns some log2(n) reads
    // (where every turn read it before).
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(VarneskTest::ScaledMs(100 * KTurnMs));
    const double turns = double(clock.elapsed()) / KTurnMs;
    const int reads = opens() / perRead - 1;
    qInfo().noquote() << QString("%1 reads of the damaged video in %2 turns (%3 opens each)")
                             .arg(reads)
                             .arg(turns, 0, 'f', 0)
                             .arg(perRead);
    QVERIFY(reads >= 1);
    QVERIFY2(reads <= int(std::log2(turns + 1)) + 1, qPrintable(QString::number(reads)));
    library.library.CancelInitialize();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestLibraryRetry test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_library_retry.moc"
