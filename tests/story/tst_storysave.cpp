// The story's saved copy through the real database file, checked with the sqlite3 tool: what
// a save writes, what a restore rebuilds and drops, and when nothing may be written at all.
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "FuseFolder.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "StoryManager.h"
#include "StoryTestSupport.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDate>
#include <QDir>
#include <QTimer>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/stat.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::HighlightId;
using VarneskTest::Sql;
using VarneskTest::StorySignalLog;
using Varnesk::StoryHighlightInfo;

namespace {

// Generates two short camera videos with two highlights apiece, then runs one StoryManager after
// another over the same database and library. A typical test has SaveStory write a story, bends
// its rows through Exec, restores them into a new model, and compares signals, getters and rows.
// The database keeps its rows from test to test, so a test that needs a saved story writes its own
// first, while the captured log is emptied before each test. Dump takes in the row ids, and a save
// gives new ones, so two equal dumps show that no save took place, not merely that the values
// agree.
const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904

} // namespace

// Qt Test runs the slots in the order they are declared, and that order counts: saveAndRestore
// expects a database without a story, and leaves the theme.mp3 that soundtrackMustBeAReadableFile
// picks later. Put a new test after saveAndRestore and let it begin with SaveStory if it needs a
// known state.
class TestStorySave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void saveAndRestore();
    void restoreJudgesTheStoredValues();
    void runWithoutChangesWritesNothing();
    void rowBehindItsFileFollowsItAtRestore();
    void unreachableItemsStayOffline();
    void offlineItemComesBackWhenItsVideoIsRead();
    void offlineItemsComeBackWhenTheFolderReturns();
    void unreadableVideoOnReloadKeepsItsItems();
    void changesAreSavedWithinASecond();
    void emptiedStoryLeavesNoRows();
    void secondRestoreChangesNothing();
    void restoreKeepsItemsAddedBeforeIt();
    void failedSaveKeepsTheEarlierStory();
    void soundtrackMustBeAReadableFile_data();
    void soundtrackMustBeAReadableFile();
    void soundtrackComesBackWithItsFolder();
    void hugeStoryIsBounded();

private:
    LibraryHighlight H(const QString& name, int i) const;
    QString Db() const { return m_db->GetDbFilepath(); }
    QString Dump() const;
    void Exec(const QString& statements);
    // A saved story of the given items (unmuted, no overlays), written by a model.
    void SaveStory(const QList<LibraryHighlight>& highlights, const QString& name);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelSettings::Current(); }

    // Created before the library and dropped after it, so that messages from the library's opening
    // and its removal are still captured.
    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    // Filled in by OpenLibrary, which gets this object as owner; the class does not delete it
    // itself.
    DbManager* m_db = nullptr;
    // Deleted by hand in cleanupTestCase, ahead of the log and of VideoFilesManager::Release in
    // main.
    LocalLibrary* m_library = nullptr;
};

// Index i counts the highlights of one video by their start, from 0. With the media written in
// initTestCase, H("KV_0002.MP4", 1) is the highlight from 3.0 to 4.0 seconds. It looks in
// m_library, which has read the files already, so it still answers while a test has moved the
// videos' folder away.
LibraryHighlight TestStorySave::H(const QString& name, int i) const
{
    return m_media.HighlightByStart(m_library, name, i);
}

// Prints schema and rows of the three story tables as SQL text, read by a separate process, so it
// shows what has really reached the database and not what a model holds. If the tool fails, the
// fixed text returned matches no real dump.
QString TestStorySave::Dump() const
{
    QByteArray output;
    if (VarneskTest::RunProcess("sqlite3", {Db(), ".dump story story_highlight story_highlight_overlay"}, &output)
        != 0)
        return "sqlite3 failed";
    return QString::fromUtf8(output);
}

// Changes the database behind the back of any model, as another program would. With -bail the tool
// stops at the first failing statement and exits with an error. QCOMPARE then marks the test
// failed but returns from this helper only; the calling test goes on.
void TestStorySave::Exec(const QString& statements)
{
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess("sqlite3", {"-bail", Db(), statements}, &output), 0);
}

// Leaves exactly the given story in the database, whatever the test before it left there. The
// model lives only for this call, so a test's own model afterwards starts from the rows alone.
void TestStorySave::SaveStory(const QList<LibraryHighlight>& highlights, const QString& name)
{
    StoryManager story(m_library, m_db, nullptr);
    // The restore has to come first: what a model holds before it does not replace the saved
    // story, as changesAreSavedWithinASecond checks.
    story.LoadSavedStoryContext();
    // Drops what the restore has just brought in from the test before, including items past the
    // restore bound, which would otherwise be kept behind the new ones.
    story.StartOver();
    story.AddHighlightsToStory(highlights);
    story.SetStoryName(name);
    story.SaveContext();
}

void TestStorySave::initTestCase()
{
    // Has to exist before init runs, which clears it ahead of the first test.
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    // The times are the reference for later checks: 1.0 to 5.5 and 6.0 to 7.0 here, 0.5 to 2.5 and
    // 3.0 to 4.0 in the second video. Changing one means changing the rows expected in
    // rowBehindItsFileFollowsItAtRestore and the story length in unreachableItemsStayOffline.
    m_media.Write("KV_0001.MP4", KJan2024,
                  {CameraHighlight::Make(0, 2, 1.0f, 5.5f), CameraHighlight::Make(1, 2, 6.0f, 7.0f)});
    m_media.Write("KV_0002.MP4", KJan2024 + 600,
                  {CameraHighlight::Make(0, 2, 0.5f, 2.5f), CameraHighlight::Make(1, 4, 3.0f, 4.0f)});
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));

    QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), this, m_db, m_library));
    // The tests take highlights by index 0 and 1 without checking them, so a video read with fewer
    // is caught here, once, and not as a puzzling failure further on.
    QCOMPARE(m_media.Highlights(m_library, "KV_0001.MP4").size(), 2);
    QCOMPARE(m_media.Highlights(m_library, "KV_0002.MP4").size(), 2);
}

// The library goes while the log still captures, and before main releases VideoFilesManager; the
// destructor of the test object would come too late for that.
void TestStorySave::cleanupTestCase()
{
    delete m_library;
    m_library = nullptr;
    m_log.reset();
}

// Runs before each test and each data row. Without it a message of an earlier test could satisfy a
// Contains, and the checks that count a message would count too many.
void TestStorySave::init()
{
    m_log->Clear();
}

