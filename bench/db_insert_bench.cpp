// Inserting 1000 media records into a library database that already holds 10,000, and one
// that holds 50,000, through the program's database manager (one transaction per media, as an
// import adds them), beside the same statements on a copy run in this process through the
// SQLite library: with the camera/session index, committing each media on its own as the
// manager does (the reference the target is judged against: at most 1.5 x), and in one
// transaction (what the per-media commit costs). The sqlite3 command-line tool runs the same
// statements as SQL text as the tool-started column (its start-up included), and once without
// the index (the file as older versions left it).
//
// Both sides work alike: the same file in the same folder (a memory file system when there is
// one, so that neither waits on the disk; VARNESK_BENCH_DIR names another), the pragmas the
// manager sets (read back from its connection: page cache, write-ahead log, synchronous,
// checkpoint and log bounds), statements prepared once and bound for every media, the file
// just written and so in the page cache, and each side's time runs from the opening of its
// connection until it is closed (the closing checkpoint included). Ours and the references
// take turns over three rounds, each on a fresh copy; the best round of each counts. The
// growth row sets how much dearer 50,000 rows make our inserts than 10,000 beside how much
// dearer they make the reference's.

#include "BenchResult.h"
#include "DbManager.h"
#include "SqliteReference.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>

using Varnesk::DbManager;

