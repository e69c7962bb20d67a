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

    // Reads the story and, in story order, at most `maxItems` of its items (all when negative).
    bool Load(bool& found, DbManager::StoryDbEntry& entry, int maxItems = -1);
    bool Clear();
    // Clears the tables but for the stored items from position `from` on (in story order),
    // which move to the story `storyId`, numbered on from `firstOrder`.
    bool ClearKeepingItemsFrom(int from, const QUuid& storyId, int firstOrder);
    // Inserts the story, its items and their overlays; the tables must hold no other story.
    bool Insert(const DbManager::StoryDbEntry& entry);

private:
    bool Exec(const QString& statement);

    QSqlDatabase _db;
};

} // namespace Varnesk
