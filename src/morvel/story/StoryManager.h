#pragma once

#include "LibraryMedia.h"

#include <QObject>

namespace Varnesk {

class DbManager;
class LocalLibrary;

// The one story of highlights. For now it holds no story: nothing is restored, and saving
// writes nothing, so a story saved earlier stays as it is in the database.
class StoryManager : public QObject
{
    Q_OBJECT
public:
    // Neither service is owned.
    StoryManager(LocalLibrary* library, DbManager* database, QObject* parent);

    void LoadSavedStoryContext();
    void SaveContext();
    void RemoveLibraryMediaFromActiveStory(const LibraryMediaList& media);

private:
    LocalLibrary* m_library;
    DbManager* m_database;
};

} // namespace Varnesk