// Follows one story through the whole round: edits, the rows they become, the model rebuilt from
// those rows, and a second save. It needs a database that has never held a story.
void TestStorySave::saveAndRestore()
{
    const QString theme = QDir(Settings()->AppDataPath()).filePath("theme.mp3");
    {
        // Three bytes are enough: the soundtrack is checked for being a readable regular file, not
        // for being music.
        QFile file(theme);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    {
        // In a block of its own, so that the model is gone before the rows are read and the
        // restore below has nothing but the database to work from.
        StoryManager story(m_library, m_db, nullptr);
        QVERIFY(!story.IsSavedStoryLoaded());
        story.LoadSavedStoryContext();
        QVERIFY(story.IsSavedStoryLoaded());
        QVERIFY(m_log->Contains("StoryManager::LoadSavedStoryContext: no story to load at startup."));
        // Neither in the order of the files nor of the times, so a restore that sorted by video or
        // by start would be seen.
        story.AddHighlightsToStory({H("KV_0002.MP4", 1), H("KV_0001.MP4", 0), H("KV_0001.MP4", 1)});
        story.SetStoryName("Mountain day");
        story.SetMusicFilePath(theme);
        story.MuteHighlight(1, true);
        story.SetHighlightOverlay(1, KVSkinLib::OTSpeed, {}, KVSkinLib::BottomLeft);
        story.SetHighlightOverlay(1, KVSkinLib::OTGroup, {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude},
                                  KVSkinLib::TopLeft);
        story.SaveContext();
    }

    // The outro was not touched above, so the 1 is its default, on.
    QCOMPARE(Sql(Db(), "select name || '|' || soundtrack_path || '|' || is_outro_on from story"),
             QString("Mountain day|%1|1").arg(theme));
    // Muting is stored as a volume: 0.0 for the muted item 1, and 1.0 for the two others.
    QCOMPARE(Sql(Db(), "select group_concat(order_num || ':' || audio_volume || ':' || movie_path, ' ') from "
                       "(select * from story_highlight order by order_num)"),
             QString("0:1.0:%1 1:0.0:%2 2:1.0:%2").arg(m_media.Path("KV_0002.MP4"), m_media.Path("KV_0001.MP4")));
    // Overlays are stored as numbers, type@origin=members. Here 1@3= is speed at the bottom left,
    // with no members, and 7@0=1;3 is a group at the top left that holds speed (1) and altitude
    // (3). A change of these enum values would change the meaning of stories already saved.
    QCOMPARE(Sql(Db(), "select group_concat(o.overlay_type || '@' || o.overlay_origin || '=' || o.overlay_data, ' ') "
                       "from story_highlight_overlay o join story_highlight h on h.id = o.story_highlight_id "
                       "where h.order_num = 1"),
             QString("1@3= 7@0=1;3"));
    // The join drops an item whose story_id names no story, so 3 shows that all the items hang on
    // the saved story.
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight h join story s on s.id = h.story_id"), QString("3"));
    QCOMPARE(Sql(Db(), "select highlight_id from story_highlight where order_num = 0"),
             HighlightId(H("KV_0002.MP4", 1)).toString(QUuid::WithBraces));
    // Six ids, from one story, three items and two overlays, kept to be compared with those of the
    // second save.
    const QString ids = Sql(Db(), "select group_concat(id) from (select id from story union all select id from "
                                  "story_highlight union all select id from story_highlight_overlay)");

    StoryManager story(m_library, m_db, nullptr);
    // Connected before the restore, so that the signals of the restore itself are recorded, with
    // their order.
    StorySignalLog log(&story);
    story.LoadSavedStoryContext();
    // The soundtrack follows once its file has been checked.
    QCOMPARE(log.Take(), QStringList({"name:Mountain day", "added:3"}));
    // The check of the file ends after LoadSavedStoryContext has returned, so the path is waited
    // for; the two signals taken above prove that name and items do not wait for it.
    QTRY_COMPARE(story.GetMusicFilePath(), theme);
    QCOMPARE(log.Take(), QStringList({"soundtrack:" + theme}));
    QVERIFY(m_log->Contains("StoryManager::LoadSavedStoryContext: loading saved story, Hls count: 3."));
    QCOMPARE(story.GetStoryName(), QString("Mountain day"));
    QCOMPARE(story.GetMusicFilePath(), theme);
    QVERIFY(story.IsOutroOn());
    QCOMPARE(HighlightId(story.GetHighlightAt(0).highlight), HighlightId(H("KV_0002.MP4", 1)));
    QCOMPARE(HighlightId(story.GetHighlightAt(1).highlight), HighlightId(H("KV_0001.MP4", 0)));
    QCOMPARE(HighlightId(story.GetHighlightAt(2).highlight), HighlightId(H("KV_0001.MP4", 1)));
    QCOMPARE(story.GetHighlightAt(0).muted, false);
    QCOMPARE(story.GetHighlightAt(1).muted, true);
    const QVector<KVSkinLib::PositionedOverlay> overlays = story.GetHighlightAt(1).overlays;
    QCOMPARE(overlays.size(), 2);
    QCOMPARE(overlays.at(0).Overlay, KVSkinLib::OTSpeed);
    QCOMPARE(overlays.at(0).Origin, KVSkinLib::BottomLeft);
    QVERIFY(overlays.at(0).GroupOverlays.isEmpty());
    QCOMPARE(overlays.at(1).Overlay, KVSkinLib::OTGroup);
    QCOMPARE(overlays.at(1).Origin, KVSkinLib::TopLeft);
    QCOMPARE(overlays.at(1).GroupOverlays,
             QVector<KVSkinLib::OverlayType>({KVSkinLib::OTSpeed, KVSkinLib::OTAltitude}));
    // The lookup of highlights already in the story must be rebuilt by a restore too, not just the
    // list.
    QVERIFY(story.IsHighlightAddedToStory(H("KV_0001.MP4", 1)));

    // Every save writes new ids.
    story.MuteHighlight(0, true);
    // The mute just made is what lets this save write at all; an unchanged story would leave the
    // rows and their ids as they are.
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select audio_volume from story_highlight where order_num = 0"), QString("0.0"));
    const QString newIds = Sql(Db(), "select group_concat(id) from (select id from story union all select id from "
                                     "story_highlight union all select id from story_highlight_overlay)");
    QCOMPARE(newIds.split(',').size(), 6);
    // Looks for each new id anywhere in the joined text of the old ones, so an id reused in
    // another of the three tables is found as well.
    for (const QString& id : newIds.split(','))
        QVERIFY2(!ids.contains(id), qPrintable(id));
}

// A bad overlay row costs that overlay alone, never its item: the three items are restored, and
// the rows that make no sense are dropped with a message in the log.
void TestStorySave::restoreJudgesTheStoredValues()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0001.MP4", 1), H("KV_0002.MP4", 0)}, "Stored by hand");
    // Overlay rows as another program might have left them, on the first item.
    const QString first = Sql(Db(), "select id from story_highlight where order_num = 0");
    const QString second = Sql(Db(), "select id from story_highlight where order_num = 1");
    QString rows = "update story_highlight set audio_volume = 0.5 where order_num = 0;"
                   "update story_highlight set audio_volume = 0.0 where order_num = 1;";
    // Each entry is type, origin and members. Types 0 and 9 and origin 7 are unknown, so the first
    // three go. The groups 'x' and '6;x' lose all their members and go too. Left are 2 at origin
    // 2, the group '1;x;3' cut down to 1 and 3, and 8 at origin 1: three overlays, in the order of
    // their rows.
    const QStringList overlays = {"0,0,''",        "9,1,''",       "1,7,''",        "7,0,'x'",
                                  "7,3,'6;x'",     "2,2,''",       "7,0,'1;x;3'",   "8,1,''"};
    for (int i = 0; i < overlays.size(); ++i)
        rows += QString("insert into story_highlight_overlay values ('o%1', '%2', %3);").arg(i).arg(first,
                                                                                              overlays.at(i));
    // A good overlay on the second item, to show that the bad rows of the first do not spill over
    // to its neighbour.
    rows += QString("insert into story_highlight_overlay values ('o9', '%1', 3, 1, '');").arg(second);
    Exec(rows);

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), 3);
    // Only exactly 0.0 is a muted item.
    QCOMPARE(story.GetHighlightAt(0).muted, false);
    QCOMPARE(story.GetHighlightAt(1).muted, true);
    const QVector<KVSkinLib::PositionedOverlay> kept = story.GetHighlightAt(0).overlays;
    // Rows o5, o6 and o7 of the eight.
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept.at(0).Overlay, KVSkinLib::OTGForce);
    QCOMPARE(kept.at(0).Origin, KVSkinLib::BottomRight);
    QCOMPARE(kept.at(1).Overlay, KVSkinLib::OTGroup);
    QCOMPARE(kept.at(1).GroupOverlays, QVector<KVSkinLib::OverlayType>({KVSkinLib::OTSpeed, KVSkinLib::OTAltitude}));
    QCOMPARE(kept.at(2).Overlay, KVSkinLib::OTGroupBackground);
    QCOMPARE(story.GetHighlightAt(1).overlays.size(), 1);

    const QString log = m_log->Text();
    QVERIFY(log.contains("StoryManager::LoadSavedStoryContext: unknown overlay type: 0"));
    QVERIFY(log.contains("StoryManager::LoadSavedStoryContext: unknown overlay type: 9"));
    QVERIFY(log.contains("StoryManager::LoadSavedStoryContext: unknown overlay origin: 7"));
    // Once for each of the groups 'x', '6;x' and '1;x;3'. The next check counts '6' as refused as
    // well, and the last one finds two groups, 'x' and '6;x', left with no member.
    QCOMPARE(log.count("StoryManager::LoadSavedStoryContext: unknown group member: 'x'"), 3);
    QVERIFY(log.contains("StoryManager::LoadSavedStoryContext: unknown group member: '6'"));
    QCOMPARE(log.count("StoryManager::LoadSavedStoryContext: group overlay without members"), 2);
}

