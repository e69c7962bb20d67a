// Inserting 1000 media records into a library database that already holds 10,000, through
// the program's database manager (one transaction per media, as an import adds them), beside
// the sqlite3 command-line tool running the same statements in one transaction on a copy.

#include "DbManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

using Varnesk::DbManager;

namespace {

constexpr int KExistingRows = 10000;
constexpr int KNewRows = 1000;

DbManager::MediaDbEntry Entry(int index)
{
    const QString session = QString("%1").arg(index / 20 % 1000, 3, 10, QChar('0'));
    const QString order = QString("%1").arg(index % 10000, 4, 10, QChar('0'));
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
    const QString created = Quote(e.sessionCreatedDate.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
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

bool WriteSql(const QString& path, int first, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "BEGIN;\n";
    for (int i = first; i < first + count; ++i)
        out << Statements(Entry(i));
    out << "COMMIT;\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath("KorvaneOstrelMorvel.db");
    {
        DbManager manager(dir.path());
        if (!manager.InitDBManager()) {
            std::fprintf(stderr, "could not create the database\n");
            return 1;
        }
    }
    qint64 seedMs = 0;
    if (!WriteSql(dir.filePath("seed.sql"), 0, KExistingRows) ||
        !RunSqlite(database, dir.filePath("seed.sql"), &seedMs))
        return 1;
    if (!QFile::copy(database, dir.filePath("reference.db")) ||
        !WriteSql(dir.filePath("new.sql"), KExistingRows, KNewRows))
        return 1;

    QList<DbManager::MediaDbEntry> entries;
    for (int i = KExistingRows; i < KExistingRows + KNewRows; ++i)
        entries << Entry(i);

    qint64 ourMs = 0;
    {
        DbManager manager(dir.path());
        if (!manager.InitDBManager())
            return 1;
        QElapsedTimer timer;
        timer.start();
        for (const DbManager::MediaDbEntry& entry : entries) {
            if (!manager.InsertLocalMedia(entry)) {
                std::fprintf(stderr, "insert failed\n");
                return 1;
            }
        }
        ourMs = timer.elapsed();
    }
    qint64 cliMs = 0;
    if (!RunSqlite(dir.filePath("reference.db"), dir.filePath("new.sql"), &cliMs))
        return 1;

    std::printf("insert %d media into a library of %d rows\n", KNewRows, KExistingRows);
    std::printf("  DbManager::InsertLocalMedia (one transaction each): %lld ms (%.2f ms per media)\n",
                static_cast<long long>(ourMs), double(ourMs) / KNewRows);
    std::printf("  sqlite3 CLI, same statements in one transaction:    %lld ms\n", static_cast<long long>(cliMs));
    std::printf("  ratio (ours / sqlite3): %.1f\n", cliMs > 0 ? double(ourMs) / double(cliMs) : 0.0);
    return 0;
}
