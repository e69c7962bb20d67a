#include "StoryManager.h"

#include "Logger.h"

#include <algorithm>
#include <functional>

namespace Varnesk {

StoryManager::StoryManager(LocalLibrary* library, DbManager* database, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_database(database)
{
    StoryHighlightInfo::RegisterMetaType();
}

void StoryManager::LoadSavedStoryContext()
{
}

void StoryManager::SaveContext()
{
    // Never writes: with no story loaded, a write would replace the saved story by nothing.
}

void StoryManager::RemoveLibraryMediaFromActiveStory(const LibraryMediaList& media)
{
    Q_UNUSED(media);
}

const QVector<StoryHighlightInfo>& StoryManager::GetHighlights() const
{
    return _highlights;
}

bool StoryManager::IsHighlightAddedToStory(const LibraryHighlight& highlight) const
{
    return _highlightIds.contains(UniqueId(highlight));
}

QUuid StoryManager::UniqueId(const LibraryHighlight& highlight)
{
    QUuid id;
    highlight.GetTag().UniqueId(id);
    return id;
}

void StoryManager::AddHighlightsToStory(const QList<LibraryHighlight>& highlights)
{
    if (highlights.isEmpty())
        return;

    QVector<StoryHighlightInfo> added;
    for (const LibraryHighlight& highlight : highlights) {
        StoryHighlightInfo item;
        item.highlight = highlight;
        _highlights.append(item);
        added.append(item);
        _highlightIds.insert(UniqueId(highlight));
        LOG_TRACE(QString("StoryManager::AddHighlightsToStory: adding HL from file: %1, start: %2, end: %3")
                      .arg(highlight.GetFilepath())
                      .arg(highlight.GetTag().start)
                      .arg(highlight.GetTag().end));
    }
    emit HighlightsAddedToStory(added);
}

void StoryManager::DeleteItemsFromStory(const QList<int>& positions)
{
    if (positions.isEmpty())
        return;

    // Highest first, so that every position names the item it named before the call.
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QVector<StoryHighlightInfo> removed;
    for (int itemPosition : sorted) {
        LOG_ASSERT(0 <= itemPosition);
        LOG_ASSERT(_highlights.count() >= itemPosition);
        // The position after the last item is the outro's, which this story does not have yet.
        if (itemPosition < 0 || itemPosition >= _highlights.count())
            continue;
        const int position = itemPosition;
        const StoryHighlightInfo item = _highlights.at(position);
        const QUuid id = UniqueId(item.highlight);
        bool heldElsewhere = false;
        for (int i = 0; i < _highlights.count() && !heldElsewhere; ++i)
            heldElsewhere = i != position && UniqueId(_highlights.at(i).highlight) == id;
        if (!heldElsewhere) {
            removed.append(item);
            _highlightIds.remove(id);
        }
        _highlights.remove(position);
        LOG_TRACE(QString("StoryManager::DeleteItemFromStory: removing highlight, file: %1, start: %2, end: %3, "
                          "position in story: %4")
                      .arg(item.highlight.GetFilepath())
                      .arg(item.highlight.GetTag().start)
                      .arg(item.highlight.GetTag().end)
                      .arg(position));
    }
    if (!removed.isEmpty())
        emit HighlightsRemovedFromStory(removed);
}

} // namespace Varnesk
