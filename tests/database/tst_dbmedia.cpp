/*
 * Drives a DbManager's media and tag functions against a real database file in a temporary folder.
 * QtTest runs init before each test function, and before each data row of one, so every case
 * starts with a new folder and an opened manager, which cleanup destroys again. Writes mostly go
 * through the manager and are checked in two ways: by reading them back through it, or by running
 * SQL on the same file with DbTest. The second way shows the stored text and the rows that a
 * refused call must leave alone. Two cases go further, with a second process that is killed while
 * writing and with a copy of the bare file.
 */
#include "DbManager.h"
#include "DbTestSupport.h"
#include "TestTime.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using Varnesk::DbManager;
using MediaEntry = DbManager::MediaDbEntry;

namespace {

// The path is built from the id, so two ids never collide on the unique filepath column: "d1"
// gives /lib/d1.MP4. The type is 0 and the order id "1" for every entry, which leaves camera,
// session and dates for the caller to vary.
MediaEntry Video(const QString& id, const QString& camera, const QString& session, const QString& importDate,
                 const QDateTime& created)
{
    return MediaEntry(id, {"/lib/" + id + ".MP4"}, 0, camera, session, "1", importDate, created);
}

// Returns an empty map when the read fails, just as for a table without rows. Ids are the table's
// primary key, so keying by id drops no row.
QMap<QString, MediaEntry> ReadAll(DbManager& db)
{
    QList<MediaEntry> media;
    QMap<QString, MediaEntry> byId;
    if (!db.GetLocalMediaList(media))
        return byId;
    for (const MediaEntry& entry : qAsConst(media))
        byId.insert(entry.id, entry);
    return byId;
}

// QMap returns its keys in ascending order, so expected lists must be sorted too, whatever the
// order of insertion.
QStringList Ids(DbManager& db)
{
    return ReadAll(db).keys();
}

} // namespace

// Lets addColumn and QFETCH carry the entry in a QVariant. The macro has to stand at global scope,
// so it comes after the unnamed namespace and names the type in full.
Q_DECLARE_METATYPE(DbManager::MediaDbEntry)

class TestDbMedia : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyTableReadsNothing();
    void rowsReadBackAsWritten_data();
    void rowsReadBackAsWritten();
    void datesAreStoredAsSortableUtcText();
    void newMediaUpdatesItsSession();
    void duplicatePathIsRefused();
    void deletesOnlyTheGivenIds_data();
    void deletesOnlyTheGivenIds();
    void deletesLongLists();
    void tagsAreReadByType();
    void otherThreadIsLoggedOnly();
    void killedWriterLosesNoReportedRow();
    void idleManagerFlushesWritesIntoTheFile();

private:
    // Both objects are replaced for every case. The manager works inside this folder, so the
    // folder must outlive it.
    QTemporaryDir* m_dir = nullptr;
    DbManager* m_db = nullptr;
    QString DbFile() const { return m_db->GetDbFilepath(); }
};

// The folder comes first because the manager is given its path. When the check fails, QtTest does
// not run the test function.
void TestDbMedia::init()
{
    m_dir = new QTemporaryDir;
    m_db = new DbManager(m_dir->path());
    QVERIFY(m_db->InitDBManager());
}

void TestDbMedia::cleanup()
{
    // The manager goes first: QTemporaryDir deletes its files when destroyed, and some platforms
    // refuse to delete a file that is still open.
    delete m_db;
    delete m_dir;
}

void TestDbMedia::emptyTableReadsNothing()
{
    // Starting with one entry tells two results apart: finding no rows must return true, and it
    // must not clear the caller's list. A caller that reuses a list has to clear it first.
    QList<MediaEntry> media{MediaEntry("kept", {}, 0, {}, {}, {}, {}, {})};
    QVERIFY(m_db->GetLocalMediaList(media));
    QCOMPARE(media.size(), 1); // entries already held stay
}

