#include "DbManager.h"
#include "DbTestSupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using Varnesk::DbManager;

namespace {

// Every statement any connection of this process starts, as prepared (placeholders unbound).
struct StatementLog
{
    QMutex mutex;
    QStringList statements;
};
StatementLog sLog;

int TraceStatement(unsigned type, void*, void* statement, void*)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql) {
        QMutexLocker lock(&sLog.mutex);
        const QString text = QString::fromUtf8(sql).simplified();
        if (!sLog.statements.contains(text))
            sLog.statements << text;
    }
    return 0;
}

int TraceNewConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
    return SQLITE_OK;
}

// The query plan's lines of one statement on the given file; false when the statement
// cannot be prepared there (it names a table that only exists while a migration runs).
bool QueryPlan(const QString& file, const QString& statement, QStringList* lines)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* plan = nullptr;
    const QByteArray sql = ("EXPLAIN QUERY PLAN " + statement).toUtf8();
    const bool prepared = sqlite3_prepare_v2(db, sql.constData(), -1, &plan, nullptr) == SQLITE_OK;
    if (prepared) {
        // Unbound placeholders count as NULL, which leaves the plan as it is.
        while (sqlite3_step(plan) == SQLITE_ROW)
            *lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    }
    sqlite3_finalize(plan);
    sqlite3_close(db);
    return prepared;
}

// Tables whose rows grow with the library (media) or with the story (items, overlays).
const QSet<QString> KGrowingTables = {"movie", "story_highlight", "story_highlight_overlay", "tags"};

// Statements that ask for every row (of a session) on purpose: the one-off fills of the
// migration to 2.2, which visit every row that has a session.
const QStringList KEveryRowStatements = {
    "SELECT id, filepath, session_id FROM movie where session_id is not null",
    "update movie set session_created_date = (select min(session_created_date) from movie movie2 where "
    "movie2.session_id = movie.session_id and movie2.import_camera_id = movie.import_camera_id) where "
    "length(movie.session_id) > 0",
};

bool AsksForEveryRow(const QString& statement)
{
    return !statement.contains(QRegularExpression("\\bwhere\\b", QRegularExpression::CaseInsensitiveOption))
           || KEveryRowStatements.contains(statement);
}

DbManager::MediaDbEntry Media(int i)
{
    const QString session = QString::number(i / 10);
    return DbManager::MediaDbEntry(QUuid::createUuid().toString(), {QString("/library/Originals/M%1.MP4").arg(i)}, 0, "KV1",
                                   session, QString::number(i % 10), "20240101_100000",
                                   QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC));
}

QStringList DataLines(const QString& file)
{
    QStringList lines = DbTest::SqliteOutput(file, ".dump").split('\n');
    lines = lines.filter(QRegularExpression("^INSERT INTO"));
    lines.sort();
    return lines;
}

QStringList IndexNames(const QString& file)
{
    return DbTest::SqliteOutput(file, "select name from sqlite_master where type = 'index' and sql is not null "
                                      "order by name")
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestDbQueryPlans : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noStatementScansAGrowingTable();
    void libraryOfThePreviousVersionGetsTheIndexes();
};

void TestDbQueryPlans::initTestCase()
{
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&TraceNewConnection)), SQLITE_OK);
}

