#pragma once

// SQLite references run in this process through the SQLite C library: the statements of a
// script on the given database file, timed from the opening of the connection until it is
// closed (the closing checkpoint of a write-ahead log included), or (statementsOnly) the
// statements alone on a connection opened before, as a program using the library would run
// them; no tool is started.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <cstdio>

namespace VarneskBench {

// Runs the SQL text of sqlFile on the database; false (and a message) when a statement fails.
inline bool RunSqliteInProcess(const QString& database, const QString& sqlFile, double* seconds,
                               bool statementsOnly = false)
{
    QFile file(sqlFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray script = file.readAll();
    QElapsedTimer timer;
    timer.start();
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(database), sqlite3_errmsg(connection));
        sqlite3_close(connection);
        return false;
    }
    if (statementsOnly)
        timer.start();
    char* error = nullptr;
    const bool ok = sqlite3_exec(connection, script.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    const qint64 statementsNs = timer.nsecsElapsed();
    if (!ok) {
        std::fprintf(stderr, "sqlite failed: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
    sqlite3_close(connection);
    *seconds = (statementsOnly ? statementsNs : timer.nsecsElapsed()) / 1e9;
    return ok;
}

} // namespace VarneskBench

namespace VarneskBench {

// One row of the program's media table and the session update that follows it, as the
// manager binds them.
struct SqliteMediaRow
{
    QByteArray id;
    QByteArray filepath;
    int type = 0;
    QByteArray camera;
    QByteArray session;
    QByteArray order;
    QByteArray importDate;
    QByteArray createdDate;
};

// Opens the database, applies pragmas (SQL text), inserts the rows with prepared statements
// (one transaction each, or all in one) and closes it again: a program using the SQLite
// library as the manager uses it. The time runs from the open until the connection is closed.
inline bool RunSqlitePrepared(const QString& database, const QByteArray& pragmas, const QList<SqliteMediaRow>& rows,
                              bool transactionPerRow, double* seconds)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* connection = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(database).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr)
              == SQLITE_OK;
    char* error = nullptr;
    ok = ok && sqlite3_exec(connection, pragmas.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    ok = ok
         && sqlite3_prepare_v2(connection,
                               "INSERT INTO movie (id, filepath, type, import_camera_id, session_id, session_order_id, "
                               "session_import_date, session_created_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &insert, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(connection,
                               "UPDATE movie SET session_import_date = ?, session_created_date = ? "
                               "WHERE import_camera_id = ? AND session_id = ?",
                               -1, &update, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(connection, "BEGIN", -1, &begin, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(connection, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
    const auto run = [](sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    };
    const auto text = [](sqlite3_stmt* statement, int index, const QByteArray& value) {
        sqlite3_bind_text(statement, index, value.constData(), value.size(), SQLITE_STATIC);
    };
    if (ok && !transactionPerRow)
        ok = run(begin);
    for (int i = 0; ok && i < rows.size(); ++i) {
        const SqliteMediaRow& row = rows.at(i);
        if (transactionPerRow)
            ok = run(begin);
        text(insert, 1, row.id);
        text(insert, 2, row.filepath);
        sqlite3_bind_int(insert, 3, row.type);
        text(insert, 4, row.camera);
        text(insert, 5, row.session);
        text(insert, 6, row.order);
        text(insert, 7, row.importDate);
        text(insert, 8, row.createdDate);
        ok = ok && run(insert);
        if (ok && !row.session.isEmpty()) {
            text(update, 1, row.importDate);
            text(update, 2, row.createdDate);
            text(update, 3, row.camera);
            text(update, 4, row.session);
            ok = run(update);
        }
        if (ok && transactionPerRow)
            ok = run(commit);
    }
    if (ok && !transactionPerRow)
        ok = run(commit);
    if (!ok)
        std::fprintf(stderr, "sqlite failed: %s\n", error ? error : sqlite3_errmsg(connection));
    sqlite3_free(error);
    for (sqlite3_stmt* statement : {insert, update, begin, commit})
        sqlite3_finalize(statement);
    sqlite3_close(connection);
    *seconds = timer.nsecsElapsed() / 1e9;
    return ok;
}

} // namespace VarneskBench
