#pragma once

// SQLite references run in this process through the SQLite C library: the statements of a
// script on the given database file, timed from the opening of the connection until it is
// closed (the closing checkpoint of a write-ahead log included), or (statementsOnly) the
// statements alone on a connection opened before, as a program using the library would run
// them; no tool is started.

#include <QElapsedTimer>
#include <QFile>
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
