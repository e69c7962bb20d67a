/*
 * Checks what DbManager does when it opens a database: setting up a new file, taking an older one
 * through the version steps up to 2.2, or refusing a file it cannot use and giving the reason. A
 * test builds its file in a Fixture, often with SQL that damages it, starts a LogCapture if it
 * checks messages, and then calls InitDBManager. Afterwards it compares the log, the stored
 * version, the schema and the rows, or a dump or hash taken before the call. Where the file is
 * inspected after a failure or compared byte for byte, the manager lives in a block of its own, so
 * that it is gone by then.
 */
#include "DbManager.h"
#include "DbTestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using Varnesk::DbManager;

namespace {

// The schema the program's own statements build, as the sqlite3 shell prints it.
const char KExpectedSchema[] =
    "CREATE TABLE database (version DOUBLE DEFAULT 1.2);\n"
    "CREATE TABLE story (id text primary key not null, name text, soundtrack_path text, is_outro_on integer NOT "
    "NULL);\n"
    "CREATE TABLE movie (id text primary key, filepath text NOT NULL, type text, import_camera_id text, session_id "
    "text, session_order_id text, session_import_date text, session_created_date datetime, UNIQUE (filepath));\n"
    "CREATE TABLE story_highlight (id text primary key not null, story_id text not null, order_num integer not "
    "null, movie_path text not null, highlight_id text not null, highlight_start real not null, highlight_end real "
    "not null, audio_volume real not null);\n"
    "CREATE TABLE story_highlight_overlay (id text primary key not null, story_highlight_id text not null, "
    "overlay_type integer not null, overlay_origin integer not null,overlay_data text);\n"
    "CREATE INDEX movie_camera_session ON movie (import_camera_id, session_id);\n"
    "CREATE INDEX story_highlight_story ON story_highlight (story_id, order_num);\n"
    "CREATE INDEX story_highlight_overlay_item ON story_highlight_overlay (story_highlight_id);";

// Expected only in files that started before version 1.2; a newly created file has no tags table.
const char KTagsSchema[] = "CREATE TABLE tags (id text NOT NULL, tagtype text NOT NULL, tagvalue text NOT NULL);\n"
                           "CREATE INDEX tags_type ON tags (tagtype, tagvalue, id);";

// Creation times of the fixtures' camera videos, as their movie headers would give them.
const QHash<QString, quint32> KHeaderTimes = {
    {"/lib/V1.MP4", 1600000000u}, {"/lib/V2.MP4", 1500000000u}, {"/lib/V3.MP4", 1700000000u},
    {"/lib/V5.MP4", 1400000000u}};

// Stands in for the reading of real movie headers, so the fixtures need no video files. For a path
// not in the table it returns false and leaves creationTime untouched, which is how V7.mp4 gets to
// the fallback on its file date.
bool ReadHeaderTime(const QString& path, quint32& creationTime)
{
    const auto found = KHeaderTimes.constFind(path);
    if (found == KHeaderTimes.constEnd())
        return false;
    creationTime = *found;
    return true;
}

// Steps rename and rebuild tables, so a migrated file can list the same statements in another
// order than a new one. Sorting removes that difference but still shows a missing, additional or
// doubled statement.
QStringList SortedLines(const QString& text)
{
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// Stricter than comparing dumps: it also notices writes that change no row, such as one to the
// file header. A file that cannot be opened gives an empty array.
QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Keeps the lines about creation, the found version and each step, in the order logged. Other
// messages can then come and go without breaking the comparisons.
QStringList StepLines(const QStringList& messages)
{
    QStringList steps;
    for (const QString& message : messages) {
        if (message.startsWith("Updating database to version") || message.startsWith("Current database version")
            || message.startsWith("Database doesn't exists"))
            steps << message;
    }
    return steps;
}

// Oldest step first, as logged. ExpectedStepLines cuts the version out by position, so each text
// must start with "Updating database to version " and a three-character number.
const QStringList KStepMessages = {
    "Updating database to version 1.5 : removing 'scrubthumb' and 'thumbnail' columns from 'movie' table",
    "Updating database to version 1.6 : removing 'filesize', 'length', 'date' and 'lastimport' columns from "
    "'movie' table",
    "Updating database to version 1.7", "Updating database to version 1.8", "Updating database to version 1.9",
    "Updating database to version 2.0", "Updating database to version 2.1", "Updating database to version 2.2"};

// The step lines logged when migrating from the given version.
QStringList ExpectedStepLines(double from)
{
    QStringList lines;
    // This step has no entry in KStepMessages, so it is added by hand, in front of the others.
    if (from < 1.2)
        lines << "Updating database to version 1.2";
    for (const QString& message : KStepMessages) {
        // The fixed part of the message is 29 characters long, so the number starts at index 29.
        // Text and argument are parsed to the same double, which keeps the comparison below exact.
        const double stepVersion = message.mid(29, 3).toDouble();
        // The 1.5 and 1.6 lines belong together: both are expected for any version below 1.6. From
        // 1.5 the list therefore starts with the 1.5 line, and from 1.6 it starts with 1.7.
        const double version = stepVersion == 1.5 ? 1.6 : stepVersion;
        if (from < version)
            lines << message;
    }
    return lines;
}

DbManager::MediaDbEntry FindMedia(const QList<DbManager::MediaDbEntry>& media, const QString& id)
{
    for (const DbManager::MediaDbEntry& entry : media) {
        if (entry.id == id)
            return entry;
    }
    // A missing id gives type -1, which no test expects, so a comparison of the type fails instead
    // of reading past the list.
    DbManager::MediaDbEntry missing;
    missing.type = -1;
    return missing;
}

// Owns the temporary folder of one test. The data folder is only a path at first: CreateOlder
// makes it, and otherwise the manager has to. Declare the fixture before the manager, so that the
// folder is removed after the manager is gone.
class Fixture
{
public:
    QString DataPath() const { return m_dir.path() + "/data"; }
    // Must match the name DbManager chooses by itself; freshDatabaseHasTheSchema compares the two.
    QString DbFile() const { return DataPath() + "/KorvaneOstrelMorvel.db"; }
    QString MediaPath() const { return m_dir.path(); }

    // The additional SQL comes after the statements that build the old version, so it can add to
    // that database or break it.
    bool CreateOlder(const QString& version, const QString& extraSql = QString())
    {
        QDir().mkpath(DataPath());
        return DbTest::Sqlite(DbFile(), DbTest::OlderDatabaseSql(version, MediaPath()) + extraSql);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

// There is no init or cleanup here: each test builds its own file before a manager exists, because
// the state of the file at opening is what varies.
class TestDbMigrations : public QObject
{
    Q_OBJECT
private slots:
    void freshDatabaseHasTheSchema();
    void migratesEveryOlderVersion_data();
    void migratesEveryOlderVersion();
    void failedStepKeepsLastGoodVersion_data();
    void failedStepKeepsLastGoodVersion();
    void unreadableVersionFails_data();
    void unreadableVersionFails();
    void emptyFileIsSetUpAsNew();
    void foreignLayoutFails_data();
    void foreignLayoutFails();
    void fileFormatSqliteOnlyReadsIsDamaged();
    void currentVersionRunsNoStep();
    void newerVersionIsLeftUnchanged();
    void uncreatableDataFolderFails();
};

void TestDbMigrations::freshDatabaseHasTheSchema()
{
    Fixture fixture;
    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        QCOMPARE(db.GetDbFilepath(), fixture.DbFile());
        // Constructing the manager opens nothing; it becomes valid through InitDBManager.
        QVERIFY(!db.IsValid());
        QVERIFY(db.InitDBManager());
        QVERIFY(db.IsValid());
    }
    // Compared without sorting: in a new file even the order of the statements is fixed.
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".schema"), QString(KExpectedSchema));
    QCOMPARE(DbTest::StoredVersion(fixture.DbFile()), QString("2.2"));
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), "select count(*) from movie"), QString("0"));
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), "PRAGMA integrity_check"), QString("ok"));

    // A new file is not written in its final layout. It starts as version 1.2 and runs the same
    // eight steps as an old file, so a change to a step changes new databases as well.
    const QStringList expected = QStringList{"Database doesn't exists. It will be created.",
                                             "Current database version: 1.2"}
                                 + ExpectedStepLines(1.2);
    QCOMPARE(StepLines(log.Messages()), expected);
    QVERIFY(log.Messages("{FATAL}").isEmpty());
    QVERIFY(log.Messages("[ERROR]").isEmpty());
}

