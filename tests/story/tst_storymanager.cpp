// The story model over a real library of generated camera videos: adding, deleting, moving,
// overlays, starting over, the reloads of a video's highlights, the story length with the
// real outro and the outro's copy in the application data folder.
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "ReadOnlyFolder.h"
#include "StoryManager.h"
#include "StoryTestSupport.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::HighlightId;
using VarneskTest::StorySignalLog;

namespace {

// The value is above 2147483647, the largest signed 32-bit number, so it needs the unsigned type
// and suffix.
const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904
const char KOutroResource[] = ":/resources/story/outro_ostrelbranding_1080.mp4";

// Overlays as text: "type@corner" and, for a group, its members: "7@0[1,3]".
QString Describe(const QVector<KVSkinLib::PositionedOverlay>& overlays)
{
    QStringList parts;
    for (const KVSkinLib::PositionedOverlay& overlay : overlays) {
        QString part = QString("%1@%2").arg(int(overlay.Overlay)).arg(int(overlay.Origin));
        if (!overlay.GroupOverlays.isEmpty()) {
            QStringList members;
            for (KVSkinLib::OverlayType member : overlay.GroupOverlays)
                members << QString::number(int(member));
            part += "[" + members.join(",") + "]";
        }
        parts << part;
    }
    return parts.join(" ");
}

double FfprobeDuration(const QString& path)
{
    QByteArray output;
    if (VarneskTest::RunProcess("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                                &output) != 0)
        return -1;
    return output.trimmed().toDouble();
}

} // namespace

// Tests of the story model that share one library over three generated videos, while each test
// builds its own StoryManager, so no story state passes between them. Qt Test runs the slots in
// the order of declaration, and that order counts here: reloadsFollowTheVideoFile rewrites
// KV_0003.MP4, and the last test removes the outro's copy and mounts over the data folder. A test
// that needs both highlights of KV_0003.MP4 must therefore stand before the reload test.
class TestStoryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void addingNamesTheStoryAndTurnsTheOutroOn();
    void addingSkipsWhatCannotPlay();
    void duplicatesLeaveTheStoryWithTheirLastItem();
    void deleteItems_data();
    void deleteItems();
    void moveHighlights_data();
    void moveHighlights();
    void overlayPlacement_data();
    void overlayPlacement();
    void indicesOutsideTheItemsChangeNothing();
    void startOver();
    void removesTheItemsOfDeletedMedia();
    void storyLengthWithTheRealOutro();
    void reloadsFollowTheVideoFile();
    void outroCopy();
    void outroInAnUnwritableFolder();

private:
    LibraryHighlight H(const QString& name, int i) const;
    OstrelMorvelSettings* Settings() const { return OstrelMorvelSettings::Current(); }

    // Exists from initTestCase to cleanupTestCase. Many checks read it for failed assertions,
    // which the model logs before carrying on, so a test can see both the message and the state
    // left behind.
    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    DbManager* m_db = nullptr;
    LocalLibrary* m_library = nullptr;
};

LibraryHighlight TestStoryManager::H(const QString& name, int i) const
{
    return m_media.HighlightByStart(m_library, name, i);
}

void TestStoryManager::initTestCase()
{
    // Capturing starts before the library is opened, and init() relies on the object being there.
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    // The last two numbers of a highlight are its start and end in seconds. The first one here
    // runs from 1 to 5.5 and so adds 4.5 s to a story; storyLengthWithTheRealOutro counts on that.
    m_media.Write("KV_0001.MP4", KJan2024,
                  {CameraHighlight::Make(0, 2, 1.0f, 5.5f), CameraHighlight::Make(1, 2, 6.0f, 7.0f)});
    m_media.Write("KV_0002.MP4", KJan2024 + 600,
                  {CameraHighlight::Make(0, 2, 0.5f, 2.5f), CameraHighlight::Make(1, 4, 3.0f, 4.0f)});
    m_media.Write("KV_0003.MP4", KJan2024 + 1200,
                  {CameraHighlight::Make(0, 2, 1.0f, 3.0f), CameraHighlight::Make(1, 2, 4.0f, 6.0f)});
    // The videos have to be on disk and in the database before the library is opened on the same
    // data folder.
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));

    QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), this, m_db, m_library));
    // A failure here fails initTestCase, and Qt Test then runs none of the test functions, so the
    // tests can take both highlights of each video for granted.
    for (const QString& name : m_media.Paths().keys())
        QCOMPARE(m_media.Highlights(m_library, name).size(), 2);
}

