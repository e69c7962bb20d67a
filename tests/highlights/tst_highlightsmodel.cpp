// The highlight lists' model over highlights that the main window's library loaded from
// generated camera files: its order, its data, the story marks and the shared rows.
#include "FolderDiskWindow.h"
#include "HighlightTestMedia.h"
#include "HighlightsModel.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "StoryManager.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

// Camera creation times count seconds from 1904, not 1970. The videos add whole days to this base:
// 100, 200, 400 and 700 days give April 2023, July 2023, February 2024 and December 2024. The
// largest sum is 3815856000, which still fits the unsigned 32 bits but would overflow a signed
// int.
const quint32 KJan2023 = 3755376000u;  // 2023-01-01T00:00:00Z in seconds since 1904
const quint32 KDay = 86400u;

// The id has to be a well-formed UUID string, because QUuid turns anything else into the null id.
// Rows are told apart by id in these tests, so two null ids would look like the same highlight.
CameraHighlight Record(int slot, const QString& id, float start, float time, float end)
{
    CameraHighlight highlight;
    highlight.slot = slot;
    highlight.id = QUuid(id);
    highlight.start = start;
    highlight.time = time;
    highlight.end = end;
    return highlight;
}

// QUuid::toString() gives lower-case text in braces. The expected rows are built in that form, and
// the checks that pick a highlight by its last letter, such as endsWith("f}"), rely on the closing
// brace.
QString Id(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id.toString();
}

// Gives data() an index the list itself never hands out.
class ProbeModel : public HighlightsModel
{
public:
    using HighlightsModel::HighlightsModel;
    // createIndex() is protected in Qt's model class and checks no range, so a row such as 7 in a
    // two-row model reaches data() unchanged. The ordinary index() would already return an invalid
    // index for it.
    QModelIndex Index(int row, int column) const { return createIndex(row, column); }
};

} // namespace

// The tests share one main window with its loaded library and its story, made once in
// initTestCase(), and build their own models over it. Qt Test runs the private slots in the order
// declared, and feeds a slot from the function of the same name ending in _data. A test that
// changes the story has to empty it again, or the next ones start from a different state. Q_OBJECT
// in a .cpp file is why the generated .moc is included at the end.
class TestHighlightsModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ordersByVideoThenStartThenTaggedTime();
    void dataHoldsSharedItems();
    void storyMarksFollowTheStory();
    void sameFlagKeepsTheCachedOverlay();
    void thumbnailOfACopyStaysOutOfTheLibrary();
    void durationIsTruncatedAndClamped_data();
    void durationIsTruncatedAndClamped();
    void removesRowsOfOneVideo();
    void videoRunsGoWhereItemsOneByOneWould_data();
    void videoRunsGoWhereItemsOneByOneWould();

private:
    QString WriteVideo(const QString& name, quint32 creationTime, const QList<CameraHighlight>& highlights);
    LibraryHighlight::List Highlights(const QString& name) const
    {
        return m_media.Highlights(m_window->GetLocalLibrary(), name);
    }
    void Fill(HighlightsModel& model, const QStringList& names) const;
    QStringList Rows(const HighlightsModel& model) const;
    // Goes through the application singleton, so it works only while the app object made in main()
    // exists.
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
};

// Ten seconds with two preview pictures.
QString TestHighlightsModel::WriteVideo(const QString& name, quint32 creationTime,
                                        const QList<CameraHighlight>& highlights)
{
    // The latest highlight written by these tests ends at 9.4 s, within the ten seconds of the
    // file.
    return m_media.Write(name, creationTime, highlights, 10, 2);
}

// Adds to what the model already holds, one AppendItem() call per highlight, in the order of the
// names and then of the library's list. That arrival order matters for ties. Naming a video twice
// adds its highlights twice.
void TestHighlightsModel::Fill(HighlightsModel& model, const QStringList& names) const
{
    for (const QString& name : names) {
        for (const LibraryHighlight& highlight : Highlights(name))
            model.AppendItem(HighlightsModelItem(highlight));
    }
}

// "file name: id" per row.
QStringList TestHighlightsModel::Rows(const HighlightsModel& model) const
{
    QStringList rows;
    for (const HighlightsModelItem& item : model.GetViewData())
        rows << QFileInfo(item.GetVideoPath()).fileName() + ": " + Id(item.GetTag());
    return rows;
}