void TestDbMigrations::migratesEveryOlderVersion_data()
{
    QTest::addColumn<QString>("version");
    // 1.1 stands for all files from before 1.2, hence the name of its row.
    for (const QString& version : DbTest::KOlderVersions)
        QTest::newRow(qPrintable(version == "1.1" ? QString("before 1.2") : version)) << version;
}

void TestDbMigrations::migratesEveryOlderVersion()
{
    QFETCH(QString, version);
    const double from = version.toDouble();
    Fixture fixture;
    QVERIFY(fixture.CreateOlder(version));
    // Makes sure the fixture really has the old version; otherwise the test could pass without
    // running the steps it is meant for.
    QCOMPARE(DbTest::StoredVersion(fixture.DbFile()), version);
    // A camera video whose movie header cannot be read: its file's own date stands in.
    QFile video(fixture.MediaPath() + "/V7.mp4");
    QVERIFY(video.open(QIODevice::WriteOnly));
    video.close();

    DbTest::LogCapture log;
    DbManager db(fixture.DataPath());
    // Has to be set before InitDBManager, because the creation dates are filled in during the
    // steps it runs.
    db.SetMovieCreationTimeReader(&ReadHeaderTime);
    QVERIFY(db.InitDBManager());

    // The 'g' format drops trailing zeros, so a file of version 2.0 is logged as version 2.
    QCOMPARE(StepLines(log.Messages()),
             QStringList{"Current database version: " + QString::number(from, 'g', 6)} + ExpectedStepLines(from));
    QVERIFY(log.Messages("{FATAL}").isEmpty());
    QCOMPARE(DbTest::StoredVersion(fixture.DbFile()), QString("2.2"));
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), "PRAGMA integrity_check"), QString("ok"));
    // The same layout as a new file; files from before 1.2 also keep the legacy tags table.
    // (A file from before 1.2 keeps its own version column default.)
    QStringList expectedSchema = SortedLines(KExpectedSchema);
    // SQLite keeps the default in the table's own definition. The steps raise the stored number
    // but do not rebuild this table, so DEFAULT 1.1 stays.
    if (from < 1.2)
        expectedSchema = SortedLines(QString(KExpectedSchema).replace("DEFAULT 1.2", "DEFAULT 1.1") + "\n"
                                     + KTagsSchema);
    QCOMPARE(SortedLines(DbTest::SqliteOutput(fixture.DbFile(), ".schema")), expectedSchema);

    // Every media row is kept.
    QList<DbManager::MediaDbEntry> media;
    QVERIFY(db.GetLocalMediaList(media));
    // The fixtures grow with their version: two media rows before 1.2, three before 1.9 and seven
    // from then on.
    QCOMPARE(media.size(), from < 1.2 ? 2 : (from < 1.9 ? 3 : 7));
    const auto at = [&media](const char* id) { return FindMedia(media, id); };
    QCOMPARE(at("m1").filepaths, QStringList{"/lib/V1.MP4"});
    if (from < 1.2) {
        // Every row kept from before 1.2 is a video.
        QCOMPARE(at("m1").type, 0);
        QCOMPARE(at("m2").type, 0);
        QCOMPARE(at("m2").filepaths, QStringList({"/lib/P1.JPG", "/lib/P2.JPG"}));
    } else if (from < 1.9) {
        // The older files have no session data, so the fields must come back empty and not with
        // made-up values.
        QCOMPARE(at("m2").type, 6);
        QCOMPARE(at("m3").type, 2);
        for (const DbManager::MediaDbEntry& entry : qAsConst(media)) {
            QVERIFY(entry.sessionId.isEmpty());
            QVERIFY(!entry.sessionCreatedDate.isValid());
        }
    } else {
        QCOMPARE(at("m1").importCameraId, QString("SN1"));
        QCOMPARE(at("m1").sessionId, QString("7"));
        QCOMPARE(at("m1").sessionOrderId, QString("1"));
        QCOMPARE(at("m1").sessionImportDate, QString("20200101_101010"));
        QCOMPARE(at("m7").type, 1);
        // A session of one camera takes its earliest recording's date.
        const QDateTime earliest = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
        // The header of V1 says 1600000000, but its session also has a recording from 1500000000,
        // so m1 and m2 both get the smaller one. V5 has the earliest time of all, 1400000000, and
        // must not reach any of these sessions.
        QCOMPARE(at("m1").sessionCreatedDate, earliest);
        QCOMPARE(at("m2").sessionCreatedDate, earliest);
        QCOMPARE(at("m3").sessionCreatedDate, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        QVERIFY(!at("m4").sessionCreatedDate.isValid()); // no session
        QVERIFY(!at("m5").sessionCreatedDate.isValid()); // no camera to match
        QVERIFY(!at("m6").sessionCreatedDate.isValid()); // kept from before sessions
        QCOMPARE(at("m6").sessionId, QString());
        const QDateTime fileDate = at("m7").sessionCreatedDate;
        QVERIFY(fileDate.isValid());
        // The file was created a moment ago in this test, so its date is close to now. The hour
        // leaves plenty of room for a slow run.
        QVERIFY(qAbs(fileDate.secsTo(QDateTime::currentDateTime())) < 3600);
    }

    // The saved story and its items are kept; single overlays of old items got their own rows.
    bool found = false;
    DbManager::StoryDbEntry story;
    // Having no story is not an error: the call returns true and reports through found. Files from
    // before 1.7 have none, so the test ends there for them.
    QVERIFY(db.GetLastStory(found, story));
    QCOMPARE(found, from >= 1.7);
    if (!found)
        return;
    QCOMPARE(story.id, QUuid("{5b1f0c8e-1111-4a5e-9c1e-000000000001}"));
    QCOMPARE(story.storyName, QString("My story"));
    QCOMPARE(story.soundtrackPath, QString("/music/a.mp3"));
    // The saved story of the 1.8 and later fixtures has the outro off. Seeing it still off shows
    // that the default for older stories does not overwrite a stored choice.
    QCOMPARE(story.isOutroOn, from < 1.8); // stories from before the outro switch get it on
    QCOMPARE(story.highlights.size(), 2);
    const DbManager::StoryHighlightDbEntry& first = story.highlights.at(0);
    const DbManager::StoryHighlightDbEntry& second = story.highlights.at(1);
    QCOMPARE(first.moviePath, QString("/lib/V1.MP4"));
    QCOMPARE(first.highlightStart, 1.5f);
    QCOMPARE(first.highlightEnd, 4.5f);
    QCOMPARE(first.audioVolume, 1.0f);
    QCOMPARE(second.audioVolume, 0.0f);
    QCOMPARE(second.highlightId, QUuid("{6c000000-0000-4000-8000-000000000002}"));
    QVERIFY(first.overlays.isEmpty()); // overlay type 0: no overlay
    if (from < 2.0) {
        QCOMPARE(second.overlays.size(), 1);
        const DbManager::StoryHighlightOverlayDbEntry& overlay = second.overlays.first();
        QCOMPARE(overlay.overlayType, 3);
        QCOMPARE(overlay.overlayOrigin, 3);
        QVERIFY(overlay.overlayData.isEmpty());
        QVERIFY(!overlay.id.isNull());
        QCOMPARE(overlay.storyHighlightId, second.id);
        // 38 characters are a UUID with braces: 32 hex digits, 4 hyphens and 2 braces. The 1 after
        // the bar means that the data is NULL, not an empty text.
        QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), "select length(id), overlay_data is null from "
                                                        "story_highlight_overlay"),
                 QString("38|1"));
    } else {
        QCOMPARE(second.overlays.size(), 2);
        QCOMPARE(second.overlays.at(0).overlayType, 3);
        // The second overlay depends on the version of the fixture: a 2.0 file ends with type 1
        // and no data, a 2.1 file with type 7 and the data 1;2.
        QCOMPARE(second.overlays.at(1).overlayType, from < 2.1 ? 1 : 7);
        QCOMPARE(second.overlays.at(1).overlayData, QString(from < 2.1 ? "" : "1;2"));
    }
}