void TestStoryManager::cleanupTestCase()
{
    // The library goes before the log, so whatever its destructor logs is still captured. Both are
    // gone before main() releases VideoFilesManager.
    delete m_library;
    m_library = nullptr;
    m_log.reset();
}

// Qt Test calls this before each test function and before each data row, so message counts start
// from zero. Tests that log during their own setup clear the log once more.
void TestStoryManager::init()
{
    m_log->Clear();
}

void TestStoryManager::addingNamesTheStoryAndTurnsTheOutroOn()
{
    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    QVERIFY(!story.IsOutroOn());
    QVERIFY(story.GetStoryName().isEmpty());

    // An empty list is no addition: it must neither name the story nor send a signal.
    story.AddHighlightsToStory({});
    QVERIFY(log.Take().isEmpty());
    QVERIFY(story.GetStoryName().isEmpty());

    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(today).hasMatch());
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)});
    // The name is announced before the items. Take() also empties the record, so the next check
    // sees later signals only.
    QCOMPARE(log.Take(), QStringList({"name:" + today, "added:2"}));
    QCOMPARE(story.GetStoryName(), today);
    QVERIFY(story.IsOutroOn());
    QCOMPARE(story.GetHighlightCount(), 2);
    QCOMPARE(HighlightId(story.GetHighlightAt(1).highlight), HighlightId(H("KV_0002.MP4", 1)));
    QVERIFY(!story.GetHighlightAt(0).muted);
    QVERIFY(story.GetHighlightAt(0).overlays.isEmpty());
    // The numbers are logged in their shortest form, 1 and not 1.0, and the text has to match
    // that.
    QVERIFY(m_log->Contains("StoryManager::AddHighlightsToStory: adding HL from file: " + m_media.Path("KV_0001.MP4")
                            + ", start: 1, end: 5.5"));

    // A story whose items were all deleted keeps its name; adding again brings the outro back.
    story.SetStoryName("Trip");
    // With two items the outro sits at position 2, so this list takes the outro along. Positions 0
    // and 1 alone would leave it on, as the row "all items" of deleteItems shows.
    story.DeleteItemsFromStory({0, 1, 2});
    QVERIFY(!story.IsOutroOn());
    log.Take();
    story.AddHighlightsToStory({H("KV_0001.MP4", 1)});
    // There is no "name:" signal this time, because the story already has a name and the date is
    // only given to a nameless one.
    QCOMPARE(log.Take(), QStringList({"added:1"}));
    QCOMPARE(story.GetStoryName(), QString("Trip"));
    QVERIFY(story.IsOutroOn());
}

void TestStoryManager::addingSkipsWhatCannotPlay()
{
    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    const LibraryHighlight good = H("KV_0001.MP4", 0);
    KVTag backwards = good.GetTag();
    // The changed byte gives the tag an id of its own. With the id of the good highlight, the last
    // check of this test would find the good one in the story and fail.
    backwards.uuid[0] ^= 0xff;
    // Now the highlight starts at 5.5 and ends at 1, a range that cannot be played.
    std::swap(backwards.start, backwards.end);
    const LibraryHighlight bad(good.GetMediaFile(), backwards, QImage());

    // Two ways to be invalid: a default-constructed highlight and one with a backwards range. Each
    // is skipped with its own message, hence the count of 2 below.
    story.AddHighlightsToStory({LibraryHighlight(), bad});
    QVERIFY(log.Take().isEmpty());
    QCOMPARE(story.GetHighlightCount(), 0);
    QVERIFY(story.GetStoryName().isEmpty());
    QVERIFY(!story.IsOutroOn());
    QCOMPARE(m_log->Text().count("StoryManager::AddHighlightsToStory: skipping invalid HL"), 2);

    story.AddHighlightsToStory({bad, good});
    // Only the last signal is compared, since this is the first addition that succeeds and the
    // story's name is announced ahead of it.
    QCOMPARE(log.Take().last(), QString("added:1"));
    QCOMPARE(log.LastAdded().size(), 1);
    QCOMPARE(HighlightId(story.GetHighlightAt(0).highlight), HighlightId(good));
    QVERIFY(!story.IsHighlightAddedToStory(bad));
}

