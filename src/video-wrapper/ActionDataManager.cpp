/*
 * Answers as a sensor record without samples: the factory yields null and the queries hand back
 * reset results.
 */
#include "ActionDataManager.h"

namespace Varnesk {

ActionDataManager::~ActionDataManager() = default;

ActionDataManager* ActionDataManager::CreateInstance(const QString& path)
{
    Q_UNUSED(path);
    return nullptr;
}

void ActionDataManager::GetActionData(double seconds, KVSkinLib::CamData& data) const
{
    Q_UNUSED(seconds);
    data.Reset();
}

bool ActionDataManager::GetActionDataStats(double startSeconds, double endSeconds,
                                           KVSkinLib::CamDataStats& stats) const
{
    stats.Reset();
    // A range of no length, such as 2.0 to 2.0, is valid; 3.0 to 2.0 is not.
    return startSeconds >= 0.0 && endSeconds >= startSeconds;
}

uint32_t ActionDataManager::LastSampleTimeStamp() const
{
    return 0;
}

} // namespace Varnesk