// The order of steps matters: the files and their database entries must exist before the window is
// made, since its library loads from them. The log capture starts first so that it covers the load
// too.
void TestHighlightsModel::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));

    // One video with the cases of one video's order; a newer one; two parts of one recording
    // run whose later part is the newer file.
    const QList<CameraHighlight> first = {
        Record(0, "{00000000-0000-4000-8000-00000000000a}", 1.0f, 2.0f, 3.0f),
        Record(1, "{00000000-0000-4000-8000-00000000000b}", 1.0f, 1.5f, 3.0f),
        Record(2, "{00000000-0000-4000-8000-00000000000c}", 0.5f, 0.5f, 2.0f),
        Record(3, "{00000000-0000-4000-8000-00000000000d}", 2.0f, 2.0f, 4.0f),
        Record(4, "{00000000-0000-4000-8000-00000000000e}", 2.0f, 2.0f, 4.0f),
        Record(5, "{00000000-0000-4000-8000-00000000000f}", 1.5f, 1.5f, 9.4f)};
    // Sorted by start and then tagged time, these give c (0.5), b (1.0, tagged 1.5), a (1.0,
    // tagged 2.0), f (1.5), and then d and e, which tie on both. The ids are not in that order, so
    // a model that kept the order of arrival or of the ids would fail.
    WriteVideo("KV_0001.MP4", KJan2023 + 400 * KDay, first);
    WriteVideo("KV_0002.MP4", KJan2023 + 700 * KDay,
               {Record(0, "{00000000-0000-4000-8000-000000000021}", 3.0f, 3.0f, 4.0f),
                Record(1, "{00000000-0000-4000-8000-000000000022}", 1.0f, 1.0f, 2.0f)});
    WriteVideo("M0010001.MP4", KJan2023 + 100 * KDay, {Record(0, "{00000000-0000-4000-8000-000000000031}", 1, 1, 2)});
    WriteVideo("M0010002.MP4", KJan2023 + 200 * KDay, {Record(0, "{00000000-0000-4000-8000-000000000032}", 1, 1, 2)});
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));

    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    // The spy sees only signals emitted after it is attached, so nothing that runs the event loop
    // may come between making the window and this line. The load then completes while wait() runs
    // the loop.
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    // Later tests take at(0) of these lists without checking, so a video that loaded without
    // highlights has to stop the run here.
    for (const QString& name : m_media.Paths().keys())
        QVERIFY2(!Highlights(name).isEmpty(), qPrintable(name));
    QCOMPARE(Highlights("KV_0001.MP4").size(), 6);
}

// The window goes first, then the pool gets up to 20 seconds, scaled, to finish tasks that may
// still be running. The log capture goes last, so it is still there for messages from both steps.
void TestHighlightsModel::cleanupTestCase()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestHighlightsModel::ordersByVideoThenStartThenTaggedTime()
{
    HighlightsModel model(nullptr, m_window.get());
    QSignalSpy inserted(&model, &HighlightsModel::rowsInserted);
    // The videos arrive out of their final order, so the model has to find each place itself. The
    // ten rows are 1 + 6 + 1 + 2.
    Fill(model, {"M0010002.MP4", "KV_0001.MP4", "M0010001.MP4", "KV_0002.MP4"});
    QCOMPARE(inserted.size(), 10);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Equal values mean that
    // each AppendItem() announced exactly one row.
    for (const QList<QVariant>& signal : inserted)
        QCOMPARE(signal.at(1), signal.at(2));

    // d and e have the same start and tagged time: the one added later stands first.
    QStringList tail = {"d", "e"};
    // The order in which the library lists d and e is not assumed. It is read here, because Fill()
    // adds them in that order: if d comes before e, then e is added later and must stand first, so
    // the tail becomes e, d.
    const LibraryHighlight::List first = Highlights("KV_0001.MP4");
    const auto position = [&first](const QString& letter) {
        for (int i = 0; i < first.size(); ++i) {
            if (Id(first.at(i).GetTag()).endsWith(letter + "}"))
                return i;
        }
        return -1;
    };
    if (position("d") < position("e"))
        tail = QStringList{"e", "d"};

    QStringList expected;
    const auto row = [](const QString& name, const QString& last) {
        // The last part of the id is padded on the left with zeros to 12 digits, so "22" becomes
        // 000000000022 and "d" becomes 00000000000d.
        return QString("%1: {00000000-0000-4000-8000-%2}").arg(name).arg(last, 12, QChar('0'));
    };
    // The newest video first, each video by start then tagged time; the recording run by counter.
    expected << row("KV_0002.MP4", "22") << row("KV_0002.MP4", "21");
    for (const QString& letter : QStringList{"c", "b", "a", "f"} + tail)
        expected << row("KV_0001.MP4", letter);
    // By creation time alone M0010002 (day 200) would stand above M0010001 (day 100). Within a
    // recording run the counter decides instead, and the run as a whole still stands below the
    // newer KV_0001 (day 400).
    expected << row("M0010001.MP4", "31") << row("M0010002.MP4", "32");
    QCOMPARE(Rows(model), expected);
    QCOMPARE(model.rowCount(), 10);
}

