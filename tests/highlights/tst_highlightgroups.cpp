// The HIGHLIGHTS page's sections: date groups around a fixed referent day (titles,
// identifiers, intervals and order), video groups, the reset after a day change, the
// grouping by import date before footage date, and a day whose midnight a clock change skips.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "HighlightViewGroup.h"
#include "HighlightViewGroupByDate.h"
#include "HighlightViewGroupByParent.h"
#include "LibraryHighlight.h"
#include "LogCapture.h"
#include "MediaFile.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QLocale>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

// The referent day of most tests here. With it, 7 to 12 December get weekday titles, which leaves
// 1 to 6 December to the group "December 2026".
const QDate KSunday(2026, 12, 13);

// A video that exists only by its path: no footage date, the given import date.
MediaFile Video(const QString& name, const QDateTime& created)
{
    return MediaFile(QDir::temp().filePath("highlight-groups/" + name), false, false, "SERIAL", "session", "1",
                     QString(), created);
}

// The file name is made from the day alone, so two videos of one day differ in their import time
// but share a path: KV_20261209.MP4 at 8 and at 21 o'clock.
MediaFile VideoOn(const QDate& day, int hour = 12)
{
    return Video(QString("KV_%1.MP4").arg(day.toString("yyyyMMdd")), QDateTime(day, QTime(hour, 0)));
}

// Wraps a video in a one-second highlight without a thumbnail, for the calls that take a
// highlight; the expected titles and identifiers follow from the video.
LibraryHighlight HighlightOf(const MediaFile& video)
{
    KVTag tag(true);
    tag.start = 1;
    tag.end = 2;
    return LibraryHighlight(video, tag, QImage());
}

// The identifier expected of a date group: the start of its first day in local time, as
// milliseconds since 1970 in decimal. startOfDay() also gives a valid moment on a day that has no
// 00:00.
QString Ms(const QDate& day)
{
    return QString::number(day.startOfDay().toMSecsSinceEpoch());
}

// Runs with the local time of a zone for its scope.
class LocalZone
{
public:
    // Keeps both the old value and whether there was one, since qgetenv gives an empty array for a
    // missing TZ as well as for an empty one, and the C library treats those two differently.
    explicit LocalZone(const QByteArray& zone)
        : m_previous(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read; tzset() makes it look at the changed variable.
        tzset();
    }
    ~LocalZone()
    {
        // A variable that was not there before is removed again, because setting it to an empty
        // value would select UTC instead of the system's zone.
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // Needed after either branch, or local times would go on in the zone of the ended scope.
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_wasSet;
};

} // namespace

// The date groups hang on the static sReferentDate, so tests that need a fixed day set it
// themselves and cleanup() clears it after each one. Failed assertions of the tested code arrive
// as log text and do not stop the program, which is why several tests read the captured log.
class TestHighlightGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dateGroups_data();
    void dateGroups();
    void dateGroupsOrder();
    void weekdayBeforeItsMonth();
    void membership();
    void videoGroups();
    void importDateBeforeFootageDate();
    void resetAfterADayChange();
    void unknownGrouping();
    void midnightSkippedByTheClock();
    void titlesInTheInterfaceLanguage_data();
    void titlesInTheInterfaceLanguage();

private:
    // Lives for the whole run. Tests that count messages or expect none call Clear() first, so
    // that text from earlier steps does not mix in.
    std::unique_ptr<LogCapture> m_log;
    // Holds the generated movie of importDateBeforeFootageDate().
    QTemporaryDir m_dir;
};

void TestHighlightGroups::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_dir.isValid());
}

// Runs after each data row too. The referent day is static and would otherwise reach the next
// test; resetAfterADayChange() begins by relying on there being none.
void TestHighlightGroups::cleanup()
{
    HighlightViewGroupByDate::ResetState();
}