// Each row puts an obstacle in the way of one particular step. The expected version is that of the
// last step that finished, so a step must store its number together with its changes or not at
// all.
void TestDbMigrations::failedStepKeepsLastGoodVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("extraSql");
    QTest::addColumn<QString>("failingStatement");
    QTest::addColumn<QString>("expectedVersion");

    // A copy that fails after the old table was renamed must not lose the old table.
    QTest::newRow("copy fails in 1.2") << "1.1" << "insert into movie (id, filepath) values ('bad', NULL);"
                                       << "insert into movie (id, filepath, type, filesize" << "1.1";
    // The step renames movie to old_movie first. That name is taken here, so it stops at its first
    // statement.
    QTest::newRow("leftover table stops 1.9") << "1.8" << "create table old_movie (id text);"
                                              << "alter table movie rename to old_movie" << "1.8";
    // Two steps are due: 1.9 goes through and stays, then the name needed by 2.0 is taken. The
    // file must end as a complete 1.9, neither back at 1.8 nor halfway to 2.0.
    QTest::newRow("1.9 done, 2.0 fails") << "1.8" << "create table old_story_highlight (id text);"
                                         << "alter table story_highlight rename" << "1.9";
    // The column that 2.2 adds exists already, and SQLite refuses a second one of the same name.
    QTest::newRow("2.1 done, 2.2 fails") << "2.0" << "alter table movie add column session_created_date datetime;"
                                         << "alter table movie add column" << "2.1";
}