namespace {

constexpr int KNewRows = 1000;
constexpr int KRounds = 3;
// The manager's settings for a library file, read back from its connection; set by main.
QByteArray referenceSettings;

// The pragmas the manager's connection runs with, as SQL text for the references.
QByteArray ManagerPragmas(const QString& folder)
{
    DbManager manager(folder);
    if (!manager.InitDBManager())
        return QByteArray();
    QSqlQuery query(QSqlDatabase::database(DbManager::KConnectionName));
    QByteArray text;
    for (const char* name : {"cache_size", "journal_mode", "synchronous", "wal_autocheckpoint", "journal_size_limit"}) {
        if (!query.exec(QString("PRAGMA %1").arg(name)) || !query.next())
            return QByteArray();
        text += "PRAGMA " + QByteArray(name) + "=" + query.value(0).toString().toUtf8() + ";\n";
    }
    return text;
}

VarneskBench::SqliteMediaRow Row(const DbManager::MediaDbEntry& e)
{
    VarneskBench::SqliteMediaRow row;
    row.id = e.id.toUtf8();
    row.filepath = e.filepaths.join(';').toUtf8();
    row.type = e.type;
    row.camera = e.importCameraId.toUtf8();
    row.session = e.sessionId.toUtf8();
    row.order = e.sessionOrderId.toUtf8();
    row.importDate = e.sessionImportDate.toUtf8();
    row.createdDate = e.sessionCreatedDate.toUTC().toString(Qt::ISODateWithMs).toUtf8();
    return row;
}

// Where the databases go: VARNESK_BENCH_DIR, else a memory file system, else the temp folder.
QString BenchFolder()
{
    const QString chosen = qEnvironmentVariable("VARNESK_BENCH_DIR");
    if (!chosen.isEmpty())
        return chosen;
    const QFileInfo shm("/dev/shm");
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

DbManager::MediaDbEntry Entry(int index)
{
    // Sessions of 20 media; paths unique at any library size.
    const QString session = QString("%1").arg(index / 20, 4, 10, QChar('0'));
    const QString order = QString("%1").arg(index, 6, 10, QChar('0'));
    return DbManager::MediaDbEntry(
        QUuid::createUuid().toString(),
        {QString("/library/Originals/20260101_120000/M%1%2.MP4").arg(session, order)}, 0, "KV123456",
        session, order, "20260101_120000", QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
}

QString Quote(const QString& text)
{
    return "'" + QString(text).replace("'", "''") + "'";
}

// The statements the manager runs for one media, as plain SQL text for the command-line tool.
QString Statements(const DbManager::MediaDbEntry& e)
{
    const QString created = Quote(e.sessionCreatedDate.toUTC().toString(Qt::ISODateWithMs));
    return QString("INSERT INTO movie (id, filepath, type, import_camera_id, session_id, session_order_id, "
                   "session_import_date, session_created_date) VALUES (%1, %2, %3, %4, %5, %6, %7, %8);\n"
                   "UPDATE movie SET session_import_date = %7, session_created_date = %8 "
                   "WHERE import_camera_id = %4 AND session_id = %5;\n")
        .arg(Quote(e.id), Quote(e.filepaths.join(';')))
        .arg(e.type)
        .arg(Quote(e.importCameraId), Quote(e.sessionId), Quote(e.sessionOrderId), Quote(e.sessionImportDate),
             created);
}

bool RunSqlite(const QString& database, const QString& sqlFile, qint64* elapsedMs)
{
    QProcess process;
    process.setStandardInputFile(sqlFile);
    QElapsedTimer timer;
    timer.start();
    process.start("sqlite3", {database});
    const bool ok = process.waitForFinished(600000) && process.exitCode() == 0;
    *elapsedMs = timer.elapsed();
    if (!ok)
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
    return ok;
}

// The statements in one transaction, or (perMedia) each media's in a transaction of its own,
// as the manager commits them.
bool WriteSql(const QString& path, int first, int count, bool perMedia = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << referenceSettings;
    if (!perMedia)
        out << "BEGIN;\n";
    for (int i = first; i < first + count; ++i)
        out << (perMedia ? "BEGIN;\n" : "") << Statements(Entry(i)) << (perMedia ? "COMMIT;\n" : "");
    if (!perMedia)
        out << "COMMIT;\n";
    return true;
}

struct Figures
{
    double ourMs = 0;
    qint64 plainMs = 0;   // sqlite3 without the index
    qint64 indexedMs = 0; // sqlite3 with the index
    qint64 perMediaMs = 0; // sqlite3 with the index, one transaction per media
    double libraryMs = 0;         // the SQLite library in this process, with the index, one transaction
    double libraryPerMediaMs = 0; // the same, one transaction per media
};

// The manager opening the library in folder, inserting the entries and closing it.
bool RunOurs(const QString& folder, const QList<DbManager::MediaDbEntry>& entries, double* elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    {
        DbManager manager(folder);
        if (!manager.InitDBManager())
            return false;
        for (const DbManager::MediaDbEntry& entry : entries) {
            if (!manager.InsertLocalMedia(entry)) {
                std::fprintf(stderr, "insert failed\n");
                return false;
            }
        }
    }
    *elapsedMs = timer.nsecsElapsed() / 1e6;
    return true;
}

bool Measure(int existingRows, Figures* figures)
{
    QTemporaryDir dir(QDir(BenchFolder()).filePath("bench_db_insert-XXXXXX"));
    const QString database = dir.filePath("KorvaneOstrelMorvel.db");
    {
        DbManager manager(dir.path());
        if (!manager.InitDBManager()) {
            std::fprintf(stderr, "could not create the database\n");
            return false;
        }
    }
    qint64 seedMs = 0;
    if (!WriteSql(dir.filePath("seed.sql"), 0, existingRows) || !RunSqlite(database, dir.filePath("seed.sql"), &seedMs)
        || !WriteSql(dir.filePath("new.sql"), existingRows, KNewRows)
        || !WriteSql(dir.filePath("new-each.sql"), existingRows, KNewRows, true))
        return false;
    // The reference without the index, as the program's older versions left the file: once.
    const QString plain = dir.filePath("plain.db");
    QFile dropIndex(dir.filePath("drop.sql"));
    if (!QFile::copy(database, plain) || !dropIndex.open(QIODevice::WriteOnly)
        || dropIndex.write("DROP INDEX IF EXISTS movie_camera_session;\n") < 0)
        return false;
    dropIndex.close();
    if (!RunSqlite(plain, dropIndex.fileName(), &seedMs) || !RunSqlite(plain, dir.filePath("new.sql"), &figures->plainMs))
        return false;

    QList<DbManager::MediaDbEntry> entries;
    QList<VarneskBench::SqliteMediaRow> rows;
    for (int i = existingRows; i < existingRows + KNewRows; ++i) {
        entries << Entry(i);
        rows << Row(entries.last());
    }
    figures->ourMs = std::numeric_limits<double>::max();
    figures->indexedMs = figures->perMediaMs = std::numeric_limits<qint64>::max();
    figures->libraryMs = figures->libraryPerMediaMs = std::numeric_limits<double>::max();
    for (int round = 0; round < KRounds; ++round) {
        const QString ours = dir.filePath(QString("ours%1").arg(round));
        const QString indexed = dir.filePath(QString("indexed%1.db").arg(round));
        const QString perMedia = dir.filePath(QString("each%1.db").arg(round));
        const QString library = dir.filePath(QString("library%1.db").arg(round));
        const QString libraryPerMedia = dir.filePath(QString("library-each%1.db").arg(round));
        if (!QDir().mkpath(ours) || !QFile::copy(database, QDir(ours).filePath("KorvaneOstrelMorvel.db"))
            || !QFile::copy(database, indexed) || !QFile::copy(database, perMedia) || !QFile::copy(database, library)
            || !QFile::copy(database, libraryPerMedia))
            return false;
        double ourMs = 0;
        qint64 indexedMs = 0;
        qint64 perMediaMs = 0;
        // In turns: each side goes first in some rounds.
        const bool oursFirst = round % 2 == 0;
        if (oursFirst && !RunOurs(ours, entries, &ourMs))
            return false;
        double librarySeconds = 0;
        double libraryPerMediaSeconds = 0;
        if (!VarneskBench::RunSqlitePrepared(libraryPerMedia, referenceSettings, rows, true, &libraryPerMediaSeconds)
            || !VarneskBench::RunSqlitePrepared(library, referenceSettings, rows, false, &librarySeconds))
            return false;
        if (!RunSqlite(indexed, dir.filePath("new.sql"), &indexedMs)
            || !RunSqlite(perMedia, dir.filePath("new-each.sql"), &perMediaMs))
            return false;
        if (!oursFirst && !RunOurs(ours, entries, &ourMs))
            return false;
        figures->ourMs = std::min(figures->ourMs, ourMs);
        figures->indexedMs = std::min(figures->indexedMs, indexedMs);
        figures->perMediaMs = std::min(figures->perMediaMs, perMediaMs);
        figures->libraryMs = std::min(figures->libraryMs, librarySeconds * 1000);
        figures->libraryPerMediaMs = std::min(figures->libraryPerMediaMs, libraryPerMediaSeconds * 1000);
        QDir(ours).removeRecursively();
        QFile::remove(indexed);
        QFile::remove(perMedia);
        QFile::remove(library);
        QFile::remove(libraryPerMedia);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{10000, 50000};
    if (argc > 1)
        sizes = {QString(argv[1]).toInt()};
    std::printf("databases in %s\n", qPrintable(BenchFolder()));
    {
        QTemporaryDir probe(QDir(BenchFolder()).filePath("bench_db_insert-XXXXXX"));
        referenceSettings = ManagerPragmas(probe.path());
        if (referenceSettings.isEmpty()) {
            std::fprintf(stderr, "cannot read the manager's pragmas\n");
            return 1;
        }
    }
    QList<double> ours;
    QList<double> references;
    for (int existing : sizes) {
        Figures figures;
        if (!Measure(existing, &figures))
            return 1;
        ours << figures.ourMs;
        references << figures.libraryPerMediaMs;
        std::printf("insert %d media into a library of %d rows (pragmas: %s)\n", KNewRows, existing,
                    referenceSettings.simplified().constData());
        std::printf("  DbManager::InsertLocalMedia (one transaction each), best of %d: %.1f ms (%.3f ms per media)\n",
                    KRounds, figures.ourMs, figures.ourMs / KNewRows);
        std::printf("  sqlite3 CLI, same statements in one transaction, no index:   %lld ms\n",
                    static_cast<long long>(figures.plainMs));
        std::printf("  sqlite3 CLI, same statements in one transaction, with index, best of %d: %lld ms\n", KRounds,
                    static_cast<long long>(figures.indexedMs));
        std::printf("  ratio (ours / sqlite3 with index): %.2f (target <= 1.5)\n",
                    figures.indexedMs > 0 ? double(figures.ourMs) / double(figures.indexedMs) : 0.0);
        std::printf("  sqlite3 CLI, same statements with index, one transaction per media as the manager commits, "
                    "best of %d: %lld ms (ours / that: %.2f)\n",
                    KRounds, static_cast<long long>(figures.perMediaMs),
                    figures.perMediaMs > 0 ? double(figures.ourMs) / double(figures.perMediaMs) : 0.0);
        std::printf("  SQLite library in this process, with index, best of %d: one transaction per media %.1f ms, "
                    "all in one transaction %.1f ms\n",
                    KRounds, figures.libraryPerMediaMs, figures.libraryMs);
        VarneskBench::Result perMedia;
        perMedia.name = "db_insert_" + std::to_string(existing);
        perMedia.ours = double(figures.ourMs);
        perMedia.reference = figures.libraryPerMediaMs;
        perMedia.tool = double(figures.perMediaMs);
        perMedia.unit = "ms";
        perMedia.target = 1.5;
        perMedia.note = "reference commits each media";
        VarneskBench::Print(perMedia);
        VarneskBench::Result one;
        one.name = "db_insert_" + std::to_string(existing) + "_one_transaction";
        one.ours = double(figures.ourMs);
        one.reference = figures.libraryMs;
        one.tool = double(figures.indexedMs);
        one.unit = "ms";
        one.note = "no target: the per-media commit is kept";
        VarneskBench::Print(one);
    }
    if (ours.size() == 2 && ours.at(0) > 0 && references.at(0) > 0) {
        // How much dearer the larger library makes an insert, ours beside SQLite's own.
        const double ourGrowth = ours.at(1) / ours.at(0);
        const double referenceGrowth = references.at(1) / references.at(0);
        std::printf("growth from %d to %d rows: ours %.2f x, the SQLite library's %.2f x\n", sizes.at(0), sizes.at(1),
                    ourGrowth, referenceGrowth);
        VarneskBench::Result growth;
        growth.name = "db_insert_growth";
        growth.ours = ourGrowth;
        growth.reference = referenceGrowth;
        growth.unit = "x";
        growth.target = 1.2;
        growth.note = "50,000 over 10,000 rows, ours against the reference's";
        VarneskBench::Print(growth);
    }
    return 0;
}
