// The story's two writers against every state a power cut could leave (CrashStates.h): the
// saved story in the library's database, renamed and saved through the story model, and the
// story export's movie. Each writes through a recording mount; each state is then read as the
// program would read it at its next start: the database opened by the program's own manager,
// the movie probed and decoded by ffmpeg.
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "DbManager.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "OstrelMorvelSettings.h"
#include "StoryManager.h"
#include "StoryState.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "private/StoryExportChain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;

namespace {

const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904
const char KVideo[] = "KV_0001.MP4";  // 10 s: highlights from 1 s to 4 s and from 5 s to 7 s
const QString KOldName("Alpine ride");
const QString KNewName("Coastal ride");
const QByteArray KMadeBefore("the movie made before");

OstrelMorvelSettings* Settings()
{
    return OstrelMorvelSettings::Current();
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The figures of a run, for the log of the test.
void Report(const char* writer, const CrashStates& states, const QStringList& failures)
{
    const int failed = failures.isEmpty() ? 0 : failures.last().section(' ', 0, 0).toInt();
    qInfo("%s: %d states of %d operations, %d violations", writer, states.Count(), states.OperationCount(), failed);
}

// What is wrong with the saved story of the database in `folder`, opened as the program opens
// it at its start: empty when it opens, is whole and holds one of `allowed`.
QString SavedStoryFault(const QString& folder, const QStringList& allowed, QString* found)
{
    DbManager db(folder);
    if (!db.InitDBManager())
        return QString("the database does not open (problem %1)").arg(int(db.GetOpenProblem()));
    QSqlQuery integrity(QSqlDatabase::database(DbManager::KConnectionName));
    if (!integrity.exec("PRAGMA integrity_check") || !integrity.next())
        return "the integrity check does not run";
    if (integrity.value(0).toString() != "ok")
        return "the integrity check fails: " + integrity.value(0).toString();
    bool stored = false;
    DbManager::StoryDbEntry story;
    if (!db.GetLastStory(stored, story))
        return "the story does not read";
    if (!stored)
        return "no story is saved";
    *found = VarneskTest::StoryState(story);
    return allowed.contains(*found) ? QString() : "a story neither saved nor renamed: " + *found;
}

} // namespace

class TestStoryCrashStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void renamedStoryIsTheOldOrTheNew();
    void exportedMovieIsAbsentOrWhole_data();
    void exportedMovieIsAbsentOrWhole();

private:
    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    CameraHighlight m_first;
    CameraHighlight m_second;
    QTemporaryDir m_tmp;
};

void TestStoryCrashStates::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // What the export leaves in the temporary folder stays out of the way of other tests.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    m_log = std::make_unique<LogCapture>();
    m_first = CameraHighlight::Make(0, 2, 1.0f, 4.0f);
    m_second = CameraHighlight::Make(1, 2, 5.0f, 7.0f);
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(KVideo, KJan2024, {m_first, m_second}, 10);
    // The recording mount needs root and FUSE; without it every case here would skip.
    QTemporaryDir probe;
    QVERIFY(QDir().mkpath(probe.filePath("source")));
    CrashRecorder recorder(probe.filePath("source"), probe.filePath("mount"), probe.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable("the recording mount cannot be made: " + recorder.Problem()));
}

void TestStoryCrashStates::cleanupTestCase()
{
    m_log.reset();
}

void TestStoryCrashStates::renamedStoryIsTheOldOrTheNew()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    QVERIFY(QDir().mkpath(source));
    // The library's database with its media and a saved story of two items, written and
    // closed before the recording starts.
    QVERIFY(m_media.AddToDatabase(source));
    {
        DbManager db(source);
        QVERIFY(db.InitDBManager());
        DbManager::StoryDbEntry story;
        story.id = QUuid::createUuid();
        story.storyName = KOldName;
        story.isOutroOn = false;
        story.highlights << VarneskTest::SavedStoryItem(0, m_media.Path(KVideo), m_first)
                         << VarneskTest::SavedStoryItem(1, m_media.Path(KVideo), m_second, 0.0f);
        QVERIFY(db.SaveStory(story));
    }

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    QString oldState;
    QString newState;
    int done = 0;
    {
        QObject owner;
        DbManager* db = nullptr;
        LocalLibrary* library = nullptr;
        QVERIFY(m_media.OpenLibrary(recorder.MountPoint(), &owner, db, library));
        StoryManager story(library, db, nullptr);
        story.LoadSavedStoryContext();
        QCOMPARE(story.GetStoryName(), KOldName);
        QCOMPARE(story.GetHighlightCount(), 2);
        QCOMPARE(story.GetOfflineItemCount(), 0);
        oldState = VarneskTest::StoryState(story);
        // A commit is on the disk once the database's checkpoint after it has run (DbManager):
        // the manager's one timer starts it.
        const QList<QTimer*> timers = db->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QSignalSpy checkpoint(timers.first(), &QTimer::timeout);

        story.SetStoryName(KNewName);
        story.SaveContext();
        newState = VarneskTest::StoryState(story);
        QVERIFY(checkpoint.wait(VarneskTest::ScaledMs(10000)));
        done = recorder.Mark();
        // The program's end closes the database too: its states count among those after the save.
    }
    recorder.Stop();
    QVERIFY(oldState != newState);

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    int olds = 0;
    int renamedBeforeTheCheckpoint = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        QString found;
        const QString fault = SavedStoryFault(folder, {oldState, newState}, &found);
        if (!fault.isEmpty())
            return fault;
        if (found == newState && !states.After(i, done))
            ++renamedBeforeTheCheckpoint;
        if (found == oldState) {
            ++olds;
            if (states.After(i, done))
                return "the story saved under its old name after the save was on the disk";
        }
        return QString();
    });
    Report("story database", states, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(olds > 0, "no state before the save");
    // The committed rename also survives in the log alone, before the checkpoint.
    QVERIFY2(renamedBeforeTheCheckpoint > 0, "no state holds the new name before the checkpoint");
}