// Covers a run in which the user only looks: a restore, setters called with the values already
// there, and a save must leave even the row ids alone.
void TestStorySave::runWithoutChangesWritesNothing()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Unchanged");
    const QString before = Dump();
    // Makes sure the dump really holds the story. Two failed dumps would be equal as well, and the
    // comparison at the end would prove nothing.
    QVERIFY(before.contains("Unchanged"));

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), 2);
    // Setting what is already set changes nothing either.
    story.SetStoryName("Unchanged");
    story.MuteHighlight(0, false);
    // The item has no such overlay, so there is nothing to remove and the story must not count as
    // changed.
    story.RemoveHighlightOverlay(0, KVSkinLib::OTSpeed);
    story.SaveContext();
    QCOMPARE(Dump(), before);
}

void TestStorySave::rowBehindItsFileFollowsItAtRestore()
{
    // A trim reaches the camera file before the story's next save: a run killed in between
    // leaves the row with the old end (and here the old start of another item) while the
    // file holds the trim.
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 0), H("KV_0002.MP4", 1)}, "Trimmed");
    // The file says 5.5 for the end of item 0 and 3.0 for the start of item 2. Item 1 keeps
    // matching values, so the log must speak of 2 items, not 3.
    Exec("update story_highlight set highlight_end = 4.25 where order_num = 0;"
         "update story_highlight set highlight_start = 0.75 where order_num = 2;");
    const QString rows = "select group_concat(highlight_start || '-' || highlight_end, ' ') from "
                         "(select * from story_highlight order by order_num)";
    QCOMPARE(Sql(Db(), rows), QString("1.0-4.25 0.5-2.5 0.75-4.0"));

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    // The restored model already takes the file's values; the rows follow later, with the save the
    // model starts by itself.
    QCOMPARE(story.GetHighlightAt(0).End(), 5.5f);
    QCOMPARE(story.GetHighlightAt(2).Start(), 3.0f);
    // Without another edit, the saved rows take the file's values.
    QTRY_COMPARE_WITH_TIMEOUT(Sql(Db(), rows), QString("1.0-5.5 0.5-2.5 3.0-4.0"), VarneskTest::ScaledMs(5000));
    QVERIFY(m_log->Contains("2 saved item(s) differ from their camera file's record"));
    QCOMPARE(Sql(Db(), "select name from story"), QString("Trimmed"));
}