void TestStoryManager::duplicatesLeaveTheStoryWithTheirLastItem()
{
    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    const LibraryHighlight a = H("KV_0001.MP4", 0);
    // The same highlight stands at positions 0 and 2; the model allows that.
    story.AddHighlightsToStory({a, H("KV_0002.MP4", 0), a});
    QCOMPARE(story.GetHighlightCount(), 3);
    log.Take();

    // "deleted" reports positions, "removed" reports highlights that no longer occur in the story.
    // Here the copy at position 2 moves up to 1 and keeps the highlight in the story, so only
    // "deleted" is sent.
    story.DeleteItemsFromStory({0});
    QCOMPARE(log.Take(), QStringList({"deleted:0"}));
    QVERIFY(story.IsHighlightAddedToStory(a));
    story.DeleteItemsFromStory({1});
    QCOMPARE(log.Take(), QStringList({"deleted:1", "removed:1"}));
    QCOMPARE(HighlightId(log.LastRemoved().first().highlight), HighlightId(a));
    QVERIFY(!story.IsHighlightAddedToStory(a));
}

void TestStoryManager::deleteItems_data()
{
    QTest::addColumn<bool>("outro");
    QTest::addColumn<QList<int>>("positions");
    // The positions as the signal lists them, highest first. Deleting from the back keeps the
    // smaller positions valid while items disappear.
    QTest::addColumn<QString>("deleted");
    // The number of highlights in the "removed" signal; 0 means that the signal is not sent at
    // all.
    QTest::addColumn<int>("removed");
    QTest::addColumn<bool>("outroAfter");
    QTest::addColumn<int>("itemsAfter");
    // The condition text of the assertion expected in the log; empty means that none may fail.
    QTest::addColumn<QString>("assertion");

    // Three items, each its own highlight; the outro's position is 3.
    QTest::newRow("all items") << true << QList<int>{0, 1, 2} << "2,1,0" << 3 << true << 0 << "";
    QTest::newRow("the outro") << true << QList<int>{3} << "3" << 0 << false << 3 << "";
    QTest::newRow("outro and first") << true << QList<int>{0, 3} << "3,0" << 1 << false << 2 << "";
    // The first 2 deletes the last item and leaves two, which makes 2 the position of the outro.
    // The second 2 then deletes the outro, so both are reported while only one item is gone.
    QTest::newRow("twice, outro on") << true << QList<int>{2, 2} << "2,2" << 1 << false << 2 << "";
    // The same list without an outro: after the first deletion position 2 equals the item count
    // and belongs to nothing, so the second 2 fails the assertion and is not reported.
    QTest::newRow("twice, outro off") << false << QList<int>{2, 2} << "2" << 1 << false << 2 << "_outroOn";
    // Nothing is deleted, yet the signal is still sent, with an empty list.
    QTest::newRow("outro position, outro off") << false << QList<int>{3} << "" << 0 << false << 3 << "_outroOn";
    // Position 5 is refused because 3 >= 5 is false. A bad position does not stop the rest of the
    // list: 1 is still deleted.
    QTest::newRow("past the outro") << true << QList<int>{5, 1} << "1" << 1 << true << 2
                                    << "_highlights.count() >= itemPosition";
    QTest::newRow("negative") << true << QList<int>{-1} << "" << 0 << true << 3 << "0 <= itemPosition";
}

void TestStoryManager::deleteItems()
{
    QFETCH(bool, outro);
    QFETCH(QList<int>, positions);
    QFETCH(QString, deleted);
    QFETCH(int, removed);
    QFETCH(bool, outroAfter);
    QFETCH(int, itemsAfter);
    QFETCH(QString, assertion);

    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0001.MP4", 1), H("KV_0002.MP4", 0)});
    // Adding has just turned the outro on, so the row's value must be set after it. The signal log
    // is attached later still and records the deletion only.
    story.SetOutroOn(outro);
    StorySignalLog log(&story);
    m_log->Clear();

    story.DeleteItemsFromStory(positions);
    QStringList expected{"deleted:" + deleted};
    if (removed > 0)
        expected << QString("removed:%1").arg(removed);
    QCOMPARE(log.Take(), expected);
    QCOMPARE(story.IsOutroOn(), outroAfter);
    QCOMPARE(story.GetHighlightCount(), itemsAfter);
    if (assertion.isEmpty())
        QVERIFY(!m_log->Contains("Assertion"));
    else
        QVERIFY2(m_log->Contains(QString("Assertion '%1' failed").arg(assertion)), qPrintable(m_log->Text()));
    // The ids follow the items that are left.
    for (const StoryHighlightInfo& item : story.GetHighlights())
        QVERIFY(story.IsHighlightAddedToStory(item.highlight));
    // This holds because the three highlights differ; a duplicate left in the story would still
    // count as added.
    for (const StoryHighlightInfo& item : log.LastRemoved())
        QVERIFY(!story.IsHighlightAddedToStory(item.highlight));
}