void TestDbMigrations::failedStepKeepsLastGoodVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, extraSql);
    QFETCH(QString, failingStatement);
    QFETCH(QString, expectedVersion);
    Fixture fixture;
    QVERIFY(fixture.CreateOlder(version, extraSql));
    // Taken before the manager opens the file, as the reference for a step that must leave no
    // trace.
    const QByteArray hashBefore = FileHash(fixture.DbFile());
    const QString dumpBefore = DbTest::SqliteOutput(fixture.DbFile(), ".dump");

    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(!db.InitDBManager());
        // The rows or tables of the file, not the disk, stopped the step: the user is told so.
        QCOMPARE(db.GetOpenProblem(), DbManager::OpenProblem::Damaged);
    }
    const QStringList fatal = log.Messages("{FATAL}");
    // One failure gives one fatal line: after a failed step no later one may be tried.
    QCOMPARE(fatal.size(), 1);
    QVERIFY2(fatal.first().startsWith("Error executing query '" + failingStatement), qPrintable(fatal.first()));
    QCOMPARE(DbTest::StoredVersion(fixture.DbFile()), expectedVersion);
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), "PRAGMA integrity_check"), QString("ok"));
    // With no step finished, the file must be the same down to the byte. Where an earlier step did
    // finish, a difference is expected.
    if (expectedVersion == version) {
        QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".dump"), dumpBefore);
        QCOMPARE(FileHash(fixture.DbFile()), hashBefore);
    }
    // Whatever happened, no media row is lost.
    const int movies = DbTest::SqliteOutput(fixture.DbFile(), "select count(*) from movie").toInt();
    // The smallest fixture has two media rows. A step cut off between renaming the table and
    // copying its rows would leave fewer, or no movie table at all.
    QVERIFY(movies >= 2);
}