// Two ways for an item to be out of reach: its video cannot be found, or the video is there
// without the highlight. Either way the item keeps its place and its stored values, through saves
// too, until the user deletes it.
void TestStorySave::unreachableItemsStayOffline()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Away");
    // An item whose video is not reachable this run (its disk not mounted), muted and with an
    // overlay, and one whose record is gone from its video.
    Exec("update story_highlight set movie_path = '/media/away/KV_0009.MP4', audio_volume = 0.0 "
         "where order_num = 0;"
         "insert into story_highlight_overlay select 'ov', id, 7, 3, '1;3' from story_highlight where order_num = 0;"
         "insert into story_highlight select 'extra', story_id, 2, movie_path, "
         "'{00000000-0000-0000-0000-0000000000aa}', 1.5, 2.5, 1.0 from story_highlight where order_num = 1;");
    const QString before = Dump();
    // Lists the values without the row ids. Dump would not do for the comparison after the rename,
    // since that save gives its rows new ids.
    const QString rows = "select order_num, movie_path, highlight_id, highlight_start, highlight_end, audio_volume, "
                         "(select group_concat(overlay_type || '@' || overlay_origin || ':' || overlay_data) from "
                         "story_highlight_overlay o where o.story_highlight_id = h.id) from story_highlight h "
                         "order by order_num";
    const QString savedRows = Sql(Db(), rows);

    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    story.LoadSavedStoryContext();
    // The offline items are announced with the others, so the views have a row for each of the
    // three.
    QCOMPARE(log.Take(), QStringList({"name:Away", "added:3"}));
    QCOMPARE(story.GetHighlightCount(), 3);
    QCOMPARE(story.GetOfflineItemCount(), 2);
    const StoryHighlightInfo away = story.GetHighlightAt(0);
    QVERIFY(away.offline);
    QVERIFY(!away.highlight.IsValid());
    // With no valid highlight to ask, path and id have to come from the stored row.
    QCOMPARE(away.MoviePath(), QString("/media/away/KV_0009.MP4"));
    QCOMPARE(away.HighlightId(), HighlightId(H("KV_0001.MP4", 0)));
    QVERIFY(away.muted);
    QCOMPARE(away.overlays.size(), 1);
    QVERIFY(!story.GetHighlightAt(1).offline);
    QCOMPARE(HighlightId(story.GetHighlightAt(1).highlight), HighlightId(H("KV_0002.MP4", 1)));
    QVERIFY(story.GetHighlightAt(2).offline);
    QCOMPARE(story.GetHighlightAt(2).HighlightId(), QUuid("{00000000-0000-0000-0000-0000000000aa}"));
    // Offline items are not played: the length is the reachable item's.
    QCOMPARE(story.GetActiveStoryLength(), 1.0f);
    story.SaveContext();
    QCOMPARE(Dump(), before);

    // A change of the story writes the offline items back as they were read.
    story.SetStoryName("Renamed");
    story.MuteHighlight(1, true);
    story.SaveContext();
    QStringList expectedRows = savedRows.split('\n');
    // Only the volume of item 1 can match: its start and end are 3.0 and 4.0, and the volume has a
    // bar on both sides because the overlay column follows it. The two offline rows are expected
    // unchanged.
    expectedRows[1].replace("|1.0|", "|0.0|");
    QCOMPARE(Sql(Db(), rows), expectedRows.join('\n'));
    QCOMPARE(Sql(Db(), "select name from story"), QString("Renamed"));

    // The user removes offline items as any other.
    story.DeleteItemsFromStory({2, 0});
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString("1"));
    QCOMPARE(story.GetOfflineItemCount(), 0);
}

// Plays the library's part by calling the model's slot with made-up reads, which lets the test
// choose what a read of the video contains.
void TestStorySave::offlineItemComesBackWhenItsVideoIsRead()
{
    // The saved item names a highlight its video does not hold this run.
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 0)}, "Comes back");
    // An id that neither generated video holds, so the restore finds the file but not the
    // highlight.
    const QUuid lateId("{00000000-0000-0000-0000-0000000000bb}");
    Exec(QString("update story_highlight set highlight_id = '%1' where order_num = 0;"
                 "insert into story_highlight_overlay select 'ov', id, 1, 2, '' from story_highlight "
                 "where order_num = 0;")
             .arg(lateId.toString()));
    const QString before = Dump();

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QVERIFY(story.GetHighlightAt(0).offline);

    // A read of the video without that highlight (another recording of the same name) keeps
    // the item offline; a read with it brings it back, with its overlay.
    const LibraryHighlight known = H("KV_0001.MP4", 0);
    // A copy of a real highlight that differs in its id alone. toRfc4122 gives the id as 16 raw
    // bytes, the form in which the tag carries it.
    KVTag tag = known.GetTag();
    const QByteArray rfc = lateId.toRfc4122();
    std::memcpy(tag.uuid, rfc.constData(), UUID_SIZE);
    const LibraryHighlight late(known.GetMediaFile(), tag, QImage());
    StorySignalLog log(&story);
    story.OnHighlightsLoadedToLibrary(known.GetMediaFile(), {known});
    // The item comes back in a later turn of the event loop, not within the call. Without waiting
    // for the work to end, the check for an offline item would pass even if the model were about
    // to revive it.
    QTRY_VERIFY_WITH_TIMEOUT(!story.IsRevivingOfflineItems(), VarneskTest::ScaledMs(5000));
    QVERIFY(story.GetHighlightAt(0).offline);
    QVERIFY(log.Take().isEmpty());
    story.OnHighlightsLoadedToLibrary(known.GetMediaFile(), {known, late});
    // It comes back at the next turn of the event loop.
    QVERIFY(story.GetHighlightAt(0).offline);
    QTRY_VERIFY_WITH_TIMEOUT(!story.GetHighlightAt(0).offline, VarneskTest::ScaledMs(5000));
    QCOMPARE(log.Take(), QStringList({"revived:0"}));
    QCOMPARE(story.GetHighlightAt(0).highlight.GetFilepath(), known.GetFilepath());
    QCOMPARE(story.GetHighlightAt(0).overlays.size(), 1);
    QCOMPARE(story.GetOfflineItemCount(), 0);
    // The same values as saved: nothing to write. Reads of the other video with unchanged
    // values change nothing either.
    story.OnHighlightsLoadedToLibrary(H("KV_0002.MP4", 0).GetMediaFile(), m_media.Highlights(m_library, "KV_0002.MP4"));
    // The views are told that item 1 was read again although its values are the same. The signal
    // alone does not make the story changed, as the save and the dump that follow show.
    QCOMPARE(log.Take(), QStringList({"changed:1"}));
    story.SaveContext();
    QCOMPARE(Dump(), before);

    // A read with a new end is a change.
    KVTag longer = H("KV_0002.MP4", 0).GetTag();
    longer.end += 0.5f;
    story.OnHighlightsLoadedToLibrary(H("KV_0002.MP4", 0).GetMediaFile(),
                                      {LibraryHighlight(H("KV_0002.MP4", 0).GetMediaFile(), longer, QImage())});
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select printf('%.2f', highlight_end) from story_highlight where order_num = 1"),
             QString::number(double(longer.end), 'f', 2));
}