void TestStoryManager::moveHighlights_data()
{
    QTest::addColumn<QList<int>>("sources");
    // An index among the items that remain once the sources are taken out, not among the former
    // positions.
    QTest::addColumn<int>("destination");
    QTest::addColumn<QList<int>>("order"); // former positions, in the new order
    QTest::addColumn<QString>("signal");   // empty: none
    QTest::addColumn<QString>("assertion");

    const QList<int> unchanged{0, 1, 2, 3, 4};
    // Without 1 and 3 the items 0, 2, 4 remain; the two go in at index 2, between 2 and 4, which
    // gives 0, 2, 1, 3, 4. The signal names the sources from the highest down.
    QTest::newRow("two into the middle") << QList<int>{1, 3} << 2 << QList<int>{0, 2, 1, 3, 4} << "reordered:3,1>2"
                                         << "";
    // A move that changes nothing is still announced.
    QTest::newRow("in place") << QList<int>{0} << 0 << unchanged << "reordered:0>0" << "";
    QTest::newRow("last to front") << QList<int>{4} << 0 << QList<int>{4, 0, 1, 2, 3} << "reordered:4>0" << "";
    // Three items remain, so 3 is the end of the list. The moved items keep their story order, 0
    // before 1, although the sources are given the other way round.
    QTest::newRow("first two to the end") << QList<int>{1, 0} << 3 << QList<int>{2, 3, 4, 0, 1} << "reordered:1,0>3"
                                          << "";
    // An empty list fails an assertion but is not refused: the signal is sent with no sources. In
    // the rows below the move is refused as a whole and nothing is sent.
    QTest::newRow("nothing") << QList<int>{} << 2 << unchanged << "reordered:>2" << "!srcIndexList.isEmpty()";
    QTest::newRow("a source twice") << QList<int>{1, 1} << 0 << unchanged << "" << "distinctItems";
    QTest::newRow("a source past the items") << QList<int>{5} << 0 << unchanged << "" << "distinctItems";
    QTest::newRow("a negative source") << QList<int>{-1} << 0 << unchanged << "" << "distinctItems";
    // With one source taken out, four items remain and 4 is the largest destination; 5 is outside.
    QTest::newRow("destination past the rest") << QList<int>{0} << 5 << unchanged << "" << "destinationInside";
    QTest::newRow("negative destination") << QList<int>{0} << -1 << unchanged << "" << "destinationInside";
}

void TestStoryManager::moveHighlights()
{
    QFETCH(QList<int>, sources);
    QFETCH(int, destination);
    QFETCH(QList<int>, order);
    QFETCH(QString, signal);
    QFETCH(QString, assertion);

    StoryManager story(m_library, m_db, nullptr);
    const QList<LibraryHighlight> highlights{H("KV_0001.MP4", 0), H("KV_0001.MP4", 1), H("KV_0002.MP4", 0),
                                             H("KV_0002.MP4", 1), H("KV_0003.MP4", 0)};
    story.AddHighlightsToStory(highlights);
    // One muted item serves as a marker, to show that a move carries the whole item and not just
    // its highlight.
    story.MuteHighlight(1, true);
    StorySignalLog log(&story);
    m_log->Clear();

    story.MoveHighlights(sources, destination);
    QCOMPARE(log.Take(), signal.isEmpty() ? QStringList() : QStringList{signal});
    QList<int> now;
    for (const StoryHighlightInfo& item : story.GetHighlights()) {
        // Finds the former position of each item by its highlight's id. The five highlights
        // differ, so each item matches exactly one.
        for (int i = 0; i < highlights.size(); ++i) {
            if (HighlightId(highlights.at(i)) == HighlightId(item.highlight))
                now << i;
        }
        // The mute flag travels with its item.
        QCOMPARE(item.muted, HighlightId(item.highlight) == HighlightId(highlights.at(1)));
    }
    QCOMPARE(now, order);
    if (assertion.isEmpty()) {
        QVERIFY(!m_log->Contains("Assertion"));
    } else {
        QVERIFY2(m_log->Contains(QString("Assertion '%1' failed").arg(assertion)), qPrintable(m_log->Text()));
    }
    // A refused move has no signal and is not looked up in the log either. For the empty source
    // list the joined text is empty, and the message reads "positions", two spaces, "to 2".
    if (!signal.isEmpty()) {
        QStringList sorted;
        std::sort(sources.begin(), sources.end(), std::greater<int>());
        for (int source : sources)
            sorted << QString::number(source);
        QVERIFY(m_log->Contains(QString("Moved highlights from positions %1 to %2").arg(sorted.join(",")).arg(destination)));
    }
}