void TestDbQueryPlans::noStatementScansAGrowingTable()
{
    // Every statement of the database layer: a migration from before 1.2 (legacy tags
    // table included), media rows written, read and removed, a story saved, read, cleared.
    QTemporaryDir dir;
    const QString dataPath = dir.filePath("data");
    QVERIFY(QDir().mkpath(dataPath));
    const QString file = dataPath + "/" + DbManager::KDatabaseFileName;
    QVERIFY(DbTest::Sqlite(file, DbTest::OlderDatabaseSql("1.1", dir.path())));
    {
        QMutexLocker lock(&sLog.mutex);
        sLog.statements.clear();
    }
    {
        // A file from 2.1 has import sessions, whose created dates the migration fills in.
        QTemporaryDir sessionsDir;
        QVERIFY(QDir().mkpath(sessionsDir.filePath("data")));
        QVERIFY(DbTest::Sqlite(sessionsDir.filePath("data/") + DbManager::KDatabaseFileName,
                               DbTest::OlderDatabaseSql("2.1", sessionsDir.path())));
        DbManager db(sessionsDir.filePath("data"));
        QVERIFY(db.InitDBManager());
    }
    {
        DbManager db(dataPath);
        QVERIFY(db.InitDBManager());
        QStringList ids;
        for (int i = 0; i < 30; ++i) {
            const DbManager::MediaDbEntry entry = Media(i);
            QVERIFY(db.InsertLocalMedia(entry));
            ids << entry.id;
        }
        QList<DbManager::MediaDbEntry> media;
        QVERIFY(db.GetLocalMediaList(media));
        QVERIFY(db.DeleteLocalMediaByIds(ids.mid(0, 5)));
        QList<DbManager::TagDbEntry> tags;
        QVERIFY(db.GetTagsByType("person", tags));
        QVERIFY(db.SaveStory(DbTest::MakeStory(3, 2)));
        bool found = false;
        DbManager::StoryDbEntry story;
        QVERIFY(db.GetLastStory(found, story));
        QVERIFY(found);
        QVERIFY(db.CleanupStory());
    }

    QStringList statements;
    {
        QMutexLocker lock(&sLog.mutex);
        statements = sLog.statements;
    }
    const QRegularExpression scan("^SCAN (\\w+)");
    const QRegularExpression checked("^(SELECT|INSERT|UPDATE|DELETE)\\b", QRegularExpression::CaseInsensitiveOption);
    QStringList explained;
    QStringList failures;
    for (const QString& statement : qAsConst(statements)) {
        if (!checked.match(statement).hasMatch())
            continue; // schema changes, pragmas, transactions
        QStringList plan;
        if (!QueryPlan(file, statement, &plan))
            continue; // a migration's copy between a table and its renamed old form
        explained << statement;
        for (const QString& line : qAsConst(plan)) {
            const QRegularExpressionMatch match = scan.match(line);
            if (match.hasMatch() && KGrowingTables.contains(match.captured(1)) && !AsksForEveryRow(statement))
                failures << statement + "\n    " + plan.join("\n    ");
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable("full scans:\n" + failures.join('\n')));

    // The statements run per media, per import and per story item were all looked at.
    const QStringList expectedParts = {
        "INSERT INTO movie", "UPDATE movie SET session_import_date", "DELETE FROM movie WHERE id in",
        "FROM movie", "from tags where tagtype", "FROM story_highlight WHERE story_id",
        "FROM story_highlight_overlay WHERE story_highlight_id", "INSERT INTO story_highlight_overlay",
        "UPDATE movie SET session_created_date = :createdDate WHERE id", "DELETE FROM story"};
    for (const QString& part : expectedParts)
        QVERIFY2(!explained.filter(part, Qt::CaseInsensitive).isEmpty(), qPrintable(part));
}

void TestDbQueryPlans::libraryOfThePreviousVersionGetsTheIndexes()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(DbManager::KDatabaseFileName);
    {
        DbManager db(dir.path());
        QVERIFY(db.InitDBManager());
        for (int i = 0; i < 200; ++i)
            QVERIFY(db.InsertLocalMedia(Media(i)));
        QVERIFY(db.SaveStory(DbTest::MakeStory(4, 2)));
    }
    // A library as the version before the indexes left it: the same tables and rows.
    QVERIFY(DbTest::Sqlite(file, "PRAGMA wal_checkpoint(TRUNCATE); DROP INDEX movie_camera_session; "
                                 "DROP INDEX story_highlight_story; DROP INDEX story_highlight_overlay_item;"));
    QVERIFY(IndexNames(file).isEmpty());
    const QStringList rowsBefore = DataLines(file);
    QCOMPARE(rowsBefore.filter("INSERT INTO movie ").size(), 200);

    DbTest::LogCapture log;
    {
        DbManager db(dir.path());
        QVERIFY(db.InitDBManager());
        QList<DbManager::MediaDbEntry> media;
        QVERIFY(db.GetLocalMediaList(media));
        QCOMPARE(media.size(), 200);
    }
    QVERIFY(log.Messages("[ERROR]").isEmpty());
    QVERIFY(log.Messages("(WARN)").isEmpty());
    QCOMPARE(DbTest::StoredVersion(file), QString("2.2"));
    QCOMPARE(IndexNames(file),
             (QStringList{"movie_camera_session", "story_highlight_overlay_item", "story_highlight_story"}));
    QCOMPARE(DataLines(file), rowsBefore);
    QCOMPARE(DbTest::SqliteOutput(file, "PRAGMA integrity_check"), QString("ok"));
}

QTEST_GUILESS_MAIN(TestDbQueryPlans)
#include "tst_dbqueryplans.moc"