// Three ways to have no usable version: no row, a row that is no number, and no table to ask,
// where the query itself fails.
void TestDbMigrations::unreadableVersionFails_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("fatal");
    QTest::newRow("no version row") << "delete from database;" << "Database version not found.";
    // SQLite accepts this although the column is declared DOUBLE: text that is no number is stored
    // as text.
    QTest::newRow("version not a number") << "update database set version = 'abc';"
                                          << "Database version number not valid.";
    QTest::newRow("no version table") << "drop table database;" << "Error executing query. Query: ";
}

void TestDbMigrations::unreadableVersionFails()
{
    QFETCH(QString, sql);
    QFETCH(QString, fatal);
    Fixture fixture;
    QVERIFY(fixture.CreateOlder("1.9", sql));
    const QString dumpBefore = DbTest::SqliteOutput(fixture.DbFile(), ".dump");

    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(!db.InitDBManager());
        QCOMPARE(db.GetOpenProblem(), DbManager::OpenProblem::Damaged);
    }
    QVERIFY(log.Messages("{FATAL}").join('\n').contains(fatal));
    // Without a known version there is no telling which steps are due, so none may start.
    QVERIFY(!log.Contains("Updating database"));
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".dump"), dumpBefore);
}

// A file without a byte (a first start cut off before SQLite wrote its first page) holds no
// library: the next start sets it up instead of refusing it for a missing version.
void TestDbMigrations::emptyFileIsSetUpAsNew()
{
    Fixture fixture;
    // No manager has run yet, so the data folder does not exist and the file could not be created
    // in it.
    QVERIFY(QDir().mkpath(fixture.DataPath()));
    QFile empty(fixture.DbFile());
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(db.InitDBManager());
        QCOMPARE(db.GetOpenProblem(), DbManager::OpenProblem::None);
    }
    // An empty file is told apart from a missing one in the log, but ends with the same schema and
    // version.
    QVERIFY(log.Contains("Database file is empty. It will be set up."));
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".schema"), QString(KExpectedSchema));
    QCOMPARE(DbTest::StoredVersion(fixture.DbFile()), QString("2.2"));
}