void TestStoryManager::overlayPlacement_data()
{
    // Placements on one item, in order: "type@corner", a group with its members "7@0[1,3]",
    // a removal "-type"; then the overlays the item holds, in order.
    QTest::addColumn<QString>("placements");
    QTest::addColumn<QString>("overlays");
    QTest::addColumn<bool>("refused");

    // The rows show the numbering of the corners: 0 and 1 are the top ones, 2 and 3 the bottom
    // ones, with 0 and 3 on the left. Kind 7 is the group. A later placement drives out whatever
    // holds its corner.
    QTest::newRow("one per corner") << "1@3 2@3" << "2@3" << false;
    // A kind occurs once per item. Placing kind 1 again takes it away from corner 3 and puts it at
    // the end of the list, behind kind 2.
    QTest::newRow("one per kind") << "1@3 2@0 1@1" << "2@0 1@1" << false;
    QTest::newRow("others keep their order") << "1@0 2@1 3@2 2@3" << "1@0 3@2 2@3" << false;
    // A group anchored on the left spans the whole edge, so the overlays at corners 0 and 1 both
    // go, while the one at the bottom stays.
    QTest::newRow("group top-left takes both top corners") << "1@0 2@1 3@3 7@0[1,3]" << "3@3 7@0[1,3]" << false;
    QTest::newRow("group bottom-left takes both bottom corners") << "1@2 2@3 3@0 7@3[4]" << "3@0 7@3[4]" << false;
    // A single overlay placed on either corner of such a group removes the group with all its
    // members, not one member of it.
    QTest::newRow("single on a group's second corner") << "7@0[1,3] 2@1" << "2@1" << false;
    QTest::newRow("single on a group's anchor") << "7@3[1,3] 2@3" << "2@3" << false;
    QTest::newRow("group top-right takes its corner only") << "1@0 2@1 7@1[4,5]" << "1@0 7@1[4,5]" << false;
    // Two rules meet here: the new group replaces the old one although they lie on different
    // edges, and it takes both bottom corners, so the overlay at corner 2 goes as well.
    QTest::newRow("one group per item") << "7@0[1,3] 4@2 7@3[2]" << "7@3[2]" << false;
    QTest::newRow("group after a group top-right") << "7@1[1] 3@3 7@0[2]" << "3@3 7@0[2]" << false;
    QTest::newRow("remove a group whole") << "1@1 7@3[1,2] -7" << "1@1" << false;
    QTest::newRow("remove a kind not there") << "1@1 -4" << "1@1" << false;
    // A refused placement leaves the overlays already there as they are and logs a failed
    // assertion.
    QTest::newRow("corner 4 refused") << "1@0 2@4" << "1@0" << true;
    QTest::newRow("corner -1 refused") << "1@0 2@-1" << "1@0" << true;
    QTest::newRow("kind 0 refused") << "1@0 0@1" << "1@0" << true;
    QTest::newRow("kind 8 refused") << "1@0 8@1" << "1@0" << true;
}

void TestStoryManager::overlayPlacement()
{
    QFETCH(QString, placements);
    QFETCH(QString, overlays);
    QFETCH(bool, refused);

    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0001.MP4", 1)});
    StorySignalLog log(&story);
    m_log->Clear();
    // The parts are type, corner and members, the last two optional. "7@0[1,3]" gives 7, 0 and
    // "1,3"; "-7" gives only -7; "2@-1" keeps its negative corner for the refused row.
    const QRegularExpression pattern("^(-?\\d+)(?:@(-?\\d+))?(?:\\[([\\d,]*)\\])?$");
    for (const QString& step : placements.split(' ')) {
        const QRegularExpressionMatch match = pattern.match(step);
        QVERIFY2(match.hasMatch(), qPrintable(step));
        const int type = match.captured(1).toInt();
        // The minus sign marks a removal, so "-7" removes kind 7. It has no corner or members to
        // read.
        if (type < 0) {
            story.RemoveHighlightOverlay(1, KVSkinLib::OverlayType(-type));
            continue;
        }
        QVector<KVSkinLib::OverlayType> members;
        // For a single overlay the third part is empty; skipping empty parts yields no members
        // instead of one with the value 0.
        for (const QString& member : match.captured(3).split(',', Qt::SkipEmptyParts))
            members << KVSkinLib::OverlayType(member.toInt());
        // The casts let values outside the enums through on purpose: the rows with corner 4 or
        // kind 8 test that the model refuses them.
        story.SetHighlightOverlay(1, KVSkinLib::OverlayType(type), members,
                                  KVSkinLib::OriginSource(match.captured(2).toInt()));
    }
    QCOMPARE(Describe(story.GetHighlightAt(1).overlays), overlays);
    // Each placement went to item 1, so its neighbour must have stayed without overlays.
    QVERIFY(story.GetHighlightAt(0).overlays.isEmpty());
    QCOMPARE(m_log->Contains("Assertion"), refused);
    // Overlays are handed to the player by the editor: the model announces nothing.
    QVERIFY(log.Signals().isEmpty());
}

