#pragma once

#include "DbManager.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace Varnesk {

// Brings the library database from the version stored in it up to the latest version,
// one step at a time. Each step runs in its own transaction and stops at its first failed
// statement, so the file is always left at the version of the last step that completed.
class DbMigrator
{
public:
    DbMigrator(QSqlDatabase db, DbManager::MovieCreationTimeReader creationTimeReader);

    // Reads the stored version; false (logged) when there is none or it is not a number.
    bool ReadVersion(double& version);

    // Runs every step above the given version. A file newer than the latest version is
    // left unchanged. False when a step failed.
    bool MigrateFrom(double version);

    // Creates the indexes of the queries the program runs per media, per import and per
    // story item, where they are missing, in one transaction. An index changes no table, so
    // the stored version stays as it is; a file made before the indexes gets them at its
    // next open. False (logged as a warning) when a statement failed: the file then has none of the
    // missing ones and is used without them.
    bool EnsureIndexes();

    // True when the tables the program reads and writes are there, each a table with exactly
    // the columns of the latest version. A file at a version this program knows, whose tables
    // are not what that version had (another program's file, a damaged schema), is refused
    // before a statement of the library fails on it. False (logged, with the error of a
    // failed look-up, if any) otherwise.
    bool HasLatestLayout();

    // The error of the statement that made ReadVersion, MigrateFrom or HasLatestLayout fail;
    // none otherwise.
    QSqlError LastError() const { return _lastError; }

private:
    struct Step
    {
        double version;
        QStringList messages;
        bool (DbMigrator::*run)();
    };

    bool ExecOrDie(const QString& statement);
    bool ExecAll(const QStringList& statements);

    bool RunStep1_2();
    bool RunStep1_6();
    bool RunStep1_7();
    bool RunStep1_8();
    bool RunStep1_9();
    bool RunStep2_0();
    bool RunStep2_1();
    bool RunStep2_2();

    // Gives every story item that had an overlay its own row in the overlay table.
    bool MoveOverlaysToOwnTable();
    // Gives every camera video of an import session the creation date of its recording.
    bool FillSessionCreatedDates();
    QDateTime RecordingCreatedDate(const QString& path) const;

    QSqlDatabase _db;
    DbManager::MovieCreationTimeReader _creationTimeReader;
    QSqlError _lastError;
};

} // namespace Varnesk