// Expected paths have a column of their own because they can differ from what was written: a row's
// paths share one text column, and a semicolon inside a path reads back as a separator.
void TestDbMedia::rowsReadBackAsWritten_data()
{
    QTest::addColumn<DbManager::MediaDbEntry>("entry");
    QTest::addColumn<QStringList>("expectedPaths");

    // The 250 ms would be lost if the stored text stopped at whole seconds. Local time also makes
    // the value pass through the conversion to UTC and back.
    const QDateTime created(QDate(2021, 6, 1), QTime(9, 30, 15, 250), Qt::LocalTime);
    QTest::newRow("video with session")
        << MediaEntry("a1", {"/lib/Originals/20210601_100000/V1.MP4"}, 0, "SN1", "12", "3", "20210601_100000",
                      created)
        << QStringList{"/lib/Originals/20210601_100000/V1.MP4"};
    QTest::newRow("photo series") << MediaEntry("a2", {"/lib/S0001.JPG", "/lib/S0002.JPG"}, 6, "SN1", "", "", "", {})
                                  << QStringList({"/lib/S0001.JPG", "/lib/S0002.JPG"});
    QTest::newRow("path with semicolon splits") << MediaEntry("a3", {"/lib/a;b.JPG"}, 5, "", "", "", "", {})
                                                << QStringList({"/lib/a", "b.JPG"});
    // Pasted into a statement, the single quotes in the path and in the camera id would end the
    // SQL text early.
    QTest::newRow("quotes and unicode") << MediaEntry("a5", {"/lib/it's \"ü\".MP4"}, 3, "S'N", "7", "1", "x", {})
                                        << QStringList{"/lib/it's \"ü\".MP4"};
}

void TestDbMedia::rowsReadBackAsWritten()
{
    QFETCH(DbManager::MediaDbEntry, entry);
    QFETCH(QStringList, expectedPaths);
    QVERIFY(m_db->InsertLocalMedia(entry));

    const QMap<QString, MediaEntry> rows = ReadAll(*m_db);
    // Also guards the next step, as first() may not be called on an empty map.
    QCOMPARE(rows.keys(), QStringList{entry.id});
    const MediaEntry read = rows.first();
    QCOMPARE(read.filepaths, expectedPaths);
    QCOMPARE(read.type, entry.type);
    QCOMPARE(read.importCameraId, entry.importCameraId);
    QCOMPARE(read.sessionId, entry.sessionId);
    QCOMPARE(read.sessionOrderId, entry.sessionOrderId);
    QCOMPARE(read.sessionImportDate, entry.sessionImportDate);
    // An entry without a date must come back without one, not with some default; the values are
    // compared only when there is one.
    QCOMPARE(read.sessionCreatedDate.isValid(), entry.sessionCreatedDate.isValid());
    if (entry.sessionCreatedDate.isValid())
        QCOMPARE(read.sessionCreatedDate, entry.sessionCreatedDate);
}

void TestDbMedia::datesAreStoredAsSortableUtcText()
{
    // Local, UTC and offset date-times are all stored in one form, so that the stored texts
    // compare in time order.
    const QDateTime utc(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    // The session is left empty in all three entries, so no insert passes its date on to the
    // others.
    QVERIFY(m_db->InsertLocalMedia(Video("d1", "SN1", "", "", utc)));
    // One second before d1, at 11:59:59 UTC, but written as 16:59:59+05:00. Stored as given, its
    // text would sort behind d1's 12:00:00.
    QVERIFY(m_db->InsertLocalMedia(Video("d2", "SN1", "", "", utc.addSecs(-1).toOffsetFromUtc(5 * 3600))));
    QVERIFY(m_db->InsertLocalMedia(Video("d3", "SN1", "", "", utc.addSecs(1).toLocalTime())));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), "select session_created_date from movie where id = 'd1'"),
             QString("2020-01-01T12:00:00.000Z"));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), "select group_concat(id) from (select id from movie order by "
                                            "session_created_date)"),
             QString("d2,d1,d3"));
}