// The type column is the number of the GroupRangeType: 0 for Today, 1 for a weekday, 2 for a
// month. Start and end are the first day inside the interval and the first day after it.
void TestHighlightGroups::dateGroups_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("type");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");

    // A null end stands for an interval without an upper limit, which is how later days and even
    // the next year fall into Today.
    const QDate none;
    QTest::newRow("the referent day") << KSunday << "Today" << 0 << KSunday << none;
    QTest::newRow("a later day shares Today") << QDate(2026, 12, 14) << "Today" << 0 << KSunday << none;
    QTest::newRow("next year shares Today") << QDate(2027, 2, 1) << "Today" << 0 << KSunday << none;
    QTest::newRow("yesterday") << QDate(2026, 12, 12) << "Saturday" << 1 << QDate(2026, 12, 12) << QDate(2026, 12, 13);
    // The last day with a weekday title. 6 December, one day earlier, is a Sunday like the
    // referent day and goes to its month, so the weekday titles stay distinct.
    QTest::newRow("six days before") << QDate(2026, 12, 7) << "Monday" << 1 << QDate(2026, 12, 7) << QDate(2026, 12, 8);
    QTest::newRow("seven days before") << QDate(2026, 12, 6) << "December 2026" << 2 << QDate(2026, 12, 1)
                                       << QDate(2027, 1, 1);
    QTest::newRow("last month") << QDate(2026, 11, 30) << "November 2026" << 2 << QDate(2026, 11, 1)
                                << QDate(2026, 12, 1);
    QTest::newRow("years before") << QDate(2019, 2, 28) << "February 2019" << 2 << QDate(2019, 2, 1)
                                  << QDate(2019, 3, 1);
}

// Checks a row by two ways that must agree: the interval computed straight from the video, and the
// group and identifier obtained through the general HighlightViewGroup functions.
void TestHighlightGroups::dateGroups()
{
    QFETCH(QDate, day);
    QFETCH(QString, title);
    QFETCH(int, type);
    QFETCH(QDate, start);
    QFETCH(QDate, end);

    HighlightViewGroupByDate::sReferentDate = KSunday;
    // Early and late in the day: the group is the calendar day's.
    for (int hour : {0, 23}) {
        const MediaFile video = VideoOn(day, hour);
        QDateTime from;
        QDateTime to;
        // Starts as a month so that a call which left it untouched would show up in the rows
        // expecting another type.
        HighlightViewGroupByDate::GroupRangeType kind = HighlightViewGroupByDate::GRT_Month;
        HighlightViewGroupByDate::GetGroupTimeRange(video, from, to, kind);
        QCOMPARE(int(kind), type);
        QCOMPARE(from, start.startOfDay());
        // Today has no end, so the output must be a null QDateTime there.
        QCOMPARE(to, end.isValid() ? end.startOfDay() : QDateTime());

        std::unique_ptr<HighlightViewGroup> group(
            HighlightViewGroup::CreateGroup(HighlightViewGroup::GB_Date, HighlightOf(video)));
        QVERIFY(group);
        QCOMPARE(group->GetGroupTitle(), title);
        QCOMPARE(group->GetId(), Ms(start));
        QCOMPARE(HighlightViewGroup::GetGroupIdentifier(HighlightViewGroup::GB_Date, HighlightOf(video)), Ms(start));
        QVERIFY(group->MightContainMovieHighlights(video));
        // Compared by address: the group itself hands out the function its list is to be sorted
        // with.
        QVERIFY(group->GetGroupsCompareFunction() == &CompareHighlightGroupsByDate);
    }
    // A referent day that is already set must survive the building of groups, also for videos
    // dated after it.
    QCOMPARE(HighlightViewGroupByDate::sReferentDate, KSunday);
}