void TestStoryCrashStates::exportedMovieIsAbsentOrWhole_data()
{
    QTest::addColumn<bool>("earlierMovie");
    QTest::newRow("new name") << false;
    QTest::newRow("over an earlier movie") << true;
}

void TestStoryCrashStates::exportedMovieIsAbsentOrWhole()
{
    QFETCH(bool, earlierMovie);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    QVERIFY(QDir().mkpath(source + "/Exports"));
    if (earlierMovie) {
        QFile earlier(source + "/Exports/Ride.MP4");
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write(KMadeBefore) == KMadeBefore.size());
    }
    // The library's database stays out of the recorded folder: only the movie is written there.
    QVERIFY(QDir().mkpath(dir.filePath("data")));
    QVERIFY(m_media.AddToDatabase(dir.filePath("data")));

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    int done = 0;
    {
        QObject owner;
        DbManager* db = nullptr;
        LocalLibrary* library = nullptr;
        QVERIFY(m_media.OpenLibrary(dir.filePath("data"), &owner, db, library));
        StoryManager story(library, db, nullptr);
        story.AddHighlightsToStory({m_media.HighlightByStart(library, KVideo, 0)});
        story.SetOutroOn(false);
        QCOMPARE(story.GetHighlightCount(), 1);
        StoryExportChain chain(&story);
        QSignalSpy finished(&chain, &StoryExportChain::Finished);
        QSignalSpy failed(&chain, &StoryExportChain::Failed);
        QVERIFY(chain.Start(recorder.MountPoint() + "/Exports/Ride.MP4"));
        QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
        done = recorder.Mark();
        QCOMPARE(failed.count(), 0);
        chain.SyncJoin();
    }
    recorder.Stop();

    // The movie as the export left it: whole, the highlight's three seconds.
    const QString movie = source + "/Exports/Ride.MP4";
    const QByteArray whole = Contents(movie);
    const double length = VarneskTest::ProbeMovie(movie).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
    QCOMPARE(VarneskTest::DecodeErrors(movie), QByteArray());

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    // Each distinct content at the destination is probed and decoded once.
    QMap<QByteArray, QString> decoded;
    int before = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const QString path = folder + "/Exports/Ride.MP4";
        if (!QFileInfo::exists(path)) {
            if (earlierMovie)
                return "the earlier movie is gone and no new one in its place";
            ++before;
            return states.After(i, done) ? "no movie after the export finished" : QString();
        }
        const QByteArray content = Contents(path);
        if (earlierMovie && content == KMadeBefore) {
            ++before;
            return states.After(i, done) ? "the earlier movie after the export finished" : QString();
        }
        const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
        if (!decoded.contains(hash)) {
            const QJsonObject probe = VarneskTest::ProbeMovie(path);
            const double seconds = probe.value("format").toObject().value("duration").toString().toDouble();
            const QByteArray errors = VarneskTest::DecodeErrors(path);
            decoded.insert(hash, std::abs(seconds - 3.0) <= 0.15 && errors.isEmpty()
                                     ? QString()
                                     : QString("a movie of %1 s that does not decode whole: %2")
                                           .arg(seconds).arg(QString::fromUtf8(errors.left(200))));
        }
        if (!decoded.value(hash).isEmpty())
            return decoded.value(hash);
        return content == whole ? QString() : QString("%1 bytes that are not the exported movie").arg(content.size());
    });
    Report("story export", states, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(before > 0, "no state before the movie took its name");
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestStoryCrashStates test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_story_crashstates.moc"
