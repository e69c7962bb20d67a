#include "DbManager.h"

#include "Logger.h"
#include "private/DbMigrator.h"
#include "private/DbSql.h"
#include "private/DbStoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

namespace Varnesk {

const char* const DbManager::KConnectionName = "kv-connection";
const char* const DbManager::KDatabaseFileName = "KorvaneOstrelMorvel.db";
const double DbManager::KLatestVersion = 2.2;

namespace {

// A new file starts at this version, with the layout of that time; the migration steps
// then take it to the latest version.
const double KInitialVersion = 1.2;

// Upper bound of ids bound into one DELETE statement (SQLite limits host parameters).
const int KMaxIdsPerStatement = 500;

// Quiet time after the last write before the log is flushed to the disk.
const int KCheckpointDelayMs = 1000;

// Pages of log after which a commit flushes it itself (about 40 MiB of 4 KiB pages). A media
// writes some six pages, so SQLite's own bound of 1000 pages would hold an import up with a
// synced flush every 150 or so media; the flush waits for a quiet second instead, or for
// this bound during a long import without one.
const int KAutoCheckpointPages = 10000;
// Size the log file is cut back to once flushed.
const int KLogSizeLimitBytes = 4 * 1024 * 1024;

// Upper bound of the connection's page cache, in KiB. The media ids are random, so each
// insert lands on a page of its own in every index; with SQLite's 2 MiB a library of tens of
// thousands of media reads most of those pages back for each insert, and an insert grows
// slower with the library. This holds the rows and indexes of about 100,000 media; the cache
// fills only as far as the file is read.
const int KPageCacheKb = 64 * 1024;

} // namespace

DbManager::MediaDbEntry::MediaDbEntry(const QString& id, const QStringList& filepaths, int type,
                                      const QString& importCameraId, const QString& sessionId,
                                      const QString& sessionOrderId, const QString& sessionImportDate,
                                      const QDateTime& sessionCreatedDate)
    : id(id)
    , filepaths(filepaths)
    , type(type)
    , importCameraId(importCameraId)
    , sessionId(sessionId)
    , sessionOrderId(sessionOrderId)
    , sessionImportDate(sessionImportDate)
    , sessionCreatedDate(sessionCreatedDate)
{
}

DbManager::DbManager(const QString& dataFolderPath, QObject* parent)
    : QObject(parent)
    , _dataFolderPath(dataFolderPath)
    , _checkpointTimer(new QTimer(this))
{
    _checkpointTimer->setSingleShot(true);
    _checkpointTimer->setInterval(KCheckpointDelayMs);
    connect(_checkpointTimer, &QTimer::timeout, this, &DbManager::Checkpoint);
}

DbManager::~DbManager()
{
    // Prepared statements go before the connection they belong to.
    _insertMedia.reset();
    _updateSession.reset();
    _mediaTransaction.reset();
    // Also drops a connection that never opened, so that a later manager starts afresh.
    if (QSqlDatabase::contains(KConnectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(KConnectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(KConnectionName);
    }
}

void DbManager::SetMovieCreationTimeReader(MovieCreationTimeReader reader)
{
    _creationTimeReader = std::move(reader);
}

QString DbManager::GetDbFilepath() const
{
    return QDir(_dataFolderPath).absoluteFilePath(KDatabaseFileName);
}

bool DbManager::IsValid() const
{
    const QSqlDatabase db = QSqlDatabase::database(KConnectionName, true);
    return db.isValid() && db.isOpen();
}

bool DbManager::InitDBManager()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    _openProblem = OpenProblem::None;

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", KConnectionName);
        db.setDatabaseName(GetDbFilepath());
    }

    if (!QFileInfo::exists(GetDbFilepath()) || HoldsNoDatabase()) {
        LOG_MESSAGE(QFileInfo::exists(GetDbFilepath()) ? "Database file is empty. It will be set up."
                                                        : "Database doesn't exists. It will be created.");
        if (!SetupDB())
            return FailOpen(QSqlDatabase::database(KConnectionName, false).lastError(), false);
    } else {
        QSqlDatabase db = QSqlDatabase::database(KConnectionName, false);
        if (!db.open()) {
            LOG_ERROR(QString("Failed to open db file '%1'. Driver: %2.").arg(GetDbFilepath(), db.driverName()));
            LOG_ERROR(QString("Database error: %1").arg(db.lastError().text()));
            return FailOpen(db.lastError(), false);
        }
    }

    // A failed migration leaves the file exactly as it was, journal mode included.
    DbMigrator migrator(QSqlDatabase::database(KConnectionName, true), _creationTimeReader);
    if (!UpdateDB(migrator))
        return FailOpen(migrator.LastError(), true);
    UseWriteAheadLog();
    if (!QSqlDatabase::database(KConnectionName, false).isOpen())
        return FailOpen(QSqlError(), false);
    return true;
}

bool DbManager::IsReadOnly() const
{
    const QFileInfo file(GetDbFilepath());
    const QFileInfo folder(file.absolutePath());
    return (file.exists() && file.isFile() && !file.isWritable()) || (folder.exists() && !folder.isWritable());
}

bool DbManager::HoldsNoDatabase() const
{
    // A file of no bytes holds no library (a first start cut off before its first write); a
    // write-ahead log beside it may hold all of its pages, and then it is a database.
    const QFileInfo file(GetDbFilepath());
    const QFileInfo log(GetDbFilepath() + "-wal");
    return file.isFile() && file.size() == 0 && !(log.exists() && log.size() > 0);
}

bool DbManager::FailOpen(const QSqlError& error, bool readingContent)
{
    // SQLite's primary result codes, as the driver reports them.
    constexpr int KSqliteError = 1;
    constexpr int KSqliteNoMemory = 7;
    constexpr int KSqliteTooBig = 18;
    constexpr int KSqliteCorrupt = 11;
    constexpr int KSqliteConstraint = 19;
    constexpr int KSqliteMismatch = 20;
    constexpr int KSqliteNotADb = 26;
    constexpr int KSqliteReadOnly = 8;
    constexpr int KSqliteCantOpen = 14;
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    const QFileInfo file(GetDbFilepath());
    // A file that cannot be written, or a folder that cannot take its journal, is read-only
    // whatever SQLite made of it (a write refused, or a log it could not open).
    const bool unwritable = IsReadOnly();
    // Reading the version or migrating failed on what the file holds, not on the disk: a version
    // that is missing or no number (no SQLite error), a table or column a statement needs that is
    // not there, rows a step cannot copy, a damaged schema that asks SQLite for more memory or a
    // longer text than it takes, a header whose file format SQLite only reads (a write refused
    // although the file and its folder can be written). The file is no library database this
    // program can use.
    const bool unusableContent =
        readingContent
        && (!known || code == KSqliteError || code == KSqliteConstraint || code == KSqliteMismatch
            || code == KSqliteNoMemory || code == KSqliteTooBig || (code == KSqliteReadOnly && !unwritable));
    if (known && (code == KSqliteCorrupt || code == KSqliteNotADb))
        _openProblem = OpenProblem::Damaged;
    else if (unwritable || (known && code == KSqliteReadOnly && !unusableContent))
        _openProblem = OpenProblem::ReadOnly;
    else if ((known && code == KSqliteCantOpen) || (file.exists() && !file.isFile()))
        _openProblem = OpenProblem::CannotOpen;
    else if (unusableContent)
        _openProblem = OpenProblem::Damaged;
    else
        _openProblem = OpenProblem::None;
    // The failure itself is logged as an error where it happened.
    LOG_MESSAGE(QString("The database %1 is not usable: SQLite code %2 (%3); problem %4")
                  .arg(GetDbFilepath(), known ? QString::number(code) : QString("none"), error.text())
                  .arg(int(_openProblem)));
    return false;
}

void DbManager::UseWriteAheadLog()
{
    QSqlDatabase db = QSqlDatabase::database(KConnectionName, false);
    QSqlQuery query(db);
    if (!query.exec(QString("PRAGMA cache_size=-%1").arg(KPageCacheKb)))
        LOG_WARNING(QString("Could not size the page cache. Error: %1").arg(DbSql::ErrorText(query)));
    if (!query.exec("PRAGMA journal_mode=WAL") || !query.next()
        || query.value(0).toString().compare("wal", Qt::CaseInsensitive) != 0) {
        LOG_WARNING(QString("Write-ahead log not available, every commit is synced. Error: %1")
                        .arg(DbSql::ErrorText(query)));
        return;
    }
    // In this mode a commit is safe against a crash of the program without a sync of its
    // own; the checkpoint syncs the log and the file.
    if (!query.exec("PRAGMA synchronous=NORMAL"))
        LOG_WARNING(QString("Could not relax commit syncs. Error: %1").arg(DbSql::ErrorText(query)));
    if (!query.exec(QString("PRAGMA wal_autocheckpoint=%1").arg(KAutoCheckpointPages))
        || !query.exec(QString("PRAGMA journal_size_limit=%1").arg(KLogSizeLimitBytes)))
        LOG_WARNING(QString("Could not set the log's flush bounds. Error: %1").arg(DbSql::ErrorText(query)));
}

void DbManager::ScheduleCheckpoint()
{
    _checkpointTimer->start();
}

void DbManager::Checkpoint()
{
    if (!IsValid())
        return;
    QSqlQuery query(DbSql::Connection());
    if (!query.exec("PRAGMA wal_checkpoint(PASSIVE)"))
        LOG_ERROR(QString("Failed to flush the database log. Error: %1").arg(DbSql::ErrorText(query)));
}

bool DbManager::SetupDB()
{
    LOG_ASSERT(!QFileInfo(GetDbFilepath()).exists() || HoldsNoDatabase());
    QSqlDatabase db = QSqlDatabase::database(KConnectionName, false);
    LOG_ASSERT(!db.isOpen());

    const QDir dataFolder(_dataFolderPath);
    if (!dataFolder.exists() && !QDir().mkpath(dataFolder.absolutePath()))
        LOG_FATAL("Failed to create database path " + dataFolder.absolutePath());

    if (!db.open()) {
        LOG_ERROR("Failed to open DB connection");
        return false;
    }

    const QString versionText = QString::number(KInitialVersion, 'g', 6);
    const QStringList statements = {
        "CREATE  TABLE  IF NOT EXISTS database (version DOUBLE DEFAULT " + versionText + ")",
        "INSERT INTO database (version) VALUES(" + versionText + ")",
        "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, filesize "
        "integer, length integer, date datetime, lastimport integer DEFAULT 0, UNIQUE (filepath))",
    };
    const bool created = DbSql::RunInTransaction(db, [&db, &statements]() {
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                LOG_FATAL(QString("Error executing query '%1'.").arg(statement));
                LOG_ERROR(QString("Database error: %1").arg(DbSql::ErrorText(query)));
                return false;
            }
        }
        return true;
    });
    if (!created) {
        // Leave no half-made file behind (an empty one would be set up again).
        db.close();
        QFile::remove(GetDbFilepath());
        return false;
    }
    return true;
}

