// "I Feel Lucky" over real libraries whose videos' creation times set the days, with fixed
// random draws: the newest run of videos, the groups by video or by day, the 90 s budget and
// the order of the result; and the story model that takes the selection.
#include "DbManager.h"
#include "FeelLuckyGenerator.h"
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
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::StorySignalLog;

namespace {

// Seconds from 1904 (the movie header's epoch) to 1970.
const qint64 K1904To1970 = 2082844800;

} // namespace

class TestFeelLucky : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void selection_data();
    void selection();

private:
    std::unique_ptr<LogCapture> m_log;
    int m_row = 0;
};

void TestFeelLucky::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    // The days below are local days of this zone.
    QCOMPARE(QDateTime(QDate(2024, 3, 10), QTime(12, 0)).offsetFromUtc(), 3600);
}

void TestFeelLucky::cleanupTestCase()
{
    m_log.reset();
}

void TestFeelLucky::selection_data()
{
    // Videos: "name local-date-time start-end ..." separated by " | "; a highlight is named by
    // its video and its place in that video's list ("B1"). Draws: the random numbers, each
    // used once, all of them by the selection.
    QTest::addColumn<QString>("videos");
    QTest::addColumn<QList<quint32>>("draws");
    QTest::addColumn<QString>("picks");

    QTest::newRow("no video with highlights") << "A 2024-03-10T10:00" << QList<quint32>{} << "";
    QTest::newRow("one video, one highlight") << "A 2024-03-10T10:00 0-5" << QList<quint32>{} << "A0";
    QTest::newRow("one video, two long highlights")
        << "A 2024-03-10T10:00 0-60 70-130" << QList<quint32>{} << "A0 A1";
    // The earliest and the latest do not count: 40 + 10 + 40 fill the budget exactly.
    QTest::newRow("one video, budget filled to exactly 90 s")
        << "A 2024-03-10T10:00 0-5 10-50 60-100 110-130 140-150 200-205" << QList<quint32>{0, 2, 0, 0}
        << "A0 A1 A2 A4 A5";
    QTest::newRow("the first misfit ends the selection")
        << "A 2024-03-10T10:00 0-5 10-80 100-130 140-145 200-205" << QList<quint32>{0, 0} << "A0 A1 A4";
    // 4 days 2 hours apart, but on days 5 apart: the older video is left out.
    QTest::newRow("5 calendar days apart") << "A 2024-03-05T23:00 0-5 | B 2024-03-10T01:00 0-5 10-15 20-25"
                                           << QList<quint32>{0} << "B0 B1 B2";
    // 4 days 22 hours apart, on days 4 apart: the older feeds group A, the newer group B; the
    // draws are taken modulo the group's size.
    QTest::newRow("4 calendar days apart") << "A 2024-03-06T01:00 0-5 10-15 | B 2024-03-10T23:00 0-5 10-15"
                                           << QList<quint32>{3, 4294967294u} << "A1 B0";
    // 23:55 and the two videos after midnight are on different days: three days, and the
    // newest day (C and D) feeds group B. Counted in 24-hour periods it would be two, with D
    // alone in group B.
    QTest::newRow("23:55 and 00:05")
        << "A 2024-03-06T12:00 0-5 | B 2024-03-08T23:55 0-10 | C 2024-03-09T00:05 0-5 | D 2024-03-09T00:10 0-5"
        << QList<quint32>{0, 1, 0} << "A0 B0 C0";
    // Fewer than three days: by video; the middle video feeds group C, with what is left of
    // A after its pick and of C before it.
    QTest::newRow("three videos on two days")
        << "A 2024-03-08T10:00 0-5 10-15 | B 2024-03-09T09:00 0-15 | C 2024-03-09T18:00 0-5 10-15"
        << QList<quint32>{0, 1, 0, 1, 0} << "A0 A1 B0 C0 C1";
    QTest::newRow("a 100 s pick of group A is taken")
        << "A 2024-03-01T10:00 0-100 200-205 | B 2024-03-03T10:00 0-5 | C 2024-03-05T10:00 0-5 10-15"
        << QList<quint32>{0, 0, 0} << "A0 C0";
    QTest::newRow("a gap ends the run") << "A 2024-02-20T10:00 0-5 | B 2024-03-01T10:00 0-5 | C 2024-03-02T10:00 0-5"
                                        << QList<quint32>{0, 0} << "B0 C0";
}