// The same return as in offlineItemComesBackWhenItsVideoIsRead, but with a real library that finds
// the folder again by its own retries.
void TestStorySave::offlineItemsComeBackWhenTheFolderReturns()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Folder away");
    Exec("insert into story_highlight_overlay select 'ov', id, 2, 1, '' from story_highlight where order_num = 1;");
    // A library loaded while its disk is not mounted: the videos' folder is gone.
    const QString folder = m_media.Folder();
    const QString away = folder + ".away";
    QVERIFY(QDir().rename(folder, away));
    // Puts the folder back if a check fails half-way; the later tests need the videos at their old
    // path. It is dismissed once the test has done the rename itself.
    auto putBack = qScopeGuard([&] { QDir().rename(away, folder); });
    // A library of the test's own, since m_library has read the videos already. The short retry
    // interval keeps the wait for the folder's return short.
    LocalLibrary library(m_db, nullptr);
    library.SetRetryInterval(50);
    QSignalSpy initialized(&library, &LocalLibrary::LibraryHighlightsInitialized);
    QVERIFY(library.StartInitialize());
    // The library reports that it is initialized even though it found no video; the story is
    // restored against that empty library.
    QVERIFY(initialized.wait(VarneskTest::ScaledMs(30000)));
    StoryManager story(&library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), 2);
    QCOMPARE(story.GetOfflineItemCount(), 2);
    // Forces a save while both items are offline; the two rows must survive it.
    story.SetStoryName("Renamed while away");
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString("2"));

    // Mounted again: without a restart every item comes back, with its overlay.
    StorySignalLog log(&story);
    QVERIFY(QDir().rename(away, folder));
    putBack.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(story.GetOfflineItemCount(), 0, VarneskTest::ScaledMs(20000));
    QCOMPARE(HighlightId(story.GetHighlightAt(0).highlight), HighlightId(H("KV_0001.MP4", 0)));
    QCOMPARE(HighlightId(story.GetHighlightAt(1).highlight), HighlightId(H("KV_0002.MP4", 1)));
    QCOMPARE(story.GetHighlightAt(1).overlays.size(), 1);
    // The two videos are read one by one, so their items may come back in one signal or in two.
    // Both are accepted.
    QVERIFY(log.Signals().contains("revived:0") || log.Signals().contains("revived:0,1"));
    QVERIFY(log.Signals().contains("revived:1") || log.Signals().contains("revived:0,1"));
    QCOMPARE(library.GetLibraryMediaList().size(), 2);
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select name from story"), QString("Renamed while away"));
}

// A video that fails to be read must not be taken for a video without highlights; that would turn
// its items offline, or drop them, because of a bad card.
void TestStorySave::unreadableVideoOnReloadKeepsItsItems()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 0), H("KV_0002.MP4", 1)}, "Reloaded");
    const QString before = Dump();
    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetOfflineItemCount(), 0);

    // The videos' folder, served by a file system of the test's own whose reads of one video
    // fail, as a card that fails part-way.
    const QString folder = m_media.Folder();
    const QString real = folder + ".real";
    // Taken before the folder is renamed, while the path still leads to the file.
    const qint64 size = QFileInfo(m_media.Path("KV_0002.MP4")).size();
    QVERIFY(QDir().rename(folder, real));
    std::unique_ptr<VarneskTest::FuseFolder> fuse;
    // The order matters: the file system has to be unmounted before its mount point can be
    // removed, and the empty folder has to go before the real one takes its name again. It also
    // runs when the test is skipped.
    const auto putBack = qScopeGuard([&] {
        fuse.reset();
        QDir().rmdir(folder);
        QDir().rename(real, folder);
    });
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::FuseFolder::Options options;
    options.failingFile = "KV_0002.MP4";
    // The whole file, from its first byte, so no part of it can be read.
    options.failingRanges << qMakePair(qint64(0), size);
    fuse = std::make_unique<VarneskTest::FuseFolder>(real, folder, options);
    // Mounting depends on the machine; where it is not possible the test is skipped with the
    // reason, not failed.
    if (!fuse->IsMounted())
        QSKIP(qPrintable(fuse->Problem()));
    QVERIFY(QFileInfo::exists(m_media.Path("KV_0001.MP4")));

    // A reload of both videos: the readable one is read, the other keeps what the library
    // and the story hold, with a warning that names it.
    QSignalSpy loaded(m_library, &LocalLibrary::HighlightsLoadedToLibrary);
    m_log->Clear();
    // The failing video is asked for first, so the read that follows also shows that a failure
    // does not stop the next one.
    m_library->OnHighlightsChanged(m_media.Path("KV_0002.MP4"));
    m_library->OnHighlightsChanged(m_media.Path("KV_0001.MP4"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_log->Contains("could not read the highlights of " + m_media.Path("KV_0002.MP4")),
                              qPrintable(m_log->Text().right(2000)), VarneskTest::ScaledMs(30000));
    // One signal, for the readable video. A signal for the other would hand the story a list
    // without its highlights.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, VarneskTest::ScaledMs(30000));
    QCOMPARE(loaded.at(0).at(0).value<MediaFile>().GetFiles().value(0), m_media.Path("KV_0001.MP4"));
    QCOMPARE(m_media.Highlights(m_library, "KV_0002.MP4").size(), 2);
    QCOMPARE(story.GetHighlightCount(), 3);
    QCOMPARE(story.GetOfflineItemCount(), 0);
    // Nothing changed: nothing is written.
    story.SaveContext();
    QCOMPARE(Dump(), before);
}

