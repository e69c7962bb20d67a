// Creating a manager reads the camera file through the file manager; kept apart from the
// parser, which builds on its own (the fuzzing build takes the parser without this file).

#include "ActionData.h"

#include "Logger.h"
#include "VideoFilesManager.h"

namespace Varnesk {

ActionDataManager* ActionDataManager::CreateInstance(const QString& path)
{
    VideoFilesManager* files = VideoFilesManager::Instance();
    if (!files->IsKVFile(path)) {
        LOG_TRACE("ActionDataManager::CreateInstance: not a KV file, path: " + path);
        return nullptr;
    }
    uchar* buffer = nullptr;
    uint size = 0;
    if (!files->GetActionData(path, buffer, size))
        return nullptr;
    ActionDataManager* manager = new ActionDataManager;
    if (!manager->ParseActionData(buffer, size)) {
        LOG_ERROR("ActionDataManager::CreateInstance: ParseActionData failed, path: " + path);
        delete manager;
        manager = nullptr;
    }
    delete[] buffer;
    return manager;
}

} // namespace Varnesk