// Camera and session number together identify a session. Inserting one more entry gives its import
// and creation dates to all rows of that session, so the rows always agree.
void TestDbMedia::newMediaUpdatesItsSession()
{
    const QDateTime day1(QDate(2022, 3, 1), QTime(8, 0), Qt::UTC);
    for (const char* id : {"v1", "v2", "v3"})
        QVERIFY(m_db->InsertLocalMedia(Video(id, "SN1", "5", "20220301_080000", day1)));
    QVERIFY(m_db->InsertLocalMedia(Video("other", "SN2", "5", "20220301_080000", day1)));
    // Same camera but no session number: an empty number must not count as a session shared by all
    // such rows.
    QVERIFY(m_db->InsertLocalMedia(Video("nosession", "SN1", "", "20220301_080000", day1)));

    const QDateTime day2 = day1.addDays(1);
    QVERIFY(m_db->InsertLocalMedia(Video("v4", "SN1", "5", "20220302_090000", day2)));

    const QMap<QString, MediaEntry> rows = ReadAll(*m_db);
    for (const char* id : {"v1", "v2", "v3", "v4"}) {
        QCOMPARE(rows.value(id).sessionImportDate, QString("20220302_090000"));
        QCOMPARE(rows.value(id).sessionCreatedDate, day2);
    }
    // Same session number on another camera, and media without a session, stay as they were.
    for (const char* id : {"other", "nosession"}) {
        QCOMPARE(rows.value(id).sessionImportDate, QString("20220301_080000"));
        QCOMPARE(rows.value(id).sessionCreatedDate, day1);
    }
}

// The insert and the session update have to succeed or fail as one. Comparing full dumps catches a
// change in any row, not just in the refused one.
void TestDbMedia::duplicatePathIsRefused()
{
    const MediaEntry first("p1", {"/lib/V1.MP4"}, 0, "SN1", "1", "1", "20200101_000000", {});
    QVERIFY(m_db->InsertLocalMedia(first));
    const QString before = DbTest::SqliteOutput(DbFile(), ".dump");

    DbTest::LogCapture log;
    // Same paths under another id in an existing session: neither the row nor the session
    // update may be written.
    const MediaEntry again("p2", {"/lib/V1.MP4"}, 0, "SN1", "1", "2", "20990101_000000",
                           QDateTime::currentDateTimeUtc());
    // The session "1" of SN1 exists already, so a session update that outlived the failed insert
    // would show up as 20990101_000000 in the row of p1.
    QVERIFY(!m_db->InsertLocalMedia(again));
    QCOMPARE(log.Messages("[ERROR]").size(), 1);
    QVERIFY(log.Messages("[ERROR]").first().startsWith("Failed to exec query and add movie to the lib. Query: "));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), ".dump"), before);

    // Here the path is new and the id is taken, so the primary key refuses the row instead of the
    // unique path.
    QVERIFY(!m_db->InsertLocalMedia(MediaEntry("p1", {"/lib/V9.MP4"}, 0, {}, {}, {}, {}, {})));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), ".dump"), before);
}

void TestDbMedia::deletesOnlyTheGivenIds_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("one stored, one unknown") << QStringList({"b", "zz"}) << QStringList({"a", "c", "id"});
    // Nothing to delete is a success, and must not turn into a delete without a condition.
    QTest::newRow("empty list") << QStringList() << QStringList({"a", "b", "c", "id"});
    // Ids are values, never SQL: a column's name or quotes match no other row.
    QTest::newRow("column name") << QStringList{"filepath"} << QStringList({"a", "b", "c", "id"});
    // SQLite reads a double-quoted word that matches a column as that column. With ids pasted in
    // that way, the condition would compare id with itself and delete all four rows.
    QTest::newRow("the id named id") << QStringList{"id"} << QStringList({"a", "b", "c"});
    QTest::newRow("quotes") << QStringList({"a\") or 1=1 --", "b' or '1'='1"}) << QStringList({"a", "b", "c", "id"});
}

void TestDbMedia::deletesOnlyTheGivenIds()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, remaining);
    for (const char* id : {"a", "b", "c", "id"})
        QVERIFY(m_db->InsertLocalMedia(MediaEntry(id, {QString("/lib/%1.JPG").arg(id)}, 5, {}, {}, {}, {}, {})));
    // Ids that match no row do not make the call fail.
    QVERIFY(m_db->DeleteLocalMediaByIds(ids));
    QCOMPARE(Ids(*m_db), remaining);
}