// Checks the save that runs without SaveContext: not before the restore, not because of a restore
// alone, and otherwise no later than a second after an edit, even when edits keep coming or the
// thread is busy.
void TestStorySave::changesAreSavedWithinASecond()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Saved");
    const QString saved = Dump();
    const auto name = [this]() { return Sql(Db(), "select name from story"); };

    // Before the restore nothing this model holds replaces the saved story.
    StoryManager story(m_library, m_db, nullptr);
    story.SetStoryName("Before the restore");
    // Longer than the second within which a change is written, so a save wrongly started would
    // have happened by now.
    QTest::qWait(1300);
    QCOMPARE(Dump(), saved);

    // A restore that finds an item whose video cannot be reached is no change.
    Exec("update story_highlight set movie_path = '/media/away/KV_0009.MP4' where order_num = 0;");
    const QString away = Dump();
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), 2);
    QCOMPARE(story.GetOfflineItemCount(), 1);
    QTest::qWait(1300);
    QCOMPARE(Dump(), away);

    // A change is written by itself within a second. Each edit starts a check due a second
    // later on this same thread: on a busy machine the save's timer and the check's are late
    // alike, and the save, due earlier, has run by the time the check looks.
    QStringList late;
    int checked = 0;
    // n is captured by value, because the timer fires after edit has returned. The timer starts
    // before the name is set, so the check cannot get more than its second. It accepts a later
    // edit as well: the check of edit 3 is content with "Edit 4", but finds "Edit 2" late.
    const auto edit = [&](int n) {
        QTimer::singleShot(1000, Qt::PreciseTimer, this, [&, n] {
            const QString onDisk = name();
            bool number = false;
            const int saved = onDisk.section(' ', 1).toInt(&number);
            if (!onDisk.startsWith("Edit ") || !number || saved < n)
                late << QString("edit %1: \"%2\" on disk a second later").arg(n).arg(onDisk);
            ++checked;
        });
        story.SetStoryName(QString("Edit %1").arg(n));
    };
    edit(0);
    QTRY_COMPARE_WITH_TIMEOUT(checked, 1, VarneskTest::ScaledMs(10000));
    QVERIFY2(late.isEmpty(), qPrintable(late.join("; ")));
    QCOMPARE(name(), QString("Edit 0"));
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString("2"));
    QCOMPARE(Sql(Db(), "select movie_path from story_highlight where order_num = 0"),
             QString("/media/away/KV_0009.MP4"));

    // Edits faster than the save waits for quiet: none waits longer than a second either.
    for (int n = 1; n <= 12; ++n) {
        // Twelve edits 200 ms apart go on for over two seconds. A save that started its wait
        // afresh at each of them would still have "Edit 0" on disk when the check of edit 1 looks,
        // about a second in.
        edit(n);
        QTest::qWait(200);
    }
    // The check of edit 0 and the twelve of the loop; all have to run before the list of late
    // edits says anything.
    QTRY_COMPARE_WITH_TIMEOUT(checked, 13, VarneskTest::ScaledMs(10000));
    QVERIFY2(late.isEmpty(), qPrintable(late.join("; ")));
    QCOMPARE(name(), QString("Edit 12"));

    // The window's thread kept busy past the save's time: an edit made then does not put the
    // save, already due, behind a check that came due after it.
    story.SetStoryName("Busy 1");
    QString seen;
    // Due at 900 ms, inside the sleep of 1000 ms, so this check and the save are both overdue when
    // the event loop runs again. If "Busy 2" restarted the save's wait, the check would run first
    // and read "Edit 12".
    QTimer::singleShot(900, Qt::PreciseTimer, this, [&] { seen = name(); });
    QThread::msleep(1000);
    story.SetStoryName("Busy 2");
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), VarneskTest::ScaledMs(10000));
    QCOMPARE(seen, QString("Busy 2"));
}

// An empty story is stored as no story at all: the story row goes with its items and overlays,
// name included, and the next start finds nothing to load.
void TestStorySave::emptiedStoryLeavesNoRows()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "To be emptied");
    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    story.DeleteItemsFromStory({0, 1});
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select (select count(*) from story) + (select count(*) from story_highlight) + "
                       "(select count(*) from story_highlight_overlay)"),
             QString("0"));

    StoryManager next(m_library, m_db, nullptr);
    // Removes what the earlier restores of this test logged, so the message looked for can come
    // from next alone.
    m_log->Clear();
    next.LoadSavedStoryContext();
    QVERIFY(m_log->Contains("StoryManager::LoadSavedStoryContext: no story to load at startup."));
    QCOMPARE(next.GetHighlightCount(), 0);
}

// A restore works once for a model. A repeated call must not bring back the deleted item or the
// old name, and it sends no signals.
void TestStorySave::secondRestoreChangesNothing()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Once");
    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    story.DeleteItemsFromStory({0});
    story.SetStoryName("This run");
    StorySignalLog log(&story);
    m_log->Clear();
    story.LoadSavedStoryContext();
    QVERIFY(log.Take().isEmpty());
    QVERIFY(m_log->Contains("StoryManager::LoadSavedStoryContext: no story to load at startup."));
    QCOMPARE(story.GetHighlightCount(), 1);
    QCOMPARE(story.GetStoryName(), QString("This run"));
    QVERIFY(story.IsSavedStoryLoaded());
}

// Edits may come before the restore. The saved items then go in front, the early ones follow in
// their own order, and the music chosen early stays.
void TestStorySave::restoreKeepsItemsAddedBeforeIt()
{
    SaveStory({H("KV_0002.MP4", 0)}, "Saved");
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0001.MP4", 1)});
    // No such file is needed: the setter takes the path as it is, while OnMusicFileSelected checks
    // the file first.
    story.SetMusicFilePath("/music/early.mp3");
    StorySignalLog log(&story);
    story.LoadSavedStoryContext();
    // They leave the views and come back after the saved item.
    QCOMPARE(log.Take(), QStringList({"deleted:1,0", "name:Saved", "added:3"}));
    QCOMPARE(story.GetHighlightCount(), 3);
    QCOMPARE(HighlightId(story.GetHighlightAt(0).highlight), HighlightId(H("KV_0002.MP4", 0)));
    QCOMPARE(HighlightId(story.GetHighlightAt(1).highlight), HighlightId(H("KV_0001.MP4", 0)));
    QCOMPARE(HighlightId(story.GetHighlightAt(2).highlight), HighlightId(H("KV_0001.MP4", 1)));
    QVERIFY(story.IsHighlightAddedToStory(H("KV_0001.MP4", 0)));
    QCOMPARE(story.GetMusicFilePath(), QString("/music/early.mp3"));
    // They are a change: written by themselves.
    QTRY_COMPARE_WITH_TIMEOUT(Sql(Db(), "select count(*) from story_highlight"), QString("3"), VarneskTest::ScaledMs(2000));
    QCOMPARE(Sql(Db(), "select soundtrack_path from story"), QString("/music/early.mp3"));
}