// Sorts one Today group, six weekday groups and two month groups given in mixed order, and expects
// the newest first.
void TestHighlightGroups::dateGroupsOrder()
{
    HighlightViewGroupByDate::sReferentDate = KSunday;
    QList<HighlightViewGroup*> groups;
    for (const QDate& day : {QDate(2026, 11, 2), QDate(2026, 12, 9), KSunday, QDate(2026, 12, 2), QDate(2026, 12, 12),
                             QDate(2026, 12, 7), QDate(2026, 12, 10), QDate(2026, 12, 8), QDate(2026, 12, 11)})
        groups << HighlightViewGroupByDate::CreateGroup(VideoOn(day));
    std::sort(groups.begin(), groups.end(), &CompareHighlightGroupsByDate);
    QStringList titles;
    for (HighlightViewGroup* group : groups)
        titles << group->GetGroupTitle();
    // Freed before the comparison, because a failing QCOMPARE returns from the function at once
    // and the raw pointers would be lost.
    qDeleteAll(groups);
    QCOMPARE(titles, QStringList({"Today", "Saturday", "Friday", "Thursday", "Wednesday", "Tuesday", "Monday",
                                  "December 2026", "November 2026"}));

    // Two videos of one day share the group.
    QCOMPARE(HighlightViewGroupByDate::CreateGroupId(VideoOn(QDate(2026, 12, 9), 8)),
             HighlightViewGroupByDate::CreateGroupId(VideoOn(QDate(2026, 12, 9), 21)));
}

// With 3 December as the referent day, 28 November is five days back and gets its weekday, while
// 20 November is thirteen days back and gets the month. Saturday starts on the 28th and November
// on the 1st, so Saturday sorts first.
void TestHighlightGroups::weekdayBeforeItsMonth()
{
    HighlightViewGroupByDate::sReferentDate = QDate(2026, 12, 3);
    std::unique_ptr<HighlightViewGroupByDate> saturday(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2026, 11, 28))));
    std::unique_ptr<HighlightViewGroupByDate> november(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2026, 11, 20))));
    QCOMPARE(saturday->GetGroupTitle(), QString("Saturday"));
    QCOMPARE(saturday->GetId(), Ms(QDate(2026, 11, 28)));
    QCOMPARE(november->GetGroupTitle(), QString("November 2026"));
    QVERIFY(CompareHighlightGroupsByDate(saturday.get(), november.get()));
    // The reverse must be false as well, since std::sort needs a strict order.
    QVERIFY(!CompareHighlightGroupsByDate(november.get(), saturday.get()));
}

void TestHighlightGroups::membership()
{
    HighlightViewGroupByDate::sReferentDate = KSunday;
    std::unique_ptr<HighlightViewGroupByDate> december(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2026, 12, 2))));
    std::unique_ptr<HighlightViewGroupByDate> saturday(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2026, 12, 12))));
    std::unique_ptr<HighlightViewGroupByDate> today(HighlightViewGroupByDate::CreateGroup(VideoOn(KSunday)));
    // A month answers for the weekday and Today videos inside it: the test only finds
    // the groups a removal has to look at.
    QVERIFY(december->MightContainMovieHighlights(VideoOn(QDate(2026, 12, 12))));
    // 23:00 on 30 November and 00:00 on 1 January lie just outside December: the start belongs to
    // the interval, the end does not.
    QVERIFY(!december->MightContainMovieHighlights(VideoOn(QDate(2026, 11, 30), 23)));
    QVERIFY(!december->MightContainMovieHighlights(VideoOn(QDate(2027, 1, 1), 0)));
    QVERIFY(saturday->MightContainMovieHighlights(VideoOn(QDate(2026, 12, 12), 0)));
    // Sunday's midnight is exactly Saturday's end and so already outside it.
    QVERIFY(!saturday->MightContainMovieHighlights(VideoOn(KSunday, 0)));
    QVERIFY(today->MightContainMovieHighlights(VideoOn(QDate(2030, 1, 1))));
    QVERIFY(!today->MightContainMovieHighlights(VideoOn(QDate(2026, 12, 12), 23)));
}

