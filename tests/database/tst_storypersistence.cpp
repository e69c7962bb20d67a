/*
 * Saves stories through DbManager into a database in a temporary folder and checks what comes
 * back, also after a failed save, a reopened manager and a killed process. init gives each test
 * function, and each data row, its own folder and opened manager, which cleanup removes. The tests
 * write with SaveStory, read through Load and compare the texts of DbTest::Describe, while Counts
 * looks at the rows by file path. The last test runs db_story_tool as a second process on the same
 * folder, so that program must lie beside the test executable.
 */
#include "DbManager.h"
#include "DbTestSupport.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Varnesk::DbManager;
using Story = DbManager::StoryDbEntry;

// Lets addColumn and QFETCH carry a whole story in a QVariant. The macro has to stand at global
// scope, before the first use of the type there.
Q_DECLARE_METATYPE(DbManager::StoryDbEntry)

namespace {

// Folds the two answers of GetLastStory into one: ok is true only when the query succeeded and a
// story was found. Without ok, a failed load is noticed only through the story's contents.
Story Load(DbManager& db, bool* ok = nullptr)
{
    bool found = false;
    Story story;
    const bool result = db.GetLastStory(found, story);
    if (ok)
        *ok = result && found;
    return story;
}

// Starts the story tool on a database folder and collects what it prints.
class StoryTool
{
public:
    StoryTool(const QString& mode, const QString& folder)
    {
        // The tool's error output goes straight to the test's own, so m_output holds standard
        // output alone and can be compared exactly.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The lambda runs only while events are processed, which the QTRY macros do as they wait.
        // It writes to m_output, which is destroyed before m_process, so the destructor ends the
        // process first.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this]() { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        m_process.start(QCoreApplication::applicationDirPath() + "/db_story_tool", {mode, folder});
    }
    // A failing check returns from the test function early; the tool is then still stopped before
    // cleanup removes its folder.
    ~StoryTool() { Kill(); }

    QString Output() const { return m_output; }
    // The number after the first space of the last line, so "loaded 3" gives 3; -1 before any
    // output, 0 if the rest is no number. A line that has only partly arrived can read too low, 1
    // instead of 12, which merely prolongs a wait for a minimum.
    int LastNumber() const
    {
        const QStringList lines = m_output.split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? -1 : lines.last().section(' ', 1).toInt();
    }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }
    // kill() ends the process without letting it close its database, which is the situation under
    // test. It returns at once, hence the wait before anyone looks at the file. A second call does
    // nothing once the process has ended.
    void Kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(VarneskTest::ScaledMs(5000));
        }
    }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

// Qt Test runs the private slots in declaration order, pairs a _data slot with the test of the
// same name, and runs init and cleanup around each of them. Helpers such as Count must stay
// outside the slots section, or they could be taken for tests.
class TestStoryPersistence : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyDatabaseHasNoStory();
    void storyRoundTrips_data();
    void storyRoundTrips();
    void loadingKeepsTheStory();
    void saveReplacesTheStory();
    void emptyStoryClearsTheSavedOne();
    void failedSaveKeepsThePreviousStory();
    void itemsBelongToTheSavedStory();
    void outOfRangeOverlaysAreLoggedAndKept();
    void killedProcessLosesNothing();

private:
    QString Count(const QString& table) const
    {
        return DbTest::SqliteOutput(m_db->GetDbFilepath(), "select count(*) from " + table);
    }
    // Stories, items and overlays in one text: MakeStory(3, 2) is stored as "1/3/6", three items
    // with two overlays each.
    QString Counts() const
    {
        return Count("story") + "/" + Count("story_highlight") + "/" + Count("story_highlight_overlay");
    }

    QTemporaryDir* m_dir = nullptr;
    // A test may replace the manager to act out a restart; cleanup deletes whichever one is
    // current.
    DbManager* m_db = nullptr;
};

void TestStoryPersistence::init()
{
    m_dir = new QTemporaryDir;
    m_db = new DbManager(m_dir->path());
    QVERIFY(m_db->InitDBManager());
}

// The manager goes before the folder because its database file lies in there.
void TestStoryPersistence::cleanup()
{
    delete m_db;
    m_db = nullptr;
    delete m_dir;
}

// Having no story is not an error: the call returns true and answers through found. Both variables
// start with the opposite or a marked value, so the test sees that found is written and the story
// is left alone.
void TestStoryPersistence::emptyDatabaseHasNoStory()
{
    bool found = true;
    Story story;
    story.storyName = "untouched";
    QVERIFY(m_db->GetLastStory(found, story));
    QVERIFY(!found);
    QCOMPARE(story.storyName, QString("untouched"));
}

