#pragma once

#include <QString>
#include <QStringList>

namespace VarneskBench {

// Inserts one library video row per path into the database file db, in one transaction,
// through the sqlite3 shell (much faster than the library's own inserts for thousands).
bool SeedRows(const QString& db, const QStringList& paths);

} // namespace VarneskBench