void TestDbMedia::deletesLongLists()
{
    // More ids than SQLite takes parameters in one statement.
    QVERIFY(DbTest::Sqlite(DbFile(), "with recursive n(i) as (select 0 union all select i + 1 from n where i < 40001) "
                                     "insert into movie (id, filepath, type) select printf('%06x', i), '/lib/' || i, "
                                     "'5' from n; insert into movie (id, filepath, type) values ('keep', '/k', '5');"));
    // Must build the same texts as printf('%06x') above: six lower-case hex digits, so 40001
    // becomes 009c41. Both sequences include 0 and 40001, which makes 40002 ids.
    QStringList ids;
    for (int i = 0; i <= 40001; ++i)
        ids << QString("%1").arg(i, 6, 16, QChar('0'));
    QVERIFY(m_db->DeleteLocalMediaByIds(ids));
    QCOMPARE(Ids(*m_db), QStringList{"keep"});
    QVERIFY(m_db->DeleteLocalMediaById("keep"));
    QVERIFY(Ids(*m_db).isEmpty());
}

void TestDbMedia::tagsAreReadByType()
{
    DbTest::LogCapture log;
    QList<DbManager::TagDbEntry> tags;
    // A file created by this program has no tags table.
    QVERIFY(!m_db->GetTagsByType("place", tags));
    QVERIFY(log.Messages("[ERROR]").first().startsWith("Failed to exec query and select movies from the lib."));

    // The doubled quotes store the type of m5 as x' or '1'='1, the very text asked for at the end
    // of the test.
    QVERIFY(DbTest::Sqlite(DbFile(),
                           "create table if not exists tags (id text NOT NULL, tagtype text NOT NULL, tagvalue "
                           "text NOT NULL);"
                           "insert into tags values ('m2', 'place', 'beach'), ('m1', 'place', 'beach'), "
                           "('m3', 'place', 'alps'), ('m4', 'people', 'ann'), ('m5', 'x'' or ''1''=''1', 'q');"));
    QVERIFY(m_db->GetTagsByType("place", tags));
    QCOMPARE(tags.size(), 3);
    QStringList read;
    for (const DbManager::TagDbEntry& tag : qAsConst(tags)) {
        QCOMPARE(tag.tagType, QString("place"));
        read << tag.id + ":" + tag.tagValue;
    }
    // Ordered by value, then by id: alps before beach, and m1 before m2 although m2 was inserted
    // first.
    QCOMPARE(read, QStringList({"m3:alps", "m1:beach", "m2:beach"}));

    tags.clear();
    // The type is compared as a value. Pasted into the statement it would make the condition true
    // for all five rows instead of one.
    QVERIFY(m_db->GetTagsByType("x' or '1'='1", tags));
    QCOMPARE(tags.size(), 1);
}

void TestDbMedia::otherThreadIsLoggedOnly()
{
    DbTest::LogCapture log;
    // Starts as true, so the false expected below can only come from the call in the worker.
    bool result = true;
    QThread* worker = QThread::create([this, &result]() {
        QList<MediaEntry> media;
        result = m_db->GetLocalMediaList(media);
    });
    worker->start();
    // The result may be read, and the thread object deleted, only after the worker has finished.
    QVERIFY(worker->wait(VarneskTest::ScaledMs(10000)));
    delete worker;
    // The connection refuses a foreign thread; the call fails instead of crashing.
    QVERIFY(!result);
    const QStringList warnings = log.Messages("(WARN)");
    QCOMPARE(warnings.filter("Assertion 'QThread::currentThread() == this->thread()' failed").size(), 1);

    // The main thread goes on using the database.
    QVERIFY(m_db->InsertLocalMedia(MediaEntry("ok", {"/lib/ok"}, 5, {}, {}, {}, {}, {})));
    QCOMPARE(Ids(*m_db), QStringList{"ok"});
}

