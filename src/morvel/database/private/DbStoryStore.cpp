/*
 * Keeps one story in three tables: the story row, its items, which carry the story's id, and their
 * overlays, which carry the item's id. Load walks down that chain and rebuilds the nested entry;
 * Insert writes it in the same direction. To replace a story, the tables are first emptied, by
 * Clear or by ClearKeepingItemsFrom, which leaves the tail of the old items waiting under the new
 * story's id. A method stops at its first failed statement and returns false with the earlier ones
 * done, so emptying and inserting belong in one transaction of the caller.
 */
#include "DbStoryStore.h"

#include "DbSql.h"
#include "Logger.h"
#include "SkinTypes.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

namespace Varnesk {

namespace {

void LogFailedQuery(const QSqlQuery& query)
{
    LOG_ERROR(QString("Failed to exec query. Query: %1; Error: %2")
                  .arg(DbSql::StatementText(query), DbSql::ErrorText(query)));
}

} // namespace

DbStoryStore::DbStoryStore(QSqlDatabase db)
    : _db(db)
{
}

// An empty story table is a success with `found` false. When a later query fails, `found` is
// already true and the entry partly filled, so the return value must be checked first.
bool DbStoryStore::Load(bool& found, DbManager::StoryDbEntry& entry, int maxItems)
{
    found = false;

    QSqlQuery queryStory(_db);
    if (!queryStory.prepare("SELECT id, name, soundtrack_path, is_outro_on FROM story") || !queryStory.exec()) {
        LogFailedQuery(queryStory);
        return false;
    }
    // At most one story is stored; should there be more, the first one is taken.
    if (!queryStory.next())
        return true;

    found = true;
    LOG_ASSERT(queryStory.value(0).isValid());
    LOG_ASSERT(queryStory.value(1).isValid());
    LOG_ASSERT(queryStory.value(2).isValid());
    LOG_ASSERT(queryStory.value(3).isValid());
    entry.id = DbSql::UuidFromText(queryStory.value(0).toString());
    entry.storyName = queryStory.value(1).toString();
    entry.soundtrackPath = queryStory.value(2).toString();
    entry.isOutroOn = queryStory.value(3).toBool();
    entry.highlights.clear();
    entry.storedHighlightCount = 0;
    queryStory.finish();
    // The items are looked up by the id as UuidText writes it, not by the text read from the row.
    const QString storyId = DbSql::UuidText(entry.id);

    QSqlQuery countStoryHls(_db);
    countStoryHls.prepare("SELECT count(*) FROM story_highlight WHERE story_id = :storyId");
    countStoryHls.bindValue(":storyId", storyId);
    if (!countStoryHls.exec() || !countStoryHls.next()) {
        LogFailedQuery(countStoryHls);
        return false;
    }
    // Counts all items of the story, whatever the limit: with 10 stored and maxItems 3, highlights
    // gets 3 entries and this is 10. A caller can tell from it that the list was cut short.
    entry.storedHighlightCount = countStoryHls.value(0).toInt();
    countStoryHls.finish();

    // Items of equal order keep the order in which they were written; a negative limit
    // reads them all.
    const QString itemsInOrder = QStringLiteral("FROM story_highlight WHERE story_id = :storyId ORDER BY order_num ASC, "
                                                "rowid ASC LIMIT :maxItems");
    QSqlQuery queryStoryHls(_db);
    queryStoryHls.prepare(QString("SELECT id, order_num, movie_path, highlight_id,highlight_start, highlight_end, "
                                  "audio_volume %1")
                              .arg(itemsInOrder));
    queryStoryHls.bindValue(":storyId", storyId);
    queryStoryHls.bindValue(":maxItems", maxItems < 0 ? -1 : maxItems);
    if (!queryStoryHls.exec()) {
        LogFailedQuery(queryStoryHls);
        return false;
    }
    // Maps an item's id text to its position in entry.highlights, so that each overlay row finds
    // its item without a search. Positions stay valid while the list grows; pointers to its
    // elements might not.
    QHash<QString, int> itemIndices;
    while (queryStoryHls.next()) {
        LOG_ASSERT(queryStoryHls.value(0).isValid());
        LOG_ASSERT(queryStoryHls.value(1).isValid());
        LOG_ASSERT(queryStoryHls.value(2).isValid());
        LOG_ASSERT(queryStoryHls.value(3).isValid());
        LOG_ASSERT(queryStoryHls.value(4).isValid());
        LOG_ASSERT(queryStoryHls.value(5).isValid());
        LOG_ASSERT(queryStoryHls.value(6).isValid());

        DbManager::StoryHighlightDbEntry item;
        const QString itemId = queryStoryHls.value(0).toString();
        item.id = DbSql::UuidFromText(itemId);
        item.storyId = entry.id;
        bool orderValid = false;
        // Text that is not a whole number gives order 0; the item is kept at the place the query
        // gave it.
        item.order = queryStoryHls.value(1).toString().toInt(&orderValid);
        LOG_ASSERT(orderValid);
        item.moviePath = queryStoryHls.value(2).toString();
        item.highlightId = DbSql::UuidFromText(queryStoryHls.value(3).toString());
        item.highlightStart = queryStoryHls.value(4).toFloat();
        item.highlightEnd = queryStoryHls.value(5).toFloat();
        item.audioVolume = queryStoryHls.value(6).toFloat();
        itemIndices.insert(itemId, entry.highlights.size());
        entry.highlights.append(item);
    }
    queryStoryHls.finish();

    // The overlays of every item read, in one pass, in the order they were written.
    QSqlQuery queryStoryHlOverlays(_db);
    // The inner select repeats the item query with the same order and limit, so it picks the same
    // items. Both queries must be changed together: if they differed, overlays would be missing or
    // read for nothing.
    queryStoryHlOverlays.prepare(QString("SELECT story_highlight_id, id, overlay_type, overlay_origin, overlay_data "
                                         "FROM story_highlight_overlay WHERE story_highlight_id IN (SELECT id %1) "
                                         "ORDER BY rowid ASC")
                                     .arg(itemsInOrder));
    queryStoryHlOverlays.bindValue(":storyId", storyId);
    queryStoryHlOverlays.bindValue(":maxItems", maxItems < 0 ? -1 : maxItems);
    if (!queryStoryHlOverlays.exec()) {
        LogFailedQuery(queryStoryHlOverlays);
        return false;
    }
    while (queryStoryHlOverlays.next()) {
        for (int i = 0; i < 5; ++i)
            LOG_ASSERT(queryStoryHlOverlays.value(i).isValid());

        const auto itemIndex = itemIndices.constFind(queryStoryHlOverlays.value(0).toString());
        // An overlay whose item was not read above is passed over.
        if (itemIndex == itemIndices.constEnd())
            continue;
        DbManager::StoryHighlightDbEntry& item = entry.highlights[itemIndex.value()];
        DbManager::StoryHighlightOverlayDbEntry overlay;
        const int overlayType = queryStoryHlOverlays.value(2).toInt();
        if (overlayType < 1)
            LOG_ASSERT(overlayType > KVSkinLib::OTNone);
        if (overlayType >= KVSkinLib::OTCount)
            LOG_ASSERT(overlayType < KVSkinLib::OTCount);
        const int overlayOrigin = queryStoryHlOverlays.value(3).toInt();
        if (overlayOrigin < 0)
            LOG_ASSERT(overlayOrigin >= KVSkinLib::TopLeft);
        if (overlayOrigin > KVSkinLib::BottomLeft)
            LOG_ASSERT(overlayOrigin <= KVSkinLib::BottomLeft);
        // Out-of-range values are still handed on; the story model decides what to draw.
        overlay.overlayType = overlayType;
        overlay.overlayOrigin = overlayOrigin;
        overlay.overlayData = queryStoryHlOverlays.value(4).toString();
        overlay.id = DbSql::UuidFromText(queryStoryHlOverlays.value(1).toString());
        overlay.storyHighlightId = item.id;
        item.overlays.append(overlay);
    }
    return true;
}

bool DbStoryStore::Clear()
{
    return Exec("DELETE FROM story") && Exec("DELETE FROM story_highlight")
        && Exec("DELETE FROM story_highlight_overlay");
}

// Works on the first story in the table. With 5 stored items, from = 3 and firstOrder = 10, the
// last two become items 10 and 11 of the new story and the first three are deleted. When `from` is
// at or past the item count, nothing is moved. `storyId` must differ from the stored story's id,
// or the leading items would already carry it and survive the delete below. The new story's own
// row is not written here; Insert adds it afterwards.
bool DbStoryStore::ClearKeepingItemsFrom(int from, const QUuid& storyId, int firstOrder)
{
    QSqlQuery tail(_db);
    // The sort is the one Load uses, so `from` counts positions as Load returns them, not
    // order_num values. SQLite takes OFFSET only after a LIMIT, and -1 means no limit.
    if (!tail.prepare("SELECT id FROM story_highlight WHERE story_id = (SELECT id FROM story LIMIT 1) "
                      "ORDER BY order_num ASC, rowid ASC LIMIT -1 OFFSET :from")) {
        LogFailedQuery(tail);
        return false;
    }
    tail.bindValue(":from", from);
    if (!tail.exec()) {
        LogFailedQuery(tail);
        return false;
    }
    // The ids are collected before the first update: changing story_id and order_num while the
    // select is still walking those rows could alter which rows it returns.
    QStringList kept;
    while (tail.next())
        kept << tail.value(0).toString();
    tail.finish();

    const QString newId = DbSql::UuidText(storyId);
    QSqlQuery move(_db);
    if (!move.prepare("UPDATE story_highlight SET story_id = :storyId, order_num = :order WHERE id = :id")) {
        LogFailedQuery(move);
        return false;
    }
    for (int k = 0; k < kept.size(); ++k) {
        move.bindValue(":storyId", newId);
        // The old numbers are dropped and the moved items numbered without gaps, in their old
        // sequence. New items placed before them need orders below firstOrder.
        move.bindValue(":order", firstOrder + k);
        move.bindValue(":id", kept.at(k));
        if (!move.exec()) {
            LogFailedQuery(move);
            return false;
        }
    }
    // After the updates, the new story id marks exactly the items to keep, so this has to run
    // after the loop.
    QSqlQuery dropItems(_db);
    dropItems.prepare("DELETE FROM story_highlight WHERE story_id != :storyId");
    dropItems.bindValue(":storyId", newId);
    if (!dropItems.exec()) {
        LogFailedQuery(dropItems);
        return false;
    }
    // Moved items keep their own id, so their overlays still match and stay. The overlays must be
    // cleared after the items, since the subselect looks at the items left. The story row goes
    // last; the first select needed it to find the old items.
    return Exec("DELETE FROM story_highlight_overlay WHERE story_highlight_id NOT IN (SELECT id FROM story_highlight)")
        && Exec("DELETE FROM story");
}

// Items are filed under entry.id; the storyId inside each item is not used. Orders are written as
// given, and storedHighlightCount is not stored at all.
bool DbStoryStore::Insert(const DbManager::StoryDbEntry& entry)
{
    const QString storyId = DbSql::UuidText(entry.id);
    QSqlQuery insertStory(_db);
    insertStory.prepare("INSERT INTO story (id, name, soundtrack_path, is_outro_on) VALUES (:storyId, :storyName, "
                        ":soundtrack, :isOutroOn)");
    insertStory.bindValue(":storyId", storyId);
    insertStory.bindValue(":storyName", entry.storyName);
    insertStory.bindValue(":soundtrack", entry.soundtrackPath);
    insertStory.bindValue(":isOutroOn", entry.isOutroOn);
    if (!insertStory.exec()) {
        LogFailedQuery(insertStory);
        return false;
    }

    // Each statement is prepared once and run for every row.
    QSqlQuery insertItem(_db);
    QSqlQuery insertOverlay(_db);
    if (!insertItem.prepare("INSERT INTO story_highlight (id, story_id, order_num, movie_path, highlight_id, "
                            "highlight_start, highlight_end, audio_volume) VALUES (:id, :storyId, :order, :moviePath, "
                            ":highlightId, :highlightStart, :highlightEnd, :audioVolume)")) {
        LogFailedQuery(insertItem);
        return false;
    }
    if (!insertOverlay.prepare("INSERT INTO story_highlight_overlay (id, story_highlight_id, overlay_type, "
                               "overlay_origin, overlay_data) values ( :id, :storyHighlightId, :overlayType, "
                               ":overlayOrigin, :overlayData) ")) {
        LogFailedQuery(insertOverlay);
        return false;
    }
    // All placeholders are bound anew in each round, so no value of the previous row carries over.
    // Rows are written in list order, which is what Load falls back on for items of equal order
    // and for overlays.
    for (const DbManager::StoryHighlightDbEntry& item : entry.highlights) {
        insertItem.bindValue(":id", DbSql::UuidText(item.id));
        insertItem.bindValue(":storyId", storyId);
        insertItem.bindValue(":order", item.order);
        insertItem.bindValue(":moviePath", item.moviePath);
        insertItem.bindValue(":highlightId", DbSql::UuidText(item.highlightId));
        insertItem.bindValue(":highlightStart", item.highlightStart);
        insertItem.bindValue(":highlightEnd", item.highlightEnd);
        insertItem.bindValue(":audioVolume", item.audioVolume);
        if (!insertItem.exec()) {
            LogFailedQuery(insertItem);
            return false;
        }

        for (const DbManager::StoryHighlightOverlayDbEntry& overlay : item.overlays) {
            insertOverlay.bindValue(":id", DbSql::UuidText(overlay.id));
            // The link comes from the overlay, not from the item around it. It must equal item.id,
            // or Load will not attach the overlay to this item.
            insertOverlay.bindValue(":storyHighlightId", DbSql::UuidText(overlay.storyHighlightId));
            insertOverlay.bindValue(":overlayType", overlay.overlayType);
            insertOverlay.bindValue(":overlayOrigin", overlay.overlayOrigin);
            insertOverlay.bindValue(":overlayData", overlay.overlayData);
            if (!insertOverlay.exec()) {
                LogFailedQuery(insertOverlay);
                return false;
            }
        }
    }
    return true;
}

// For fixed statements without placeholders, as nothing is bound here.
bool DbStoryStore::Exec(const QString& statement)
{
    QSqlQuery query(_db);
    if (!query.prepare(statement) || !query.exec()) {
        LogFailedQuery(query);
        return false;
    }
    return true;
}

} // namespace Varnesk
