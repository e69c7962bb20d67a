#pragma once

#include "DbManager.h"

#include <QBuffer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Varnesk {
class Logger;
}

namespace DbTest {

// Installs a process logger that writes into memory for the life of the object.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    // The message part of every line so far, in order.
    QStringList Messages() const;
    // The messages of one level, given as its centred tag ("MSG", "(WARN)", "[ERROR]", "{FATAL}", "TRACE").
    QStringList Messages(const QString& level) const;
    bool Contains(const QString& messagePart) const;
    void Clear();

private:
    QSharedPointer<QBuffer> m_buffer;
    Varnesk::Logger* m_logger;
};

// Runs SQL on a database file with the sqlite3 command-line shell (stops at the first
// error); its standard output goes to *output.
bool Sqlite(const QString& file, const QString& sql, QString* output = nullptr);
QString SqliteOutput(const QString& file, const QString& sql);

// The stored schema version as the shell prints it.
QString StoredVersion(const QString& file);

// Older database layouts, built from the statements that made them, with a few rows:
// "1.1" stands for every file from before 1.2.
extern const QStringList KOlderVersions;
// SQL that creates a database of the given older version. Paths of camera videos are
// under mediaFolder.
QString OlderDatabaseSql(const QString& version, const QString& mediaFolder);

// A story of the given size: item i has order i, every third item is muted, and every
// item carries overlaysPerItem overlays, the last one a group.
Varnesk::DbManager::StoryDbEntry MakeStory(int items, int overlaysPerItem);
// Every field of a story, one line per record, for comparisons with readable failures.
QString Describe(const Varnesk::DbManager::StoryDbEntry& story);

} // namespace DbTest