void TestStoryPersistence::storyRoundTrips_data()
{
    QTest::addColumn<DbManager::StoryDbEntry>("saved");
    QTest::addColumn<QList<int>>("expectedOrder"); // indexes into the saved items

    // Items saved out of order come back by their order numbers; overlays keep the order
    // they were written in; a highlight that no longer exists in the library is kept as
    // stored (resolving it is the story model's job).
    Story mixed = DbTest::MakeStory(3, 3);
    // Sorted by these numbers, the items come back as index 1 (order 0), index 2 (order 1) and
    // index 0 (order 2), hence {1, 2, 0} below.
    mixed.highlights[0].order = 2;
    mixed.highlights[1].order = 0;
    mixed.highlights[2].order = 1;
    mixed.highlights[2].moviePath = "/gone/V404.MP4";
    mixed.highlights[1].overlays[1].overlayType = 1; // not sorted by type
    QTest::newRow("mixed items") << mixed << QList<int>{1, 2, 0};

    Story single = DbTest::MakeStory(1, 0);
    single.soundtrackPath.clear();
    single.isOutroOn = true;
    single.highlights[0].audioVolume = 0.0f;
    // Quotes and a semicolon would break a statement put together from text, and the accented
    // letters test the encoding both ways.
    single.storyName = "Ünïcode 'quoted' \"name\"; DROP TABLE story";
    QTest::newRow("one muted item, no soundtrack") << single << QList<int>{0};
}

void TestStoryPersistence::storyRoundTrips()
{
    QFETCH(DbManager::StoryDbEntry, saved);
    QFETCH(QList<int>, expectedOrder);
    // Capturing starts before the save, so a warning from saving, reopening or loading fails the
    // test.
    DbTest::LogCapture log;
    QVERIFY(m_db->SaveStory(saved));
    delete m_db;

    // A new manager on the same file, as at the next start.
    m_db = new DbManager(m_dir->path());
    QVERIFY(m_db->InitDBManager());
    bool ok = false;
    const Story loaded = Load(*m_db, &ok);
    QVERIFY(ok);

    Story expected = saved;
    expected.highlights.clear();
    for (int index : expectedOrder)
        expected.highlights.append(saved.highlights.at(index));
    QCOMPARE(DbTest::Describe(loaded), DbTest::Describe(expected));
    QVERIFY2(log.Messages("(WARN)").isEmpty(), qPrintable(log.Messages().join('\n')));
}

// Loading twice shows that reading neither uses up the story nor adds rows.
void TestStoryPersistence::loadingKeepsTheStory()
{
    const Story saved = DbTest::MakeStory(2, 1);
    QVERIFY(m_db->SaveStory(saved));
    bool ok = false;
    QCOMPARE(DbTest::Describe(Load(*m_db, &ok)), DbTest::Describe(saved));
    QVERIFY(ok);
    QCOMPARE(DbTest::Describe(Load(*m_db, &ok)), DbTest::Describe(saved));
    QVERIFY(ok);
    QCOMPARE(Counts(), QString("1/2/2"));
}

// The second story is smaller on purpose: any row left from the first would raise the counts above
// 1/1/1.
void TestStoryPersistence::saveReplacesTheStory()
{
    QVERIFY(m_db->SaveStory(DbTest::MakeStory(3, 2)));
    const Story second = DbTest::MakeStory(1, 1);
    QVERIFY(m_db->SaveStory(second));
    QCOMPARE(Counts(), QString("1/1/1"));
    QCOMPARE(DbTest::Describe(Load(*m_db)), DbTest::Describe(second));
}

// Saving a story without items leaves not even a story row, the same end state as CleanupStory.
void TestStoryPersistence::emptyStoryClearsTheSavedOne()
{
    QVERIFY(m_db->SaveStory(DbTest::MakeStory(3, 2)));
    Story empty = DbTest::MakeStory(0, 0);
    QVERIFY(m_db->SaveStory(empty));
    QCOMPARE(Counts(), QString("0/0/0"));
    bool ok = true;
    Load(*m_db, &ok);
    QVERIFY(!ok);

    QVERIFY(m_db->SaveStory(DbTest::MakeStory(1, 1)));
    QVERIFY(m_db->CleanupStory());
    QCOMPARE(Counts(), QString("0/0/0"));
}

void TestStoryPersistence::failedSaveKeepsThePreviousStory()
{
    const Story kept = DbTest::MakeStory(3, 2);
    QVERIFY(m_db->SaveStory(kept));

    // The third item repeats the first one's id: its insert fails after the tables were
    // emptied and two items were written.
    Story broken = DbTest::MakeStory(3, 1);
    broken.highlights[2].id = broken.highlights[0].id;
    DbTest::LogCapture log;
    QVERIFY(!m_db->SaveStory(broken));
    const QStringList errors = log.Messages("[ERROR]");
    QCOMPARE(errors.size(), 1);
    // The space after the table name tells this insert from one into story_highlight_overlay.
    QVERIFY(errors.first().startsWith("Failed to exec query. Query: INSERT INTO story_highlight "));

    QCOMPARE(DbTest::Describe(Load(*m_db)), DbTest::Describe(kept));
    // The broken story has one overlay per item, so a mixture of both stories would not give six
    // overlays.
    QCOMPARE(Counts(), QString("1/3/6"));
}