void TestStoryManager::indicesOutsideTheItemsChangeNothing()
{
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 0)});
    story.MuteHighlight(1, true);
    m_log->Clear();

    // An index outside the items yields a default entry: an invalid highlight, not muted. Index 2
    // is the outro's position here, which is not an item either.
    QVERIFY(!story.GetHighlightAt(-1).highlight.IsValid());
    QVERIFY(!story.GetHighlightAt(2).highlight.IsValid());
    QVERIFY(!story.GetHighlightAt(2).muted);
    story.MuteHighlight(2, true);
    story.SetHighlightOverlay(-1, KVSkinLib::OTSpeed, {}, KVSkinLib::TopLeft);
    story.RemoveHighlightOverlay(7, KVSkinLib::OTSpeed);
    // One message for each call above: three times GetHighlightAt, then the mute, the placement
    // and the removal.
    QCOMPARE(m_log->Text().count("Assertion 'i >= 0 && i < _highlights.size()' failed"), 6);
    QCOMPARE(story.GetHighlightCount(), 2);
    for (const StoryHighlightInfo& item : story.GetHighlights())
        QVERIFY(item.overlays.isEmpty());

    // The sound counts skip the outro's position and anything outside the items.
    int on = -1;
    int off = -1;
    story.GetSoundOnOffCountsForHighlights({0, 1, 2, -1, 9}, on, off);
    // Item 0 has its sound and item 1 is muted; 2, -1 and 9 are left out.
    QCOMPARE(on, 1);
    QCOMPARE(off, 1);
    story.GetSoundOnOffCountsForHighlights({}, on, off);
    // The counts were 1 and 1 before, so a sum of 0 shows that an empty list resets them instead
    // of leaving the old values.
    QCOMPARE(on + off, 0);
}

void TestStoryManager::startOver()
{
    StoryManager story(m_library, m_db, nullptr);
    StorySignalLog log(&story);
    story.StartOver();
    // An empty story has nothing to remove, no name and no music to clear, so only the final
    // signal is sent.
    QCOMPARE(log.Take(), QStringList({"startedOver"}));

    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0001.MP4", 0), H("KV_0002.MP4", 0)});
    story.SetMusicFilePath("/music/song.mp3");
    QCOMPARE(story.GetMusicFilePath(), QString("/music/song.mp3"));
    log.Take();
    // Receivers of the removal still see the full story.
    int seen = -1;
    connect(&story, &StoryManager::HighlightsRemovedFromStory, this,
            [&story, &seen]() { seen = story.GetHighlightCount(); });
    story.StartOver();
    // All three items are listed although two share a highlight, unlike in a deletion, where
    // "removed" leaves out a highlight that still has an item. The name and the soundtrack are
    // announced with empty values.
    QCOMPARE(log.Take(), QStringList({"removed:3", "name:", "soundtrack:", "startedOver"}));
    QCOMPARE(seen, 3);
    QCOMPARE(story.GetHighlightCount(), 0);
    QVERIFY(!story.IsOutroOn());
    QVERIFY(!story.IsHighlightAddedToStory(H("KV_0001.MP4", 0)));
}

void TestStoryManager::removesTheItemsOfDeletedMedia()
{
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 0), H("KV_0001.MP4", 1)});
    StorySignalLog log(&story);
    LibraryMediaList media;
    // The entry is found by its first file; value(0) gives an empty string for an entry without
    // files, which matches no path.
    for (const LibraryMedia& entry : m_library->GetLibraryMediaList()) {
        if (entry.GetMediaFile().GetFiles().value(0) == m_media.Path("KV_0001.MP4"))
            media << entry << entry;
    }
    QCOMPARE(media.size(), 2);
    story.RemoveLibraryMediaFromActiveStory(media);
    // The two items stood at 0 and 2, around the one from the other video.
    QCOMPARE(log.Take(), QStringList({"deleted:2,0", "removed:2"}));
    QCOMPARE(story.GetHighlightCount(), 1);
    QCOMPARE(HighlightId(story.GetHighlightAt(0).highlight), HighlightId(H("KV_0002.MP4", 0)));
    // The same media twice: its items are asked for once each.
    QCOMPARE(m_log->Text().count("Assertion '!deleteIndexList.contains(pos)' failed"), 2);
    QVERIFY(story.IsOutroOn());
}