void TestDbMedia::killedWriterLosesNoReportedRow()
{
    // Another process inserts media one by one and is killed in the middle of its stream:
    // every insert it saw succeed is in the file, which stays sound and keeps each
    // session's rows equal.
    QProcess tool;
    // Sends the tool's error output to the test's own, so that standard output holds nothing but
    // the progress lines parsed below.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QCoreApplication::applicationDirPath() + "/db_story_tool", {"insert-loop", m_dir->path()});
    QString output;
    int reported = 0;
    QElapsedTimer timer;
    timer.start();
    // Ends on enough reported rows, on the time limit, or when the tool stops by itself; the check
    // after the kill tells the first case from the others.
    while (reported < 200 && timer.elapsed() < VarneskTest::ScaledMs(30000) && tool.state() != QProcess::NotRunning) {
        tool.waitForReadyRead(VarneskTest::ScaledMs(1000));
        output += QString::fromUtf8(tool.readAllStandardOutput());
        const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
        // Takes the number after the first space of the last line. A line read only in part gives
        // a smaller number, 12 instead of 123, so the count never claims more than was printed.
        if (!lines.isEmpty())
            reported = lines.last().section(' ', 1).toInt();
    }
    tool.kill();
    QVERIFY(tool.waitForFinished(VarneskTest::ScaledMs(5000)));
    QVERIFY2(reported >= 200, qPrintable(output.right(200)));
    // Rows reported between the last read and the kill are still in the pipe. They count as well,
    // so the number is worked out again.
    output += QString::fromUtf8(tool.readAllStandardOutput());
    reported = output.split('\n', Qt::SkipEmptyParts).last().section(' ', 1).toInt();

    // A new manager has to open the file as the killed process left it. It replaces the one from
    // init, and cleanup deletes it.
    delete m_db;
    m_db = new DbManager(m_dir->path());
    QVERIFY(m_db->InitDBManager());
    const QMap<QString, MediaEntry> rows = ReadAll(*m_db);
    // More rows than reported are fine: the kill can fall between a finished insert and the
    // printing of its line.
    QVERIFY2(rows.size() >= reported, qPrintable(QString("%1 rows, %2 reported").arg(rows.size()).arg(reported)));
    for (int n = 1; n <= reported; ++n)
        QVERIFY2(rows.contains(QString("m%1").arg(n)), qPrintable(QString("m%1 lost").arg(n)));
    for (const MediaEntry& row : rows)
        QCOMPARE(row.sessionImportDate, QString("20240501_090000"));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), "PRAGMA integrity_check"), QString("ok"));
    QCOMPARE(DbTest::SqliteOutput(DbFile(), "select count(*) from movie").toInt(), rows.size());
}

void TestDbMedia::idleManagerFlushesWritesIntoTheFile()
{
    // Shortly after the writes stop, the database file alone holds them: a copy of just
    // that file, as a backup would take it, has every row.
    for (const char* id : {"f1", "f2", "f3"})
        QVERIFY(m_db->InsertLocalMedia(Video(id, "SN1", "2", "20240101_000000", {})));
    QVERIFY(m_db->DeleteLocalMediaByIds({"f2"}));
    const QString copy = m_dir->filePath("copy.db");
    const auto rowsInCopy = [this, &copy]() {
        // QFile::copy does not overwrite, so the copy of the previous try must go first. A failed
        // copy gives an empty text, which simply leads to another try.
        QFile::remove(copy);
        if (!QFile::copy(DbFile(), copy))
            return QString();
        return DbTest::SqliteOutput(copy, "select group_concat(id) from (select id from movie order by id)");
    };
    // Between tries the macro runs the event loop, so event-driven work on this thread can go on.
    // Until the writes are in the main file, the copy lacks f1 and f3 or still holds f2.
    QTRY_COMPARE_WITH_TIMEOUT(rowsInCopy(), QString("f1,f3"), VarneskTest::ScaledMs(10000));
    QCOMPARE(DbTest::SqliteOutput(copy, "PRAGMA integrity_check"), QString("ok"));
}

QTEST_GUILESS_MAIN(TestDbMedia)
#include "tst_dbmedia.moc"
