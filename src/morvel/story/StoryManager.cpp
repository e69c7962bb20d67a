#include "StoryManager.h"

namespace Varnesk {

StoryManager::StoryManager(LocalLibrary* library, DbManager* database, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_database(database)
{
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

} // namespace Varnesk