void TestStoryManager::storyLengthWithTheRealOutro()
{
    StoryManager story(m_library, m_db, nullptr);
    story.SetOutroOn(true);
    // The outro alone makes no length: without items the story is 0 s long even with the outro on.
    QCOMPARE(story.GetActiveStoryLength(), 0.0f);

    story.AddHighlightsToStory({H("KV_0001.MP4", 0), H("KV_0002.MP4", 1)}); // 4.5 s and 1 s
    QString path;
    QVERIFY(StoryManager::GetOutroFilePath(path));
    const double outro = FfprobeDuration(path);
    // The bounds also rule out the -1 and the 0 that FfprobeDuration gives on failure.
    QVERIFY(outro > 2.5 && outro < 3.5);
    // The outro is read on a worker: the length counts it once it has arrived, announced once.
    QSignalSpy loaded(&story, &StoryManager::OutroMovieInfoLoaded);
    QVERIFY(!story.GetOutroMovieInfo().IsValid());
    QCOMPARE(story.GetActiveStoryLength(), 5.5f);
    QVERIFY(loaded.wait(VarneskTest::ScaledMs(20000)));
    QVERIFY(story.GetOutroMovieInfo().IsValid());
    QVERIFY(qAbs(story.GetActiveStoryLength() - (5.5 + outro)) < 0.02);
    // Leaves time for a second announcement, which would make the count below fail.
    QTest::qWait(50);
    QCOMPARE(loaded.size(), 1);
    story.SetOutroOn(false);
    QCOMPARE(story.GetActiveStoryLength(), 5.5f);
}

void TestStoryManager::reloadsFollowTheVideoFile()
{
    StoryManager story(m_library, m_db, nullptr);
    // From here on KV_0003.MP4 changes on disk: its first highlight is trimmed and its second
    // deleted. No later test uses this video.
    const LibraryHighlight first = H("KV_0003.MP4", 0);
    const LibraryHighlight second = H("KV_0003.MP4", 1);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0), first, second});
    // The mute flag and the overlays belong to the story, not to the video, so a reload has to
    // carry them over to the new highlight.
    story.MuteHighlight(1, true);
    story.SetHighlightOverlay(1, KVSkinLib::OTGroup, {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude}, KVSkinLib::TopLeft);
    const QVector<KVSkinLib::PositionedOverlay> overlays = story.GetHighlightAt(1).overlays;
    StorySignalLog log(&story);
    QSignalSpy changed(&story, &StoryManager::HighlightChanged);

    // A trim written into the video comes back through the library's reload.
    KVTag trimmed = first.GetTag();
    // From 1 to 3 s down to 1.5 to 2.75 s. The tag keeps its id, and by that id the story finds
    // the item to refresh.
    trimmed.start = 1.5f;
    trimmed.end = 2.75f;
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(m_media.Path("KV_0003.MP4"), trimmed));
    QCOMPARE(changed.size(), 0); // one event-loop turn later
    QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(changed.first().at(0).toInt(), 1);
    const StoryHighlightInfo item = changed.first().at(1).value<StoryHighlightInfo>();
    QCOMPARE(item.highlight.GetTag().start, 1.5f);
    QCOMPARE(item.highlight.GetTag().end, 2.75f);
    QVERIFY(item.muted);
    QCOMPARE(item.overlays, overlays);
    QCOMPARE(story.GetHighlightAt(1).highlight.GetTag().end, 2.75f);
    // The other item of that video is refreshed too; the other video's item is not touched.
    QCOMPARE(log.Take(), QStringList({"changed:1", "changed:2"}));

    // A record deleted from the video takes its item out of the story.
    QSignalSpy deleted(&story, &StoryManager::PlayableItemsDeletedFromStory);
    QVERIFY(VideoFilesManager::Instance()->DeleteHighlight(m_media.Path("KV_0003.MP4"), second.GetTag()));
    QVERIFY(deleted.wait(VarneskTest::ScaledMs(10000)));
    // The reload first refreshes the item that is left, at position 1, and then deletes the one
    // whose record is gone.
    QCOMPARE(log.Take(), QStringList({"changed:1", "deleted:2", "removed:1"}));
    QCOMPARE(story.GetHighlightCount(), 2);
    QVERIFY(!story.IsHighlightAddedToStory(second));
}