// Groups by video take the title from the file name without its extension, the identifier from the
// video's first path, and their order from the date.
void TestHighlightGroups::videoGroups()
{
    const MediaFile video = Video("M0010023.MP4", QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    std::unique_ptr<HighlightViewGroup> group(
        HighlightViewGroup::CreateGroup(HighlightViewGroup::GB_Parent, HighlightOf(video)));
    QVERIFY(group);
    QCOMPARE(group->GetGroupTitle(), QString("M0010023"));
    QCOMPARE(static_cast<HighlightViewGroupByParent*>(group.get())->GetGroupTitle(), QString("M0010023"));
    QCOMPARE(group->GetId(), video.GetFiles().first());
    QCOMPARE(HighlightViewGroup::GetGroupIdentifier(HighlightViewGroup::GB_Parent, HighlightOf(video)),
             video.GetFiles().first());
    QVERIFY(group->MightContainMovieHighlights(video));
    QVERIFY(!group->MightContainMovieHighlights(Video("M0010024.MP4", QDateTime())));

    // The newer video first; lower-case names get upper-case titles.
    std::unique_ptr<HighlightViewGroup> newer(HighlightViewGroupByParent::CreateGroup(
        Video("kv_0007.mp4", QDateTime(QDate(2026, 12, 5), QTime(9, 0)))));
    QCOMPARE(newer->GetGroupTitle(), QString("KV_0007"));
    // Imported on 5 December against 1 December; both directions are asked to show that the order
    // is strict.
    QVERIFY(CompareHighlightGroupsByParent(newer.get(), group.get()));
    QVERIFY(!CompareHighlightGroupsByParent(group.get(), newer.get()));
    QVERIFY(group->GetGroupsCompareFunction() == &CompareHighlightGroupsByParent);

    m_log->Clear();
    // A MediaFile without any path is a broken precondition: it is reported in the log, and a
    // group with an empty identifier still comes back.
    std::unique_ptr<HighlightViewGroupByParent> pathless(HighlightViewGroupByParent::CreateGroup(MediaFile()));
    QVERIFY(m_log->Contains("Assertion '_parentMovie.GetFileCount() > 0' failed"));
    QCOMPARE(pathless->GetId(), QString());
}

void TestHighlightGroups::importDateBeforeFootageDate()
{
    // Recorded on Monday 7 December at noon UTC, imported on Saturday 12 December.
    const QString path = QDir(m_dir.path()).filePath("KV_0042.MP4");
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
    // Noon keeps the footage on 7 December in local time for zones from UTC-12 up to just short of
    // UTC+12.
    const QDateTime recorded(QDate(2026, 12, 7), QTime(12, 0), Qt::UTC);
    // MP4 files count creation time in seconds from 1904 in UTC. This moment is 3879489600, which
    // still fits in 32 unsigned bits.
    options.creationTime = quint32(QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).secsTo(recorded));
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, nullptr, &error), qPrintable(error));

    HighlightViewGroupByDate::sReferentDate = KSunday;
    // Without an import date the group has to fall back on the date recorded in the file.
    const MediaFile footageOnly(path, false);
    QCOMPARE(footageOnly.GetFootageDateTime().date(), QDate(2026, 12, 7));
    std::unique_ptr<HighlightViewGroupByDate> monday(HighlightViewGroupByDate::CreateGroup(footageOnly));
    QCOMPARE(monday->GetGroupTitle(), QString("Monday"));

    // The same file, now with an import date five days after the recording; that date has to win.
    const MediaFile imported(path, false, false, "SERIAL", "session", "1", QString(),
                             QDateTime(QDate(2026, 12, 12), QTime(18, 30)));
    std::unique_ptr<HighlightViewGroupByDate> saturday(HighlightViewGroupByDate::CreateGroup(imported));
    QCOMPARE(saturday->GetGroupTitle(), QString("Saturday"));
    // Without its import date the file counts as Monday's, which lies before Saturday's interval.
    QVERIFY(!saturday->MightContainMovieHighlights(footageOnly));
    // Drops the manager's hold on the movie before the temporary folder goes.
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