void TestDbMigrations::foreignLayoutFails_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("a media column renamed") << "alter table movie rename column session_import_date to imported;";
    QTest::newRow("no story table") << "drop table story;";
    // Reading from the view would work, but SQLite refuses to insert into it. Finding the name and
    // its columns is therefore not enough; it has to be a table.
    QTest::newRow("a view for the story items")
        << "alter table story_highlight rename to items; create view story_highlight as select * from items;";
    // An additional column is refused too, even one with a default that the library's own
    // statements could ignore.
    QTest::newRow("a column more") << "alter table story_highlight_overlay add column colour text default 'red';";
    // Qt parses this text as a number, but NaN compares as false with every version: it is neither
    // older nor newer than 2.2 and would pass for current.
    QTest::newRow("a version that is no finite number") << "update database set version = 'nan';";
}

// A file that claims the latest version but lacks what the library reads and writes (another
// program's file, a damaged schema) is refused as damaged before a statement fails on it, and
// left as it is.
void TestDbMigrations::foreignLayoutFails()
{
    QFETCH(QString, sql);
    Fixture fixture;
    {
        // Builds a complete file of the current version first, so that the change made next is the
        // only thing wrong with it.
        DbManager db(fixture.DataPath());
        QVERIFY(db.InitDBManager());
    }
    QVERIFY(DbTest::Sqlite(fixture.DbFile(), sql));
    const QString dumpBefore = DbTest::SqliteOutput(fixture.DbFile(), ".dump");
    {
        DbManager db(fixture.DataPath());
        QVERIFY(!db.InitDBManager());
        QCOMPARE(db.GetOpenProblem(), DbManager::OpenProblem::Damaged);
    }
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".dump"), dumpBefore);
}

