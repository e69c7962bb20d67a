/*
 * Brings an older SQLite library up to the current schema, one version at a time, and then checks
 * and indexes the result. The version read from the database table decides which steps run. Each
 * step changes tables, moves data where needed and writes its own number into that table, all
 * inside one transaction. The layout check and the indexes rely on the tables the last step leaves
 * behind, so they belong after the migration. All the work goes through the one connection held in
 * _db, and the plain statement helper records its first SQL error in _lastError.
 */
#include "DbMigrator.h"

#include "DbSql.h"
#include "Logger.h"
#include "SkinTypes.h"

#include <QFileInfo>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cmath>

namespace Varnesk {

namespace {

// Six significant digits hide the binary rounding of a double, and the 'g' format drops trailing
// zeros: 2.1 gives "2.1" and 2.0 gives "2".
QString VersionText(double version)
{
    return QString::number(version, 'g', 6);
}

// The tables of the latest version and their columns, as the migration steps make them.
struct TableLayout
{
    const char* table;
    QStringList columns;
};

// HasLatestLayout compares the real tables with this list, so a new step that adds, drops or
// renames a column must change the list as well, or every migrated file is refused. The tags and
// database tables are left out and therefore not checked. The list is built once, on the first
// call.
const QList<TableLayout>& LatestLayout()
{
    static const QList<TableLayout> layout = {
        {"movie",
         {"id", "filepath", "type", "import_camera_id", "session_id", "session_order_id", "session_import_date",
          "session_created_date"}},
        {"story", {"id", "name", "soundtrack_path", "is_outro_on"}},
        {"story_highlight",
         {"id", "story_id", "order_num", "movie_path", "highlight_id", "highlight_start", "highlight_end",
          "audio_volume"}},
        {"story_highlight_overlay", {"id", "story_highlight_id", "overlay_type", "overlay_origin", "overlay_data"}},
    };
    return layout;
}

} // namespace

// QSqlDatabase is a handle, so the copy works on the same connection as the caller's. The reader
// may be empty; RecordingCreatedDate tests it before calling.
DbMigrator::DbMigrator(QSqlDatabase db, DbManager::MovieCreationTimeReader creationTimeReader)
    : _db(db)
    , _creationTimeReader(std::move(creationTimeReader))
{
}

// Fails when the query fails, when the table has no row, or when the value is not a finite number.
// Only a failed query sets _lastError; in the other two cases SQLite itself reported no error. The
// content of version counts only when the result is true.
bool DbMigrator::ReadVersion(double& version)
{
    QSqlQuery query(_db);
    if (!query.exec("select version from database")) {
        _lastError = query.lastError();
        LOG_FATAL(QString("Error executing query. Query: %1; Error: %2")
                      .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
        return false;
    }
    if (!query.next()) {
        LOG_FATAL(QString("Database version not found. Query: %1; Error: %2")
                      .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
        return false;
    }
    bool isNumber = false;
    version = query.value(0).toDouble(&isNumber);
    // "nan" and "inf" read as numbers, but name no version: no step compares with them.
    if (!isNumber || !std::isfinite(version)) {
        LOG_FATAL(QString("Database version number not valid. Query: %1").arg(DbSql::StatementText(query)));
        return false;
    }
    return true;
}

bool DbMigrator::MigrateFrom(double version)
{
    LOG_TRACE(QString("Current database version: %1").arg(VersionText(version)));

    // Keep the entries sorted by version, since each step builds on the tables left by the one
    // before. The number here must equal the one the step writes into the database table; with a
    // lower number there, the step would run again at the next opening.
    const QList<Step> steps = {
        {1.2, {"Updating database to version 1.2"}, &DbMigrator::RunStep1_2},
        {1.6,
         {"Updating database to version 1.5 : removing 'scrubthumb' and 'thumbnail' columns from 'movie' table",
          "Updating database to version 1.6 : removing 'filesize', 'length', 'date' and 'lastimport' columns "
          "from 'movie' table"},
         &DbMigrator::RunStep1_6},
        {1.7, {"Updating database to version 1.7"}, &DbMigrator::RunStep1_7},
        {1.8, {"Updating database to version 1.8"}, &DbMigrator::RunStep1_8},
        {1.9, {"Updating database to version 1.9"}, &DbMigrator::RunStep1_9},
        {2.0, {"Updating database to version 2.0"}, &DbMigrator::RunStep2_0},
        {2.1, {"Updating database to version 2.1"}, &DbMigrator::RunStep2_1},
        {2.2, {"Updating database to version 2.2"}, &DbMigrator::RunStep2_2},
    };

    // Last version known to be committed, used for the error text: a file at 2.0 that passes step
    // 2.1 and fails in 2.2 is reported as staying at 2.1.
    double reached = version;
    for (const Step& step : steps) {
        if (!(version < step.version))
            continue;
        for (const QString& message : step.messages)
            LOG_MESSAGE(message);
        // One transaction per step ties the table changes to the version number, so the file never
        // claims a version whose tables it lacks.
        if (!DbSql::RunInTransaction(_db, [this, &step]() { return (this->*step.run)(); })) {
            LOG_ERROR(QString("Failed to update database to version %1; it stays at version %2.")
                          .arg(VersionText(step.version), VersionText(reached)));
            return false;
        }
        reached = step.version;
    }

    // A file from a newer program is not an error here: no step matched, so it is left as it is.
    // Whether its tables can still be used is for HasLatestLayout to tell.
    if (version > DbManager::KLatestVersion)
        LOG_WARNING(QString("More recent data base found : data base version found %1, latest version: %2")
                        .arg(VersionText(version), VersionText(DbManager::KLatestVersion)));
    return true;
}

// Needs the migrated tables: the session columns exist from 1.9 and the overlay table from 2.0. IF
// NOT EXISTS lets it run at every opening. The indexes are created together or not at all, and a
// failure costs only speed, so it is logged as a warning.
bool DbMigrator::EnsureIndexes()
{
    // The session update of every imported media filters on camera and session; a story
    // reads its items by story and each item's overlays by item.
    QStringList statements = {
        "CREATE INDEX IF NOT EXISTS movie_camera_session ON movie (import_camera_id, session_id)",
        "CREATE INDEX IF NOT EXISTS story_highlight_story ON story_highlight (story_id, order_num)",
        "CREATE INDEX IF NOT EXISTS story_highlight_overlay_item ON story_highlight_overlay (story_highlight_id)",
    };
    // The legacy tags table exists only in files migrated from before 1.2.
    if (_db.tables().contains("tags"))
        statements << "CREATE INDEX IF NOT EXISTS tags_type ON tags (tagtype, tagvalue, id)";
    const bool created = DbSql::RunInTransaction(_db, [this, &statements]() { return ExecAll(statements); });
    if (!created)
        LOG_WARNING("Could not create the database indexes; the library works without them, more slowly.");
    return created;
}

// Guards against a file whose version number is right but whose tables are not. Missing and
// surplus columns both fail; column types and constraints are not compared. A mismatch leaves
// _lastError untouched, because no SQL call failed; only a failing query sets it.
bool DbMigrator::HasLatestLayout()
{
    for (const TableLayout& expected : LatestLayout()) {
        QSqlQuery table(_db);
        table.prepare("SELECT type FROM sqlite_master WHERE name = :name");
        table.bindValue(":name", QString(expected.table));
        if (!table.exec()) {
            _lastError = table.lastError();
            LOG_ERROR(QString("Could not read the database layout. Error: %1").arg(DbSql::ErrorText(table)));
            return false;
        }
        // Looking at the type as well rejects a view or an index that merely bears the table's
        // name.
        if (!table.next() || table.value(0).toString() != "table") {
            LOG_ERROR(QString("The database has no table '%1'.").arg(expected.table));
            return false;
        }
        // Ends the read of the schema table before the next query starts.
        table.finish();
        QSqlQuery columns(_db);
        columns.prepare("SELECT name FROM pragma_table_info(:name)");
        columns.bindValue(":name", QString(expected.table));
        if (!columns.exec()) {
            _lastError = columns.lastError();
            LOG_ERROR(QString("Could not read the columns of '%1'. Error: %2")
                          .arg(expected.table, DbSql::ErrorText(columns)));
            return false;
        }
        QStringList found;
        while (columns.next())
            found << columns.value(0).toString();
        // Sorting both lists makes the column order irrelevant. The sort works on a copy, so the
        // message below still shows the expected columns in their declared order.
        QStringList wanted = expected.columns;
        found.sort();
        wanted.sort();
        if (found != wanted) {
            LOG_ERROR(QString("The table '%1' has the columns (%2), not (%3).")
                          .arg(expected.table, found.join(", "), expected.columns.join(", ")));
            return false;
        }
    }
    return true;
}

// Runs one statement and reports failure through its result, which lets ExecAll and the && chains
// of the steps stop there and the transaction be given up.
bool DbMigrator::ExecOrDie(const QString& statement)
{
    QSqlQuery query(_db);
    if (!query.exec(statement)) {
        // An error already recorded is kept, so a later failure cannot hide the one that came
        // first.
        if (!_lastError.isValid())
            _lastError = query.lastError();
        LOG_FATAL(QString("Error executing query '%1'.").arg(statement));
        LOG_ERROR(QString("Database error: %1").arg(DbSql::ErrorText(query)));
        return false;
    }
    return true;
}

// Takes one statement per entry, as the SQLite driver of Qt does not run several statements in one
// exec. Stops at the first failure, so a version update placed last is reached only when
// everything before it worked.
bool DbMigrator::ExecAll(const QStringList& statements)
{
    for (const QString& statement : statements) {
        if (!ExecOrDie(statement))
            return false;
    }
    return true;
}

// Tables are rebuilt by renaming the old one, creating the new one, copying the kept
// columns and dropping the old one; the step's transaction keeps a failed copy from
// losing the old table.

bool DbMigrator::RunStep1_2()
{
    return ExecAll({
        "alter table movie rename to old_movie",
        "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, "
        "filesize integer, length integer, date datetime, thumbnail blob, lastimport integer DEFAULT 0, "
        "scrubthumb blob, UNIQUE (filepath))",
        "insert into movie (id, filepath, type, filesize, length, date, thumbnail, lastimport, scrubthumb) "
        "select id, filepath, 'Video', filesize, length, date, thumbnail, lastimport, scrubthumb from old_movie",
        "drop table old_movie",
        "create table if not exists tags (id text NOT NULL, tagtype text NOT NULL, tagvalue text NOT NULL)",
        "update database set version = 1.2",
    });
}

// Covers versions 1.5 and 1.6 in one rebuild. It copies only id, filepath and type, none of which
// the 1.5 change removed, so a file at 1.5 passes through the same statements as one at 1.2.
bool DbMigrator::RunStep1_6()
{
    return ExecAll({
        "alter table movie rename to old_movie",
        "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, "
        "UNIQUE (filepath))",
        "insert into movie (id, filepath, type) select id, filepath, type from old_movie",
        "drop table old_movie",
        "update database set version = 1.6",
    });
}

// Adds the story tables without any rows. Here an item carries its single overlay in overlay_type;
// step 2.0 moves that into a table of its own.
bool DbMigrator::RunStep1_7()
{
    return ExecAll({
        "create table if not exists story (id text primary key not null, name text, soundtrack_path text)",
        "create table if not exists story_highlight (id text primary key not null, story_id text not null, "
        "order_num integer not null, movie_path text not null, highlight_id text not null, highlight_start "
        "real not null, highlight_end real not null, audio_volume real not null, overlay_type integer not null)",
        "update database set version = 1.7",
    });
}

bool DbMigrator::RunStep1_8()
{
    // Stories kept from before get the outro switched on.
    return ExecAll({
        "alter table story rename to old_story",
        "create table if not exists story (id text primary key not null, name text, soundtrack_path text, "
        "is_outro_on integer NOT NULL)",
        "insert into story (id, name, soundtrack_path, is_outro_on) select id, name, soundtrack_path, 1 "
        "from old_story",
        "drop table old_story",
        "update database set version = 1.8",
    });
}

bool DbMigrator::RunStep1_9()
{
    // The four session columns stay NULL in rows kept from before.
    return ExecAll({
        "alter table movie rename to old_movie",
        "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, "
        "import_camera_id text, session_id text, session_order_id text, session_import_date text, "
        "UNIQUE (filepath))",
        "insert into movie (id, filepath, type) select id, filepath, type from old_movie",
        "drop table old_movie",
        "update database set version = 1.9",
    });
}

// The order matters: the new overlay table must exist before MoveOverlaysToOwnTable fills it, and
// the renamed item table must survive until then, being the only place that still holds
// overlay_type. Items keep their ids, so the overlay rows can refer to them.
bool DbMigrator::RunStep2_0()
{
    return ExecAll({
               "alter table story_highlight rename to old_story_highlight",
               "create table story_highlight (id text primary key not null, story_id text not null, order_num "
               "integer not null, movie_path text not null, highlight_id text not null, highlight_start real not "
               "null, highlight_end real not null, audio_volume real not null) ",
               "insert into story_highlight (id, story_id, order_num, movie_path, highlight_id, highlight_start, "
               "highlight_end, audio_volume) select id, story_id, order_num, movie_path, highlight_id, "
               "highlight_start, highlight_end, audio_volume from old_story_highlight",
               "create table story_highlight_overlay (id text primary key not null, story_highlight_id text not "
               "null, overlay_type integer not null, overlay_origin integer not null) ",
           })
        && MoveOverlaysToOwnTable()
        && ExecAll({
            "drop table old_story_highlight",
            "update database set version = 2.0",
        });
}

bool DbMigrator::RunStep2_1()
{
    // overlay_data stays NULL in rows kept from before.
    return ExecAll({
        "alter table story_highlight_overlay rename to old_story_highlight_overlay",
        "create table story_highlight_overlay (id text primary key not null, story_highlight_id text not null, "
        "overlay_type integer not null, overlay_origin integer not null,overlay_data text) ",
        "insert into story_highlight_overlay (id, story_highlight_id, overlay_type, overlay_origin) select id, "
        "story_highlight_id, overlay_type, overlay_origin from old_story_highlight_overlay",
        "drop table old_story_highlight_overlay",
        "update database set version = 2.1",
    });
}

// Works in two passes: each video first gets its own date, then the whole session takes the
// smallest. Two videos of one session and camera dated 10:00 and 10:04 both end at 10:00. Rows
// already rewritten during the update do not disturb the rest, since writing the minimum leaves
// the minimum unchanged. Rows with a NULL or empty session_id are not touched by the second pass.
bool DbMigrator::RunStep2_2()
{
    // Every row of a session (equal session and camera) gets the earliest date of the session.
    return ExecOrDie("alter table movie add column session_created_date datetime")
        && FillSessionCreatedDates()
        && ExecAll({
            "update movie set session_created_date = (select min(session_created_date) from movie movie2 where "
            "movie2.session_id = movie.session_id and movie2.import_camera_id = movie.import_camera_id) where "
            "length(movie.session_id) > 0 ",
            "update database set version = 2.2",
        });
}

// Turns the overlay_type of each old item into a row of the overlay table. An item A with type 3
// gives one row with a fresh id, item A, type 3 and the bottom-left origin; an item with OTNone
// gives no row.
bool DbMigrator::MoveOverlaysToOwnTable()
{
    // The rows are collected first and the inner scope destroys the query before anything is
    // written. SQLite refuses to drop a table while a statement of the same connection is still
    // reading it, and the caller drops old_story_highlight right afterwards.
    QList<QPair<QString, int>> itemOverlays;
    {
        QSqlQuery queryStoryHighlights(_db);
        if (!queryStoryHighlights.prepare(" select id, overlay_type from old_story_highlight")
            || !queryStoryHighlights.exec()) {
            LOG_FATAL(QString("Error executing query Query:'%1'; Error: %2.")
                          .arg(DbSql::StatementText(queryStoryHighlights), DbSql::ErrorText(queryStoryHighlights)));
            return false;
        }
        while (queryStoryHighlights.next()) {
            LOG_ASSERT(queryStoryHighlights.value(0).isValid());
            LOG_ASSERT(queryStoryHighlights.value(1).isValid());
            itemOverlays.append({queryStoryHighlights.value(0).toString(), queryStoryHighlights.value(1).toInt()});
        }
    }

    for (const auto& itemOverlay : qAsConst(itemOverlays)) {
        if (itemOverlay.second == KVSkinLib::OTNone)
            continue;
        // The built-in skins are laid out for the bottom-left corner, where the old
        // single overlay was always drawn.
        QSqlQuery insert(_db);
        insert.prepare("insert into story_highlight_overlay (id, story_highlight_id, overlay_type, overlay_origin) "
                       "values (:id, :storyHighlightId, :overlayType, :overlayOrigin)");
        insert.bindValue(":id", DbSql::UuidText(QUuid::createUuid()));
        insert.bindValue(":storyHighlightId", itemOverlay.first);
        insert.bindValue(":overlayType", itemOverlay.second);
        insert.bindValue(":overlayOrigin", static_cast<int>(KVSkinLib::BottomLeft));
        if (!insert.exec()) {
            LOG_FATAL(QString("Error executing query '%1'.").arg(DbSql::StatementText(insert)));
            LOG_ERROR(QString("Database error: %1").arg(DbSql::ErrorText(insert)));
            return false;
        }
    }
    return true;
}

// Gives each video with a numeric session id the date of its own recording, as input for the
// session minimum that step 2.2 computes next. Rows are read completely before the first update,
// so the table does not change under the open query.
bool DbMigrator::FillSessionCreatedDates()
{
    QList<QPair<QString, QString>> videos; // id, first file path
    {
        QSqlQuery query(_db);
        if (!query.prepare("SELECT id, filepath, session_id FROM movie where session_id is not null ")
            || !query.exec()) {
            LOG_FATAL(QString("Failed to exec query. Query: %1 ; Error: %2")
                          .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
            return false;
        }
        while (query.next()) {
            // Checks only id and filepath, as the WHERE clause already rules out a NULL
            // session_id.
            for (int i = 0; i < 2; ++i)
                LOG_ASSERT(query.value(i).isValid());
            bool isNumber = false;
            // Only the success flag matters, the number is dropped. A session id of "1024" passes,
            // while "abc" or an empty text is skipped and the row keeps a NULL date.
            query.value(2).toString().toLongLong(&isNumber);
            if (!isNumber)
                continue;
            // One row may hold several paths joined by ";", and the first stands for the
            // recording: "a.MP4;b.MP4" gives "a.MP4". The split yields at least one element, even
            // for an empty text, so first() has something to return.
            const QString firstFilePath = query.value(1).toString().split(';').first();
            LOG_ASSERT(firstFilePath.endsWith("MP4", Qt::CaseInsensitive));
            videos.append({query.value(0).toString(), firstFilePath});
        }
    }

    for (const auto& video : qAsConst(videos)) {
        QSqlQuery update(_db);
        update.prepare("UPDATE movie SET session_created_date = :createdDate WHERE id = :id");
        update.bindValue(":createdDate", DbSql::DateTimeValue(RecordingCreatedDate(video.second)));
        update.bindValue(":id", video.first);
        if (!update.exec()) {
            LOG_FATAL(QString("Failed to exec query. Query: %1; Error: %2")
                          .arg(DbSql::StatementText(update), DbSql::ErrorText(update)));
            return false;
        }
    }
    return true;
}

// Prefers the time in the movie header, because the dates of a file may change when it is copied.
// An unset reader and one that returns false both lead to the file system's dates.
QDateTime DbMigrator::RecordingCreatedDate(const QString& path) const
{
    quint32 creationTime = 0;
    // The header value counts as seconds since 1970 in UTC. Widening from unsigned 32 bits keeps
    // values above 2147483647 positive.
    if (_creationTimeReader && _creationTimeReader(path, creationTime))
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(creationTime), Qt::UTC);

    // Without a readable movie header the file system's date stands in; not every file
    // system records a birth time, so the modification time is the last resort.
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

} // namespace Varnesk