void TestFeelLucky::selection()
{
    QFETCH(QString, videos);
    QFETCH(QList<quint32>, draws);
    QFETCH(QString, picks);

    // A library of its own.
    const QString appData = QDir(OstrelMorvelSettings::Current()->AppDataPath()).filePath(QString("lib%1").arg(++m_row));
    VarneskTest::HighlightTestMedia media;
    QVERIFY(media.SetFolder(QDir(appData).filePath("videos")));
    QMap<QString, QString> nameOfPath;
    QMap<QString, QList<float>> startsOf;
    for (const QString& video : videos.split(" | ")) {
        QStringList fields = video.split(' ');
        const QString name = fields.takeFirst();
        const QDateTime local = QDateTime::fromString(fields.takeFirst(), Qt::ISODate);
        QVERIFY(local.isValid());
        QList<CameraHighlight> highlights;
        for (const QString& range : fields) {
            const QStringList ends = range.split('-');
            highlights << CameraHighlight::Make(highlights.size(), 2, ends.at(0).toFloat(), ends.at(1).toFloat());
            startsOf[name] << ends.at(0).toFloat();
        }
        const QString path = media.Write(name + ".MP4", quint32(local.toSecsSinceEpoch() + K1904To1970), highlights, 1, 2);
        nameOfPath.insert(path, name);
    }
    QVERIFY(media.AddToDatabase(appData));

    DbManager db(appData, nullptr);
    QVERIFY(db.InitDBManager());
    LocalLibrary library(&db, nullptr);
    QSignalSpy initialized(&library, &LocalLibrary::LibraryHighlightsInitialized);
    QVERIFY(library.StartInitialize());
    QVERIFY(initialized.wait(VarneskTest::ScaledMs(30000)));
    QCOMPARE(library.GetLibraryMediaList().size(), nameOfPath.size());

    // Names every highlight by its video and start.
    const auto label = [&](const LibraryHighlight& highlight) {
        const QString name = nameOfPath.value(highlight.GetFilepath(), "?");
        return name + QString::number(startsOf.value(name).indexOf(highlight.GetTag().start));
    };
    int used = 0;
    const auto source = [&draws, &used]() -> quint32 { return used < draws.size() ? draws.at(used++) : (++used, 0u); };

    FeelLuckyGenerator generator(&library, source);
    QStringList result;
    for (const LibraryHighlight& highlight : generator.GetFeelLuckyHighlights())
        result << label(highlight);
    QCOMPARE(result.join(' '), picks);
    QCOMPARE(used, draws.size());

    // The story model replaces its story by the selection.
    StoryManager story(&library, &db, nullptr);
    const LibraryHighlight::List any = library.GetLocalHighlights().values().value(0);
    if (!any.isEmpty())
        story.AddHighlightsToStory({any.first()});
    story.SetStoryName("Earlier");
    story.SetMusicFilePath("/music/earlier.mp3");
    StorySignalLog log(&story);
    used = 0;
    story.AddIFeelLuckyHighlights(source);
    QStringList expected{"name:", "soundtrack:"};
    if (!picks.isEmpty())
        expected << "name:" + QDate::currentDate().toString("yyyy-MM-dd") << QString("added:%1").arg(result.size());
    QCOMPARE(log.Take(), expected);
    QStringList items;
    for (const StoryHighlightInfo& item : story.GetHighlights())
        items << label(item.highlight);
    QCOMPARE(items.join(' '), picks);
    QCOMPARE(story.IsOutroOn(), !picks.isEmpty());
    for (const StoryHighlightInfo& item : story.GetHighlights())
        QVERIFY(story.IsHighlightAddedToStory(item.highlight));
    if (!any.isEmpty() && !picks.contains(label(any.first())))
        QVERIFY(!story.IsHighlightAddedToStory(any.first()));
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestFeelLucky test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_feellucky.moc"
