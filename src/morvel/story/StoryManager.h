#pragma once

#include "LibraryHighlight.h"
#include "LibraryMedia.h"
#include "StoryHighlightInfo.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVector>

namespace Varnesk {

class DbManager;
class LocalLibrary;

// The one story of highlights. For now its items live in memory only: nothing is restored,
// and saving writes nothing, so a story saved earlier stays as it is in the database. It has
// no name, outro or soundtrack yet.
class StoryManager : public QObject
{
    Q_OBJECT
public:
    // Neither service is owned.
    StoryManager(LocalLibrary* library, DbManager* database, QObject* parent);

    void LoadSavedStoryContext();
    void SaveContext();
    void RemoveLibraryMediaFromActiveStory(const LibraryMediaList& media);

    // The items in story order.
    const QVector<StoryHighlightInfo>& GetHighlights() const;
    // True when an item holds a highlight with the same unique id.
    bool IsHighlightAddedToStory(const LibraryHighlight& highlight) const;

    // Appends one item per highlight, in order, without checks for duplicates or validity,
    // then announces them all at once. An empty list does nothing.
    void AddHighlightsToStory(const QList<LibraryHighlight>& highlights);
    // Erases the items at these positions (each counted in the story before the call). Items
    // whose unique id no other item holds are announced as removed.
    void DeleteItemsFromStory(const QList<int>& positions);

signals:
    void HighlightsAddedToStory(const QVector<StoryHighlightInfo>& items);
    // These items left the story and no remaining item holds their highlight.
    void HighlightsRemovedFromStory(const QVector<StoryHighlightInfo>& items);

private:
    static QUuid UniqueId(const LibraryHighlight& highlight);

    QVector<StoryHighlightInfo> _highlights;
    QSet<QUuid> _highlightIds;
    LocalLibrary* m_library;
    DbManager* m_database;
};

} // namespace Varnesk