// A header whose write version SQLite does not know (a damaged file, or one of a file format
// newer than this SQLite) lets SQLite read the file but write nothing: the step is refused as
// if the file were read-only. The file and its folder can be written, so the user is told the
// database is damaged, not read-only.
void TestDbMigrations::fileFormatSqliteOnlyReadsIsDamaged()
{
    Fixture fixture;
    // One version behind, so that opening has a step to run and must write. A file of the current
    // version would need no write to be opened.
    QVERIFY(fixture.CreateOlder("2.1"));
    {
        QFile file(fixture.DbFile());
        // ReadWrite keeps the content, while WriteOnly alone would empty the file. The block
        // closes the file, and so writes the byte, before the hash is taken.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(18)); // the file format write version
        // SQLite knows the values 1 and 2 here. With a larger one, such as this 34, it treats the
        // file as read-only.
        QCOMPARE(file.write("\x22", 1), qint64(1));
    }
    const QByteArray hashBefore = FileHash(fixture.DbFile());
    {
        DbManager db(fixture.DataPath());
        QVERIFY(!db.InitDBManager());
        QCOMPARE(db.GetOpenProblem(), DbManager::OpenProblem::Damaged);
    }
    QCOMPARE(FileHash(fixture.DbFile()), hashBefore);
}

void TestDbMigrations::currentVersionRunsNoStep()
{
    Fixture fixture;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(db.InitDBManager());
    }
    // The first manager is gone by now, so the hash covers everything it wrote on closing. Opening
    // a current file again, and closing it, must not change a byte.
    const QByteArray hashBefore = FileHash(fixture.DbFile());
    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(db.InitDBManager());
    }
    QCOMPARE(StepLines(log.Messages()), QStringList{"Current database version: 2.2"});
    QCOMPARE(FileHash(fixture.DbFile()), hashBefore);
}

void TestDbMigrations::newerVersionIsLeftUnchanged()
{
    Fixture fixture;
    {
        DbManager db(fixture.DataPath());
        QVERIFY(db.InitDBManager());
    }
    // Imitates a file from a later program: a higher version and a table this one does not know,
    // with the known tables intact.
    QVERIFY(DbTest::Sqlite(fixture.DbFile(), "update database set version = 2.5; create table future (x);"));
    const QString dumpBefore = DbTest::SqliteOutput(fixture.DbFile(), ".dump");

    DbTest::LogCapture log;
    {
        DbManager db(fixture.DataPath());
        // A newer file is opened, not refused. There is a warning, no step runs, and neither the
        // version nor the unknown table is touched.
        QVERIFY(db.InitDBManager());
    }
    QCOMPARE(log.Messages("(WARN)"),
             QStringList{"More recent data base found : data base version found 2.5, latest version: 2.2"});
    QCOMPARE(DbTest::SqliteOutput(fixture.DbFile(), ".dump"), dumpBefore);
}

void TestDbMigrations::uncreatableDataFolderFails()
{
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so file/data cannot be created. Unlike missing
    // write permission, this also stops a user with full rights.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DbTest::LogCapture log;
    DbManager db(dir.filePath("file/data"));
    QVERIFY(!db.InitDBManager());
    QVERIFY(!db.IsValid());
    // Both messages are expected: the cause as fatal, then the connection that could not be opened
    // as an error.
    QCOMPARE(log.Messages("{FATAL}"), QStringList{"Failed to create database path " + dir.filePath("file/data")});
    QCOMPARE(log.Messages("[ERROR]"), QStringList{"Failed to open DB connection"});
}

QTEST_GUILESS_MAIN(TestDbMigrations)
#include "tst_dbmigrations.moc"