// Saving puts the story's own id on its items, whatever storyId they carry. Overlays are attached
// by their stored item id instead, so the first item comes back with both and the second with
// none.
void TestStoryPersistence::itemsBelongToTheSavedStory()
{
    Story story = DbTest::MakeStory(2, 1);
    const QUuid stray = QUuid::createUuid();
    story.highlights[0].storyId = stray;
    story.highlights[1].storyId = QUuid();
    // An overlay keeps the item id it was given, even one of another item.
    story.highlights[1].overlays[0].storyHighlightId = story.highlights[0].id;
    QVERIFY(m_db->SaveStory(story));

    const QString file = m_db->GetDbFilepath();
    QCOMPARE(DbTest::SqliteOutput(file, "select distinct story_id from story_highlight"),
             story.id.toString(QUuid::WithBraces));
    QCOMPARE(DbTest::SqliteOutput(file, "select count(*) from story_highlight_overlay where story_highlight_id = '"
                                            + story.highlights[0].id.toString() + "'"),
             QString("2"));
    const Story loaded = Load(*m_db);
    QCOMPARE(loaded.highlights.size(), 2);
    QCOMPARE(loaded.highlights[0].storyId, story.id);
    QCOMPARE(loaded.highlights[0].overlays.size(), 2);
    QVERIFY(loaded.highlights[1].overlays.isEmpty());
}

void TestStoryPersistence::outOfRangeOverlaysAreLoggedAndKept()
{
    Story story = DbTest::MakeStory(1, 2);
    story.highlights[0].overlays[0].overlayType = 0;
    story.highlights[0].overlays[0].overlayOrigin = -1;
    story.highlights[0].overlays[1].overlayType = 9;
    story.highlights[0].overlays[1].overlayOrigin = 4;
    QVERIFY(m_db->SaveStory(story));

    // Capturing starts after the save, so only warnings from loading are counted.
    DbTest::LogCapture log;
    const Story loaded = Load(*m_db);
    QCOMPARE(DbTest::Describe(loaded), DbTest::Describe(story));
    QStringList conditions;
    const QStringList warnings = log.Messages("(WARN)");
    for (const QString& warning : warnings)
        conditions << warning.section('\'', 1, 1);
    QCOMPARE(conditions, QStringList({"overlayType > KVSkinLib::OTNone", "overlayOrigin >= KVSkinLib::TopLeft",
                                      "overlayType < KVSkinLib::OTCount", "overlayOrigin <= KVSkinLib::BottomLeft"}));
}

void TestStoryPersistence::killedProcessLosesNothing()
{
    const Story saved = DbTest::MakeStory(3, 2);
    QVERIFY(m_db->SaveStory(saved));

    // Killed after it restored the story and before it could save it again.
    {
        StoryTool tool("hold", m_dir->path());
        QTRY_COMPARE_WITH_TIMEOUT(tool.Output(), QString("loaded 3\n"), VarneskTest::ScaledMs(10000));
        QVERIFY(tool.IsRunning());
        tool.Kill();
    }
    QCOMPARE(DbTest::Describe(Load(*m_db)), DbTest::Describe(saved));

    // Killed at some moment of a stream of saves: one whole story is always left.
    {
        StoryTool tool("save-loop", m_dir->path());
        // Waiting for the tenth number makes sure the stream is well under way; where in a save
        // the kill falls is left to chance.
        QTRY_VERIFY_WITH_TIMEOUT(tool.LastNumber() >= 10, VarneskTest::ScaledMs(20000));
        tool.Kill();
    }
    delete m_db;
    m_db = new DbManager(m_dir->path());
    QVERIFY(m_db->InitDBManager());
    bool ok = false;
    const Story left = Load(*m_db, &ok);
    QVERIFY(ok);
    // The name shows that the story is one of the tool's, not the one saved at the start.
    QVERIFY(left.storyName.startsWith("pass "));
    QCOMPARE(left.highlights.size(), 40);
    for (const DbManager::StoryHighlightDbEntry& item : left.highlights)
        QCOMPARE(item.overlays.size(), 3);
    // 40 items with 3 overlays make 120. Counting rows also finds leftovers that no loaded item
    // refers to.
    QCOMPARE(Counts(), QString("1/40/120"));
    QCOMPARE(DbTest::SqliteOutput(m_db->GetDbFilepath(), "PRAGMA integrity_check"), QString("ok"));
}

// Creates a QCoreApplication without a GUI, which QProcess events and applicationDirPath need.
QTEST_GUILESS_MAIN(TestStoryPersistence)
#include "tst_storypersistence.moc"
