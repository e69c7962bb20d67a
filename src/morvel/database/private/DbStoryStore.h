#pragma once

#include "DbManager.h"

#include <QSqlDatabase>

namespace Varnesk {

// Reads and writes the one saved story in the story tables. Callers choose the
// transaction; these operations run plain statements on the given connection.
class DbStoryStore
{
public:
    explicit DbStoryStore(QSqlDatabase db);

    bool Load(bool& found, DbManager::StoryDbEntry& entry);
    bool Clear();
    // Inserts the story, its items and their overlays; the tables must be empty.
    bool Insert(const DbManager::StoryDbEntry& entry);

private:
    bool LoadOverlays(DbManager::StoryHighlightDbEntry& item);
    bool Exec(const QString& statement);

    QSqlDatabase m_db;
};

} // namespace Varnesk