void TestHighlightGroups::resetAfterADayChange()
{
    // cleanup() has left no referent day, and that alone counts as a need to reset.
    QVERIFY(HighlightViewGroup::IsResetGroupsNeeded(HighlightViewGroup::GB_Date));
    std::unique_ptr<HighlightViewGroup> group(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2020, 5, 5))));
    // Building the first group has set the referent day to the current one, whatever the date of
    // the video.
    QCOMPARE(HighlightViewGroupByDate::sReferentDate, QDate::currentDate());
    QVERIFY(!HighlightViewGroup::IsResetGroupsNeeded(HighlightViewGroup::GB_Date));

    // The program ran past midnight: the groups are built again around the new day.
    HighlightViewGroupByDate::sReferentDate = QDate::currentDate().addDays(-1);
    QVERIFY(HighlightViewGroup::IsResetGroupsNeeded(HighlightViewGroup::GB_Date));
    HighlightViewGroup::ResetState(HighlightViewGroup::GB_Date);
    QVERIFY(!HighlightViewGroupByDate::sReferentDate.isValid());
    std::unique_ptr<HighlightViewGroup> today(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate::currentDate())));
    QCOMPARE(today->GetGroupTitle(), QString("Today"));
    QVERIFY(!HighlightViewGroup::IsResetGroupsNeeded(HighlightViewGroup::GB_Date));

    // Groups by video depend on no day: they ask for no reset, and resetting them must leave the
    // date groups' state alone.
    QVERIFY(!HighlightViewGroup::IsResetGroupsNeeded(HighlightViewGroup::GB_Parent));
    HighlightViewGroup::ResetState(HighlightViewGroup::GB_Parent);
    QVERIFY(HighlightViewGroupByDate::sReferentDate.isValid());
}

void TestHighlightGroups::unknownGrouping()
{
    // A grouping forced by a cast, for which each entry point must log an assertion and return a
    // harmless value: null, an empty string or false.
    const auto unknown = HighlightViewGroup::GroupBy(2);
    m_log->Clear();
    QVERIFY(!HighlightViewGroup::CreateGroup(unknown, HighlightOf(VideoOn(KSunday))));
    QCOMPARE(HighlightViewGroup::GetGroupIdentifier(unknown, HighlightOf(VideoOn(KSunday))), QString());
    QVERIFY(!HighlightViewGroup::IsResetGroupsNeeded(unknown));
    HighlightViewGroup::ResetState(unknown);
    // One message for each of the four calls above.
    QCOMPARE(m_log->Text().count("Assertion 'false' failed"), 4);

    m_log->Clear();
    // Days run from 1 for Monday to 7 for Sunday, as in QDate. The valid ends 7 and 1 must stay
    // silent; 0 and 13, one step outside, give empty names and an assertion.
    QCOMPARE(HighlightViewGroupByDate::GetDayInWeekNameTr(7), QString("Sunday"));
    QCOMPARE(HighlightViewGroupByDate::GetMonthNameTr(1), QString("January"));
    QVERIFY(!m_log->Contains("Assertion"));
    QCOMPARE(HighlightViewGroupByDate::GetDayInWeekNameTr(0), QString());
    QCOMPARE(HighlightViewGroupByDate::GetMonthNameTr(13), QString());
    QVERIFY(m_log->Contains("Assertion '(day >= 1) && (day <= 7)' failed"));
    QVERIFY(m_log->Contains("Assertion '(month >= 1) && (month <= 12)' failed"));

    // A video without any date joins the referent day's Today group.
    HighlightViewGroupByDate::sReferentDate = KSunday;
    m_log->Clear();
    std::unique_ptr<HighlightViewGroup> undated(HighlightViewGroupByDate::CreateGroup(Video("KV_0001.MP4", QDateTime())));
    QCOMPARE(undated->GetGroupTitle(), QString("Today"));
    QCOMPARE(undated->GetId(), Ms(KSunday));
    // The missing date must be replaced before the interval is built, so the check of the start
    // does not fail.
    QVERIFY(!m_log->Contains("startInterval.isValid()"));
}