void TestStoryManager::outroCopy()
{
    const QString target = QDir(Settings()->AppDataPath()).absoluteFilePath("outro_ostrelbranding_1080.mp4");
    // An earlier test has already asked for the outro, and a copy left by it would keep the first
    // call from copying.
    QFile::remove(target);
    QFile resource(KOutroResource);
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray outro = resource.readAll();
    QVERIFY(outro.size() > 10000 && outro.size() < 1024 * 1024);

    // The call has to overwrite whatever the caller's string holds.
    QString path = "something";
    QVERIFY(StoryManager::GetOutroFilePath(path));
    QCOMPARE(path, target);
    QCOMPARE(VarneskTest::ReadFileBytes(target), outro);
    QVERIFY(m_log->Contains("StoryManager::GetOutroFilePath: about to copy outro file to path: " + target));

    // A good copy is used as it is.
    m_log->Clear();
    QVERIFY(StoryManager::GetOutroFilePath(path));
    QVERIFY(!m_log->Contains("about to copy"));

    // A truncated copy is replaced.
    QFile file(target);
    // Half the size makes a copy that exists but is incomplete, so checking for the file's
    // existence alone would not be enough.
    QVERIFY(file.resize(outro.size() / 2));
    QVERIFY(StoryManager::GetOutroFilePath(path));
    QCOMPARE(VarneskTest::ReadFileBytes(target), outro);
    QVERIFY(m_log->Contains("about to copy"));
    QVERIFY(!m_log->Contains("Assertion"));

    // It is the program's own clip: full HD H.264 4:2:0 with AAC sound.
    QByteArray streams;
    QCOMPARE(VarneskTest::RunProcess("ffprobe", {"-v", "error", "-show_entries",
                                                 "stream=codec_name,width,height,pix_fmt", "-of", "compact=p=0",
                                                 target},
                                     &streams),
             0);
    // One line per stream. Sound has no width, height or pixel format, so ffprobe prints only its
    // codec name.
    QCOMPARE(QString::fromUtf8(streams).trimmed().split('\n'),
             QStringList({"codec_name=h264|width=1920|height=1080|pix_fmt=yuv420p", "codec_name=aac"}));
}

void TestStoryManager::outroInAnUnwritableFolder()
{
    if (::geteuid() != 0)
        QSKIP("needs a read-only bind mount, which only the superuser makes");
    const QString folder = Settings()->AppDataPath();
    const QString target = QDir(folder).absoluteFilePath("outro_ostrelbranding_1080.mp4");
    // This has to come before the mount: afterwards the folder is read-only and an old copy could
    // not be deleted, and GetOutroFilePath would find it.
    QFile::remove(target);
    // The database is not used below; it is let go so the folder can be mounted over.
    VarneskTest::ReadOnlyFolder readOnly(folder);
    if (!readOnly.IsReadOnly())
        QSKIP("a read-only bind mount is not available here");

    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H("KV_0001.MP4", 0)});
    m_log->Clear();
    // The second call shows that a failure is not remembered: the copy is tried again and fails
    // again.
    for (int call = 0; call < 2; ++call) {
        QString path;
        QVERIFY(!StoryManager::GetOutroFilePath(path));
        QVERIFY(path.isEmpty());
    }
    // The length asks again, finds no outro and counts the items only.
    QVERIFY(!story.GetOutroMovieInfo().IsValid());
    QCOMPARE(story.GetActiveStoryLength(), 4.5f);
    // Two messages come from the loop, one from GetOutroMovieInfo and one from
    // GetActiveStoryLength, each of which tries the copy anew.
    QCOMPARE(m_log->Text().count("StoryManager::GetOutroFilePath: could not copy outro file"), 4);
    QVERIFY(!QFile::exists(target));
}

int main(int argc, char* argv[])
{
    // The order matters: the test environment is in place before the application object is
    // created, and the services come after it. Destruction runs the other way round, so the test
    // object goes first.
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    // Creates the shared instance before any test uses it. Release() follows once qExec has
    // returned, when cleanupTestCase has already deleted the library.
    VideoFilesManager::Instance();
    TestStoryManager test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_storymanager.moc"
