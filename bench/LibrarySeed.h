#pragma once

#include <QString>
#include <QStringList>

namespace VarneskBench {

// Inserts one library video row per path into the database file db, in one transaction,
// through the sqlite3 shell (much faster than the library's own inserts for thousands).
bool SeedRows(const QString& db, const QStringList& paths);

// Runs this benchmark program again once per library size, each size in a process of its own
// (so that its peak memory is its own), with the size as the only argument and the output
// passed through; 0 when every run succeeded.
int RunSizesInChildren(const char* program, const QStringList& sizes);

} // namespace VarneskBench