void TestHighlightGroups::midnightSkippedByTheClock()
{
    // On Sunday 8 March 2026 the clocks of Havana go from 00:00 straight to 01:00.
    LocalZone zone("America/Havana");
    const QDate day(2026, 3, 8);
    // Shows that the zone is in force: 00:30 does not exist on that day, so Qt either calls it
    // invalid or moves it. Without the zone's data the test stops here instead of in a less clear
    // check below.
    QVERIFY(!QDateTime(day, QTime(0, 30)).isValid() || QDateTime(day, QTime(0, 30)).time() != QTime(0, 30));
    m_log->Clear();
    // The day is tried as the referent day itself, which gives Today, and from two days later,
    // which gives a weekday group.
    for (const QDate& referent : {day, QDate(2026, 3, 10)}) {
        HighlightViewGroupByDate::sReferentDate = referent;
        std::unique_ptr<HighlightViewGroupByDate> group(HighlightViewGroupByDate::CreateGroup(VideoOn(day)));
        QVERIFY(group->GetStartInterval().isValid());
        QCOMPARE(group->GetStartInterval().date(), day);
        // The group starts at the first moment the day really has.
        QCOMPARE(group->GetStartInterval().time(), QTime(1, 0));
        QCOMPARE(group->GetId(), QString::number(group->GetStartInterval().toMSecsSinceEpoch()));
        QVERIFY(group->MightContainMovieHighlights(VideoOn(day, 1)));
    }
    // The day before ends where the skipped day starts.
    std::unique_ptr<HighlightViewGroupByDate> saturday(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2026, 3, 7))));
    QCOMPARE(saturday->GetGroupTitle(), QString("Saturday"));
    QCOMPARE(saturday->GetEndInterval().time(), QTime(1, 0));
    QVERIFY(!m_log->Contains("startInterval.isValid()"));
}

void TestHighlightGroups::titlesInTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("sunday");
    QTest::addColumn<QString>("march");
    QTest::newRow("German") << "de_DE" << "Sonntag" << "März 2016";
    // French writes day and month names in lower case; as titles they are expected with a capital.
    QTest::newRow("French, as a title") << "fr_FR" << "Dimanche" << "Mars 2016";
    QTest::newRow("English") << "en_GB" << "Sunday" << "March 2016";
}

void TestHighlightGroups::titlesInTheInterfaceLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, sunday);
    QFETCH(QString, march);
    // The program sets the chosen interface language as the default locale at its start.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const QString day = HighlightViewGroupByDate::GetDayInWeekNameTr(7);
    // No referent day is set, so this call takes the current one; 2016 lies far enough back to
    // give a month group.
    std::unique_ptr<HighlightViewGroup> group(HighlightViewGroupByDate::CreateGroup(VideoOn(QDate(2016, 3, 10))));
    // Put back before the first check that can return, so that a failing row does not pass its
    // language on.
    QLocale::setDefault(before);
    QVERIFY(group);
    // Read after the old locale is back, so the title must have been fixed when the group was
    // built.
    const QString month = group->GetGroupTitle();
    QCOMPARE(day, sunday);
    QCOMPARE(month, march);
}

int main(int argc, char* argv[])
{
    // Constructed first and therefore destroyed last, after the application object.
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VideoFilesManager::Instance();
    TestHighlightGroups test;
    const int result = QTest::qExec(&test, argc, argv);
    // Released while the application object still exists.
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightgroups.moc"