// A save is all or nothing. It fails in the middle of writing the items, and the earlier story
// must be left whole, down to its ids.
void TestStorySave::failedSaveKeepsTheEarlierStory()
{
    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "Earlier");
    const QString before = Dump();
    // The 30th item row of the next save fails.
    Exec("create trigger stop_thirtieth before insert on story_highlight "
         "when (select count(*) from story_highlight) >= 29 begin select raise(abort, 'disk full'); end;");
    auto dropTrigger = qScopeGuard([this] { Exec("drop trigger if exists stop_thirtieth;"); });

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QList<LibraryHighlight> many;
    // Two highlights by turns, twenty times each: the same highlight may stand in a story more
    // than once.
    for (int i = 0; i < 40; ++i)
        many << H("KV_0001.MP4", i % 2);
    story.AddHighlightsToStory(many);
    QSignalSpy failed(&story, &StoryManager::StorySaveFailed);
    m_log->Clear();
    story.SaveContext();
    QVERIFY(m_log->Contains("disk full"));
    // The user is told once, with the database, not at every edit that fails to be saved.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), Db());
    // One more edit, so that the next save tries and fails again; the count of signals has to stay
    // at 1.
    story.MuteHighlight(0, true);
    story.SaveContext();
    QCOMPARE(failed.count(), 1);
    // The trigger is removed by hand here, so the guard is no longer needed, and the schema is
    // again the one of the first dump.
    dropTrigger.dismiss();
    Exec("drop trigger stop_thirtieth;");
    QCOMPARE(Dump(), before);

    // The story is still changed: the next save writes it.
    story.SaveContext();
    // The two restored items and the forty added. No edit comes before this save, so the failed
    // one must have left the story marked as changed.
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString("42"));
    // Once a save worked, a new failure is told again.
    Exec("create trigger stop_all before insert on story_highlight begin select raise(abort, 'disk full'); end;");
    auto dropAll = qScopeGuard([this] { Exec("drop trigger if exists stop_all;"); });
    story.MuteHighlight(0, false);
    story.SaveContext();
    QCOMPARE(failed.count(), 2);
}

// Three paths that cannot be played from: one that would block, one that is no file, and one that
// is not there.
void TestStorySave::soundtrackMustBeAReadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing") << "missing";
}

// A missing soundtrack is treated differently by its origin: a saved one is remembered and shown
// as missing, a picked one is refused and changes nothing.
void TestStorySave::soundtrackMustBeAReadableFile()
{
    QFETCH(QString, kind);
    // Opening a pipe for reading waits for a writer that never comes.
    const QString path = QDir(Settings()->AppDataPath()).filePath("soundtrack-" + kind + ".mp3");
    // Clears what an earlier run may have left under this name, whether file, pipe or folder.
    QFile::remove(path);
    QDir(path).removeRecursively();
    if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    const auto removeIt = qScopeGuard([path] {
        QFile::remove(path);
        QDir(path).removeRecursively();
    });

    SaveStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}, "With music");
    // Written straight into the row, since the model would not take such a path from a pick.
    Exec(QString("update story set soundtrack_path = '%1'").arg(path));
    const QString before = Dump();
    const QString warning = "StoryManager: soundtrack dropped, not a readable regular file: " + path;

    // Restored: not played, shown missing with a warning, the items stay, and it stays saved,
    // also when the story is changed, until the user removes it.
    {
        StoryManager story(m_library, m_db, nullptr);
        StorySignalLog log(&story);
        QSignalSpy missing(&story, &StoryManager::StorySoundtrackMissing);
        story.LoadSavedStoryContext();
        QCOMPARE(log.Take(), QStringList({"name:With music", "added:2"}));
        QTRY_VERIFY(m_log->Contains("StoryManager: saved soundtrack missing, not a readable regular file: " + path));
        // Delivers whatever is still queued, so that the empty list below means no signal came,
        // not that none has come yet.
        QCoreApplication::processEvents();
        QCOMPARE(log.Take(), QStringList());
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.at(0).at(0).toString(), path);
        QCOMPARE(story.GetMusicFilePath(), QString());
        QCOMPARE(story.GetMissingMusicFilePath(), path);
        QCOMPARE(story.GetHighlightCount(), 2);
        story.SaveContext();
        // Finding the file missing is not an edit, so there is nothing to write.
        QCOMPARE(Dump(), before);
        story.SetStoryName("With music, renamed");
        story.SaveContext();
        QCOMPARE(Sql(Db(), "select soundtrack_path from story"), path);
        // Removing the soundtrack also clears the missing one, which is told with a second signal;
        // only then does the path leave the saved row.
        story.SetMusicFilePath(QString());
        QCOMPARE(missing.size(), 2);
        QCOMPARE(story.GetMissingMusicFilePath(), QString());
        story.SaveContext();
        QCOMPARE(Sql(Db(), "select soundtrack_path from story"), QString());
        Exec(QString("update story set soundtrack_path = '%1'").arg(path));
    }

    // Picked: refused the same way; the soundtrack in place stays.
    m_log->Clear();
    // Not restored, so the soundtrack signals it sends come from the picks below.
    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    const QString good = QDir(Settings()->AppDataPath()).filePath("good.mp3");
    {
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    story.OnMusicFileSelected(good);
    QTRY_COMPARE(story.GetMusicFilePath(), good);
    story.OnMusicFileSelected(path);
    QTRY_VERIFY(m_log->Contains(warning));
    QCoreApplication::processEvents();
    QCOMPARE(story.GetMusicFilePath(), good);
    QCOMPARE(log.Take(), QStringList({"soundtrack:" + good}));
    // A check overtaken by a later change does not land.
    story.OnMusicFileSelected(QDir(Settings()->AppDataPath()).filePath("theme.mp3"));
    story.OnMusicFileSelected(QString());
    // Time for the overtaken check to end, in case its result were still to be taken.
    QTest::qWait(100);
    QCOMPARE(story.GetMusicFilePath(), QString());
}