void TestHighlightsModel::dataHoldsSharedItems()
{
    ProbeModel model(nullptr, m_window.get());
    Fill(model, {"KV_0002.MP4"});
    QCOMPARE(QMetaType::typeName(qMetaTypeId<HighlightsModelItem>()), "Varnesk::HighlightsModelItem");

    // Both roles return the whole item, which a view's delegate can use for measuring as well as
    // painting. The other roles below must give an invalid QVariant.
    for (int role : {int(Qt::DisplayRole), int(Qt::SizeHintRole)}) {
        const QVariant value = model.data(model.index(1), role);
        QVERIFY(value.canConvert<HighlightsModelItem>());
        QCOMPARE(Id(value.value<HighlightsModelItem>().GetTag()), Id(model.GetViewData().at(1).GetTag()));
    }
    for (int role : {int(Qt::DecorationRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole)})
        QVERIFY(!model.data(model.index(0), role).isValid());

    // Clearing the log makes the count below cover these calls alone. An index without a model, or
    // with a negative row or column, is invalid to Qt and must be refused without a message.
    m_log->Clear();
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(model.Index(-1, 0)).isValid());
    QVERIFY(!model.data(model.Index(0, -1)).isValid());
    QVERIFY(!m_log->Contains("out of bounds"));
    // Row 2 is the first one past the end of a two-row model, so it checks the boundary itself,
    // and row 7 lies well beyond it. Each must be refused with one message naming the row and the
    // row count.
    QVERIFY(!model.data(model.Index(2, 0)).isValid());
    QVERIFY(!model.data(model.Index(7, 0)).isValid());
    QCOMPARE(m_log->Text().count("out of bounds"), 2);
    QVERIFY(m_log->Contains("Index 2, out of bounds 2"));
    QVERIFY(m_log->Contains("Index 7, out of bounds 2"));
    QCOMPARE(model.rowCount(), 2);
}