bool DbManager::UpdateDB(DbMigrator& migrator)
{
    double version = 0.0;
    if (!migrator.ReadVersion(version))
        return false;
    if (!migrator.MigrateFrom(version))
        return false;
    // A file newer than this program is used as it is, with whatever indexes it has. A file
    // that cannot take the indexes (read only, disk full) still serves, only more slowly.
    if (version > KLatestVersion)
        return true;
    // A file that claims a version this program knows must have its tables: the library's
    // statements would fail on it one after another, and the user learn nothing of why.
    if (!migrator.HasLatestLayout())
        return false;
    migrator.EnsureIndexes();
    return true;
}

bool DbManager::GetLocalMediaList(QList<MediaDbEntry>& out)
{
    LOG_ASSERT(IsValid());
    LOG_ASSERT(QThread::currentThread() == this->thread());

    QSqlQuery query(DbSql::Connection());
    if (!query.prepare("SELECT id, filepath, type, import_camera_id, session_id, session_order_id, "
                       "session_import_date, session_created_date FROM movie")
        || !query.exec()) {
        LOG_ERROR(QString("Failed to exec query and select movies from the lib. Query: %1 ; Error: %2")
                      .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
        return false;
    }
    while (query.next()) {
        for (int i = 0; i < 7; ++i)
            LOG_ASSERT(query.value(i).isValid());
        out.append(MediaDbEntry(query.value(0).toString(), query.value(1).toString().split(';'),
                                query.value(2).toString().toInt(), query.value(3).toString(),
                                query.value(4).toString(), query.value(5).toString(), query.value(6).toString(),
                                DbSql::DateTimeFromValue(query.value(7))));
    }
    return true;
}

bool DbManager::InsertLocalMedia(const MediaDbEntry& entry)
{
    LOG_ASSERT(IsValid());
    LOG_ASSERT(QThread::currentThread() == this->thread());

    QSqlDatabase db = DbSql::Connection();
    if (!_insertMedia) {
        _insertMedia.reset(new QSqlQuery(db));
        _insertMedia->prepare("INSERT INTO movie (id, filepath, type, import_camera_id, session_id, "
                               "session_order_id, session_import_date, session_created_date) VALUES (:id, :filepath, "
                               ":type, :camera_id, :session, :order, :session_import_date, :session_created_date)");
        _updateSession.reset(new QSqlQuery(db));
        _updateSession->prepare("UPDATE movie SET session_import_date = :sessionImportDate, session_created_date = "
                                 ":sessionCreatedDate WHERE import_camera_id = :importCameraId AND session_id = "
                                 ":sessionId");
        _mediaTransaction.reset(new DbSql::Transaction(db));
    }
    // The row and its session update are written together or not at all. The placeholders'
    // names are literals, not converted at every bind; the date's text is made once.
    QSqlQuery& insert = *_insertMedia;
    QSqlQuery& update = *_updateSession;
    const QVariant created = DbSql::DateTimeValue(entry.sessionCreatedDate);
    const bool written = _mediaTransaction->Run([&insert, &update, &entry, &created]() {
        insert.bindValue(QStringLiteral(":id"), entry.id);
        insert.bindValue(QStringLiteral(":filepath"), entry.filepaths.join(';'));
        insert.bindValue(QStringLiteral(":type"), entry.type);
        insert.bindValue(QStringLiteral(":camera_id"), entry.importCameraId);
        insert.bindValue(QStringLiteral(":session"), entry.sessionId);
        insert.bindValue(QStringLiteral(":order"), entry.sessionOrderId);
        insert.bindValue(QStringLiteral(":session_import_date"), entry.sessionImportDate);
        insert.bindValue(QStringLiteral(":session_created_date"), created);
        const bool inserted = insert.exec();
        if (!inserted)
            LOG_ERROR(QString("Failed to exec query and add movie to the lib. Query: %1; Error: %2")
                          .arg(DbSql::StatementText(insert), DbSql::ErrorText(insert)));
        insert.finish(); // the statement stays prepared for the next media
        if (!inserted)
            return false;
        if (entry.sessionId.isEmpty())
            return true;

        // Every media of the same camera and session carries the newest import's values.
        update.bindValue(QStringLiteral(":sessionImportDate"), entry.sessionImportDate);
        update.bindValue(QStringLiteral(":sessionCreatedDate"), created);
        update.bindValue(QStringLiteral(":importCameraId"), entry.importCameraId);
        update.bindValue(QStringLiteral(":sessionId"), entry.sessionId);
        const bool updated = update.exec();
        if (!updated)
            LOG_ERROR(QString("Failed to exec query. Query: %1; Error: %2")
                          .arg(DbSql::StatementText(update), DbSql::ErrorText(update)));
        update.finish();
        return updated;
    });
    if (written)
        ScheduleCheckpoint();
    return written;
}

bool DbManager::DeleteLocalMediaByIds(const QStringList& ids)
{
    LOG_ASSERT(IsValid());
    LOG_ASSERT(QThread::currentThread() == this->thread());

    if (ids.isEmpty())
        return true;

    QSqlDatabase db = DbSql::Connection();
    // Every id is bound, never spliced into the statement; long lists are split into
    // several statements of one transaction, so a removal still happens whole or not at all.
    const bool written = DbSql::RunInTransaction(db, [&db, &ids]() {
        for (int first = 0; first < ids.size(); first += KMaxIdsPerStatement) {
            const QStringList chunk = ids.mid(first, KMaxIdsPerStatement);
            QStringList placeholders;
            for (int i = 0; i < chunk.size(); ++i)
                placeholders << QString(":id%1").arg(i);
            QSqlQuery query(db);
            query.prepare("DELETE FROM movie WHERE id in (" + placeholders.join(',') + ")");
            for (int i = 0; i < chunk.size(); ++i)
                query.bindValue(placeholders.at(i), chunk.at(i));
            if (!query.exec()) {
                LOG_ERROR(QString("Failed to exec query and remove movie from the lib. Query: %1")
                              .arg(DbSql::StatementText(query)));
                LOG_ERROR(QString("Database error: %1").arg(DbSql::ErrorText(query)));
                return false;
            }
        }
        return true;
    });
    if (written)
        ScheduleCheckpoint();
    return written;
}

bool DbManager::DeleteLocalMediaById(const QString& id)
{
    return DeleteLocalMediaByIds(QStringList{id});
}

bool DbManager::GetTagsByType(QString tagType, QList<TagDbEntry>& out)
{
    LOG_ASSERT(IsValid());
    LOG_ASSERT(QThread::currentThread() == this->thread());

    QSqlQuery query(DbSql::Connection());
    query.prepare("select id, tagvalue from tags where tagtype = :tagtype order by tagvalue, id");
    query.bindValue(":tagtype", tagType);
    if (!query.exec()) {
        LOG_ERROR(QString("Failed to exec query and select movies from the lib. Query: %1; Error: %2")
                      .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
        return false;
    }
    while (query.next())
        out.append(TagDbEntry{query.value(0).toString(), tagType, query.value(1).toString()});
    return true;
}

bool DbManager::GetLastStory(bool& found, StoryDbEntry& entry, int maxItems)
{
    LOG_ASSERT(IsValid());
    LOG_ASSERT(QThread::currentThread() == this->thread());

    // The story stays stored: only a later save replaces it, so a run that ends without
    // saving (a crash, a kill) loses nothing.
    return DbStoryStore(DbSql::Connection()).Load(found, entry, maxItems);
}

bool DbManager::CleanupStory()
{
    QSqlDatabase db = DbSql::Connection();
    const bool written = DbSql::RunInTransaction(db, [&db]() { return DbStoryStore(db).Clear(); });
    if (written)
        ScheduleCheckpoint();
    return written;
}

bool DbManager::SaveStory(const StoryDbEntry& entry)
{
    QSqlDatabase db = DbSql::Connection();
    // A failed save leaves the story saved before in place. A story without items is
    // not kept: the user emptied it.
    const bool written = DbSql::RunInTransaction(db, [&db, &entry]() {
        DbStoryStore store(db);
        if (entry.keepStoredItemsFrom >= 0) {
            // The kept items keep the story alive, even with no new item.
            return store.ClearKeepingItemsFrom(entry.keepStoredItemsFrom, entry.id, entry.highlights.size())
                && store.Insert(entry);
        }
        if (!store.Clear())
            return false;
        return entry.highlights.isEmpty() || store.Insert(entry);
    });
    if (written)
        ScheduleCheckpoint();
    return written;
}

} // namespace Varnesk