// The disk's absence and return are played by renaming the folder; the model has to notice both on
// its own, by looking again at intervals.
void TestStorySave::soundtrackComesBackWithItsFolder()
{
    // The soundtrack lies on a disk that is not mounted when the program starts.
    const QString folder = QDir(Settings()->AppDataPath()).filePath("Music on a share");
    const QString away = folder + ".away";
    const QString path = QDir(folder).filePath("theme.mp3");
    QVERIFY(QDir().mkpath(folder));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    // Either name may hold the folder, depending on where the test stopped, so both are removed.
    const auto removeIt = qScopeGuard([&] {
        QDir(folder).removeRecursively();
        QDir(away).removeRecursively();
    });
    SaveStory({H("KV_0001.MP4", 0)}, "Music away");
    Exec(QString("update story set soundtrack_path = '%1'").arg(path));
    const QString before = Dump();
    QVERIFY(QDir().rename(folder, away));

    StoryManager story(m_library, m_db, nullptr);
    QSignalSpy missing(&story, &StoryManager::StorySoundtrackMissing);
    story.LoadSavedStoryContext();
    // Connected after the restore has sent name and items, so the list taken at the end holds the
    // soundtrack's return and nothing else.
    StorySignalLog log(&story);
    QTRY_COMPARE_WITH_TIMEOUT(story.GetMissingMusicFilePath(), path, VarneskTest::ScaledMs(5000));
    QCOMPARE(story.GetMusicFilePath(), QString());
    // Looked for again while it stays away, without telling it again each time.
    QTest::qWait(StoryManager::KMusicRetryIntervalMs * 3);
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.at(0).at(0).toString(), path);
    QCOMPARE(m_log->Text().count("StoryManager: saved soundtrack missing, not a readable regular file: " + path), 1);
    QCOMPARE(story.GetMissingMusicFilePath(), path);

    // Mounted again: taken without a restart, and no longer shown missing.
    QVERIFY(QDir().rename(away, folder));
    QTRY_COMPARE_WITH_TIMEOUT(story.GetMusicFilePath(), path,
                              VarneskTest::ScaledMs(StoryManager::KMusicRetryIntervalMs * 10));
    QCOMPARE(story.GetMissingMusicFilePath(), QString());
    QCOMPARE(missing.size(), 2);
    // The second signal carries an empty path, which means that nothing is missing any more.
    QCOMPARE(missing.at(1).at(0).toString(), QString());
    QCOMPARE(log.Take(), QStringList({"soundtrack:" + path}));
    QVERIFY(m_log->Contains("StoryManager: saved soundtrack back in reach: " + path));
    // What came back was saved already: nothing to write.
    story.SaveContext();
    QCOMPARE(Dump(), before);
}

// A restore loads at most KMaxRestoredItems items, but the rest must not be lost. They stay in the
// database behind the loaded ones, through edits and saves, until the story is started over.
void TestStorySave::hugeStoryIsBounded()
{
    // Items past the bound, all naming one real highlight; item i has one overlay at corner i % 4.
    SaveStory({H("KV_0001.MP4", 0)}, "Huge");
    const int stored = StoryManager::KMaxRestoredItems + 200;
    // The counter runs from 1 to stored - 1 and is joined with the one row at order 0, which makes
    // stored rows in all, with ids that tell their position: item5 has order 5. The second
    // statement then gives an overlay to each row, the first included.
    Exec(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                 "insert into story_highlight select 'item' || i, story_id, i, movie_path, highlight_id, "
                 "highlight_start, highlight_end, audio_volume from story_highlight, n where order_num = 0;"
                 "insert into story_highlight_overlay select 'ov' || id, id, 1, order_num % 4, '' "
                 "from story_highlight;")
             .arg(stored - 1));
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString::number(stored));
    const QString before = Dump();

    StoryManager story(m_library, m_db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), StoryManager::KMaxRestoredItems);
    // The first four show the four corners, so overlays shifted by one item would be seen; the
    // last one shows that the match holds up to the bound.
    for (int i : {0, 1, 2, 3, StoryManager::KMaxRestoredItems - 1}) {
        const QVector<KVSkinLib::PositionedOverlay> overlays = story.GetHighlightAt(i).overlays;
        QCOMPARE(overlays.size(), 1);
        QCOMPARE(int(overlays.at(0).Origin), i % 4);
    }
    QCOMPARE(m_log->Text().count(QString("StoryManager::LoadSavedStoryContext: the saved story holds %1 items; only "
                                         "the first %2 are restored.")
                                     .arg(stored)
                                     .arg(StoryManager::KMaxRestoredItems)),
             1);
    // The 200 items past the bound, which the model knows by their number.
    QCOMPARE(story.GetUnloadedItemCount(), stored - StoryManager::KMaxRestoredItems);
    story.SaveContext();
    QCOMPARE(Dump(), before);

    // Edits keep the items that were not loaded, after the story's own, with their overlays.
    const QString tail = "select id || ':' || (select overlay_origin from story_highlight_overlay o where "
                         "o.story_highlight_id = h.id) from story_highlight h order by order_num limit -1 offset %1";
    const QString tailBefore = Sql(Db(), tail.arg(StoryManager::KMaxRestoredItems));
    // Ids match positions, so the first item not loaded carries the bound itself as its number.
    QVERIFY(tailBefore.startsWith(QString("item%1:").arg(StoryManager::KMaxRestoredItems)));
    story.SetStoryName("Huge, renamed");
    story.DeleteItemsFromStory({0, 1});
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString::number(stored - 2));
    // Two loaded items fewer, so the same tail begins two places earlier.
    QCOMPARE(Sql(Db(), tail.arg(StoryManager::KMaxRestoredItems - 2)), tailBefore);
    story.AddHighlightsToStory({H("KV_0002.MP4", 0)});
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight"), QString::number(stored - 1));
    // The new item goes behind the loaded ones and in front of the tail, which moves back by one
    // place.
    QCOMPARE(Sql(Db(), tail.arg(StoryManager::KMaxRestoredItems - 1)), tailBefore);
    // No two rows share a position, so the loaded items and the tail were numbered without a
    // clash.
    QCOMPARE(Sql(Db(), "select count(distinct order_num) from story_highlight"), QString::number(stored - 1));
    // The two deleted items took their overlays with them, and the added one has none, so there is
    // one overlay fewer than there are items.
    QCOMPARE(Sql(Db(), "select count(*) from story_highlight_overlay"), QString::number(stored - 2));

    // Starting over empties the whole story.
    story.StartOver();
    // Unlike the deletions above, starting over takes the items not loaded as well; without that
    // they would turn up as the story at the next start.
    story.SaveContext();
    QCOMPARE(Sql(Db(), "select (select count(*) from story) + (select count(*) from story_highlight) + "
                       "(select count(*) from story_highlight_overlay)"),
             QString("0"));
}

// Objects end in reverse order, so the environment set up first outlives the application and the
// services. VideoFilesManager is released by hand while the application still exists; the library
// is gone by then, deleted in cleanupTestCase.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestStorySave test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_storysave.moc"