// The model is never told directly in the first part: changes made through the window's story
// manager have to reach it. Later the model's slots are called by hand to check how it matches
// items, apart from what the story contains.
void TestHighlightsModel::storyMarksFollowTheStory()
{
    StoryManager* story = m_window->GetStoryManager();
    HighlightsModel model(nullptr, m_window.get());
    Fill(model, {"KV_0001.MP4", "KV_0002.MP4"});
    QSignalSpy changed(&model, &HighlightsModel::dataChanged);
    // Rows are looked up by id on each call, since a highlight's place in the model differs from
    // its place in the library's list.
    const auto rowOf = [&model](const LibraryHighlight& highlight) {
        const QList<HighlightsModelItem> rows = model.GetViewData();
        for (int row = 0; row < rows.size(); ++row) {
            if (Id(rows.at(row).GetTag()) == Id(highlight.GetTag()))
                return row;
        }
        return -1;
    };
    const auto flagged = [&model]() {
        QList<int> rows;
        const QList<HighlightsModelItem> items = model.GetViewData();
        for (int row = 0; row < items.size(); ++row) {
            if (items.at(row).GetAddedToCurrentStory())
                rows << row;
        }
        return rows;
    };

    const LibraryHighlight highlight = Highlights("KV_0001.MP4").at(0);
    const LibraryHighlight other = Highlights("KV_0002.MP4").at(0);
    // The same highlight goes in twice, so the story holds three items but only two rows match,
    // and each of them is marked and announced once.
    story->AddHighlightsToStory({highlight, other, highlight});
    QCOMPARE(story->GetHighlights().size(), 3);
    QVERIFY(story->IsHighlightAddedToStory(highlight));
    QVERIFY(flagged().contains(rowOf(highlight)) && flagged().contains(rowOf(other)));
    QCOMPARE(flagged().size(), 2);
    // One notification per matching row, with no roles.
    QCOMPARE(changed.size(), 2);
    for (const QList<QVariant>& signal : changed) {
        QCOMPARE(signal.at(0).toModelIndex(), signal.at(1).toModelIndex());
        QVERIFY(signal.at(2).value<QVector<int>>().isEmpty());
    }

    // Deleting one of the two items keeps the highlight in the story; the second takes it out.
    changed.clear();
    // The positions are those of the story, not of the model. From highlight, other, highlight,
    // deleting 0 leaves other, highlight, so the second copy is then at position 1. No dataChanged
    // may come from the first deletion, because the mark stays as it was.
    story->DeleteItemsFromStory({0});
    QVERIFY(story->IsHighlightAddedToStory(highlight));
    QVERIFY(model.GetViewData().at(rowOf(highlight)).GetAddedToCurrentStory());
    QCOMPARE(changed.size(), 0);
    story->DeleteItemsFromStory({1});
    QVERIFY(!story->IsHighlightAddedToStory(highlight));
    QVERIFY(!model.GetViewData().at(rowOf(highlight)).GetAddedToCurrentStory());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), rowOf(highlight));

    // The model matches removed items by unique id alone, however often they were added.
    story->AddHighlightsToStory({highlight, highlight});
    QVERIFY(model.GetViewData().at(rowOf(highlight)).GetAddedToCurrentStory());
    StoryHighlightInfo removed;
    removed.highlight = story->GetHighlights().last().highlight;
    // The story still holds highlight twice at this point. The mark goes off all the same, because
    // the slot acts on the ids it is given and does not ask the story how many copies remain.
    model.OnHighlightsRemovedFromStory({removed});
    QVERIFY(!model.GetViewData().at(rowOf(highlight)).GetAddedToCurrentStory());

    // Items matching no row change nothing.
    changed.clear();
    StoryHighlightInfo stranger;
    stranger.highlight = Highlights("M0010001.MP4").at(0);
    model.OnHighlightsAddedToStory({stranger});
    QCOMPARE(changed.size(), 0);

    // Three items are left, other and highlight twice, so position 3 lies past the end and the
    // story must still come out empty. The window's story is shared, so it is left as it was
    // found.
    story->DeleteItemsFromStory({0, 1, 2, 3});
    QVERIFY(story->GetHighlights().isEmpty());
    QVERIFY(flagged().isEmpty());
}

void TestHighlightsModel::sameFlagKeepsTheCachedOverlay()
{
    HighlightsModel model(nullptr, m_window.get());
    Fill(model, {"KV_0002.MP4"});
    QImage overlay(144, 144, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);

    // The copy taken out of the QVariant shares its data with the row, so what is set on it shows
    // in the model. Equal cacheKey() values mean the very same image data, not just equal pixels.
    HighlightsModelItem copy = model.data(model.index(0)).value<HighlightsModelItem>();
    copy.SetThumbOverlay(overlay);
    QCOMPARE(model.GetViewData().at(0).GetThumbOverlay().cacheKey(), overlay.cacheKey());

    // The same flag again: the overlay stays; a change drops it for the next paint.
    StoryHighlightInfo item;
    item.highlight = copy.GetLibraryHighlight();
    // The row is not marked yet, so this removal changes nothing and must not throw the overlay
    // away. The addition after it is a real change and does.
    model.OnHighlightsRemovedFromStory({item});
    QVERIFY(!model.GetViewData().at(0).GetThumbOverlay().isNull());
    model.OnHighlightsAddedToStory({item});
    QVERIFY(model.GetViewData().at(0).GetAddedToCurrentStory());
    QVERIFY(model.GetViewData().at(0).GetThumbOverlay().isNull());
    // The same rule checked on the item without the model: setting true on a marked item keeps the
    // overlay, setting false drops it.
    copy.SetThumbOverlay(overlay);
    copy.SetAddedToCurrentStory(true);
    QVERIFY(!model.GetViewData().at(0).GetThumbOverlay().isNull());
    copy.SetAddedToCurrentStory(false);
    QVERIFY(copy.GetThumbOverlay().isNull());
}

void TestHighlightsModel::thumbnailOfACopyStaysOutOfTheLibrary()
{
    HighlightsModel model(nullptr, m_window.get());
    Fill(model, {"KV_0002.MP4"});
    const QString id = Id(model.GetViewData().at(0).GetTag());
    // Reads the library again on each call and finds the highlight by id, because row 0 of the
    // sorted model need not be the first entry of the library's list.
    const auto libraryThumbnail = [this, &id]() {
        for (const LibraryHighlight& highlight : Highlights("KV_0002.MP4")) {
            if (Id(highlight.GetTag()) == id)
                return highlight.GetThumbnail();
        }
        return QImage();
    };
    const QImage before = libraryThumbnail();
    // The lookup returns a null image when nothing matches. Without this check the comparison
    // below could pass with two null images.
    QVERIFY(!before.isNull());

    QImage red(144, 144, QImage::Format_RGB32);
    red.fill(QColor(220, 0, 0));
    HighlightsModelItem copy = model.data(model.index(0)).value<HighlightsModelItem>();
    copy.SetThumbnail(red);

    // Thumbnails are kept compressed: compare the colour, not the bytes.
    const QColor shown = model.GetViewData().at(0).GetThumbnail().pixelColor(72, 72);
    QVERIFY2(shown.red() > 190 && shown.green() < 40 && shown.blue() < 40, qPrintable(shown.name()));
    QCOMPARE(libraryThumbnail(), before);
    // The library's picture must not happen to have this same red at its centre, or the test could
    // not tell the two apart.
    QVERIFY(libraryThumbnail().pixelColor(72, 72) != shown);
}

void TestHighlightsModel::durationIsTruncatedAndClamped_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<int>("duration");
    // The cases go by end minus start: 9.4 - 1.5 = 7.9 is cut to 7, not rounded to 8. A negative
    // difference gives 0.
    QTest::newRow("1.5 to 9.4") << 1.5f << 9.4f << 7;
    QTest::newRow("6.9 s") << 0.0f << 6.9f << 6;
    QTest::newRow("under a second") << 2.0f << 2.9f << 0;
    QTest::newRow("empty") << 5.0f << 5.0f << 0;
    QTest::newRow("negative") << 5.0f << 1.0f << 0;
    QTest::newRow("not a number") << 0.0f << nan << 0;
    QTest::newRow("infinite end") << 0.0f << inf << INT_MAX;
    QTest::newRow("infinite start") << -inf << 0.0f << INT_MAX;
    // Infinity minus infinity is not a number, so this gives 0 like the NaN case, while a single
    // infinity gives INT_MAX.
    QTest::newRow("both infinite") << inf << inf << 0;
    QTest::newRow("beyond int") << 0.0f << 3.0e9f << INT_MAX;
    // 2.0e9 is exact as a float and below INT_MAX (2147483647), so it must come through unchanged,
    // whereas 3.0e9 above is clamped.
    QTest::newRow("largest int below") << 0.0f << 2.0e9f << 2000000000;
}

void TestHighlightsModel::durationIsTruncatedAndClamped()
{
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(int, duration);
    // Borrowing a loaded highlight's tag and media file and replacing just the times allows values
    // such as NaN without writing them to a camera file.
    KVTag tag = Highlights("KV_0002.MP4").at(0).GetTag();
    tag.start = start;
    tag.end = end;
    const HighlightsModelItem item(LibraryHighlight(Highlights("KV_0002.MP4").at(0).GetMediaFile(), tag, QImage()));
    QCOMPARE(item.GetDuration(), duration);
    // Widening a float to double is exact, so 9.4f is compared with the float's own value and not
    // with the double 9.4. Start and end are left unchecked for NaN and infinity.
    if (std::isfinite(start) && std::isfinite(end)) {
        QCOMPARE(item.GetStartTime(), double(start));
        QCOMPARE(item.GetEndTime(), double(end));
    }
}

void TestHighlightsModel::removesRowsOfOneVideo()
{
    HighlightsModel model(nullptr, m_window.get());
    QSignalSpy removed(&model, &HighlightsModel::rowsRemoved);
    // Clearing an empty model must stay silent: a removal signal from row 0 to row -1 would be a
    // meaningless range for the views.
    model.Clear();
    QCOMPARE(removed.size(), 0);

    Fill(model, {"KV_0001.MP4", "KV_0002.MP4", "M0010001.MP4"});
    // The library's highlight from 1.5 s to 9.4 s lasts 7 whole seconds.
    for (const HighlightsModelItem& item : model.GetViewData()) {
        if (Id(item.GetTag()).endsWith("f}"))
            QCOMPARE(item.GetDuration(), 7);
    }
    model.RemoveMovieHighlights(Highlights("KV_0001.MP4").at(0).GetMediaFile());
    QCOMPARE(removed.size(), 6);
    // The two rows of KV_0002 stand first, so the six of KV_0001 begin at row 2. Each removal
    // pulls the next one up into row 2, which is why all six signals name that same row.
    for (const QList<QVariant>& signal : removed)
        QCOMPARE(signal.at(1).toInt(), 2);
    QCOMPARE(model.rowCount(), 3);
    removed.clear();
    model.RemoveMovieHighlights(Highlights("KV_0001.MP4").at(0).GetMediaFile());
    QCOMPARE(removed.size(), 0);

    model.Clear();
    // Unlike the removal by video, Clear() announces all its rows in one signal, here rows 0 to 2.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 0);
}

void TestHighlightsModel::videoRunsGoWhereItemsOneByOneWould_data()
{
    QTest::addColumn<QStringList>("names");
    // The orders make runs land in different places. Here M0010001 goes in between KV_0001 and
    // M0010002; in "oldest first" both KV videos go in front of everything already there.
    QTest::newRow("newest first") << QStringList{"KV_0002.MP4", "KV_0001.MP4", "M0010002.MP4", "M0010001.MP4"};
    QTest::newRow("mixed") << QStringList{"M0010002.MP4", "KV_0001.MP4", "M0010001.MP4", "KV_0002.MP4"};
    QTest::newRow("oldest first") << QStringList{"M0010001.MP4", "M0010002.MP4", "KV_0001.MP4", "KV_0002.MP4"};
}

// A library load hands the page each video's highlights at once: its rows go in as one run,
// in the order they would have taken one by one, also after the video is loaded again.
void TestHighlightsModel::videoRunsGoWhereItemsOneByOneWould()
{
    QFETCH(QStringList, names);
    HighlightsModel oneByOne(nullptr, m_window.get());
    Fill(oneByOne, names);

    HighlightsModel runs(nullptr, m_window.get());
    QSignalSpy inserted(&runs, &HighlightsModel::rowsInserted);
    const auto appendVideo = [this, &runs](const QString& name) {
        QList<HighlightsModelItem> items;
        for (const LibraryHighlight& highlight : Highlights(name))
            items << HighlightsModelItem(highlight);
        runs.AppendVideoItems(items);
    };
    for (const QString& name : names)
        appendVideo(name);
    // The model filled one item at a time is the reference, so both ways must also agree on the
    // tie between d and e.
    QCOMPARE(Rows(runs), Rows(oneByOne));
    // One signal per video, each spanning as many rows as the video has highlights, such as six
    // for KV_0001. The count is checked first because the loop reads inserted.at(i).
    QCOMPARE(inserted.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(inserted.at(i).at(2).toInt() - inserted.at(i).at(1).toInt() + 1, Highlights(names.at(i)).size());

    const MediaFile video = Highlights("KV_0001.MP4").at(0).GetMediaFile();
    QVERIFY(runs.ContainsMovieHighlights(video));
    runs.RemoveMovieHighlights(video);
    QVERIFY(!runs.ContainsMovieHighlights(video));
    appendVideo("KV_0001.MP4");
    QCOMPARE(Rows(runs), Rows(oneByOne));

    // Items of several videos, or of a video already there, go in one by one.
    QList<HighlightsModelItem> mixed;
    for (const QString& name : QStringList{"KV_0002.MP4", "KV_0001.MP4"}) {
        for (const LibraryHighlight& highlight : Highlights(name))
            mixed << HighlightsModelItem(highlight);
    }
    // The model already holds KV_0001 when the two videos arrive in one call. The result must
    // match filling KV_0001, KV_0002 and KV_0001 in turn: 6 + 2 + 6 = 14 rows, with the repeated
    // highlights kept.
    HighlightsModel some(nullptr, m_window.get());
    Fill(some, {"KV_0001.MP4"});
    some.AppendVideoItems(mixed);
    HighlightsModel twice(nullptr, m_window.get());
    Fill(twice, {"KV_0001.MP4", "KV_0002.MP4", "KV_0001.MP4"});
    QCOMPARE(Rows(some), Rows(twice));
}


// A main() of its own is needed because the tests reach their settings through OstrelMorvelApp, so
// that has to be the application object. The environment is built before the app and, as a local,
// destroyed after it. The video files manager is released once qExec() has returned, when
// cleanupTestCase() has already closed the window. The result is the number of failed tests, so
// zero means success.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestHighlightsModel test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightsmodel.moc"
