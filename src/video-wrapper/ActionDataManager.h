#pragma once

#include "CamData.h"
#include "CamDataStats.h"

#include <QString>

#include <cstdint>

namespace Varnesk {

// The sensor record of one camera movie: values at any time of the movie and statistics
// over a range. The movie reader creates one per opened camera file and owns it.
class ActionDataManager
{
public:
    virtual ~ActionDataManager();

    // The sensor data of the file, owned by the caller; null when the file holds none or
    // they cannot be read. The camera's sensor-data atom is not read yet, so for now no
    // file has any.
    static ActionDataManager* CreateInstance(const QString& path);

    // Resets data and fills it with the values at that time; a negative time leaves it empty.
    virtual void GetActionData(double seconds, KVSkinLib::CamData& data) const;
    // Resets stats and computes them over the samples of the range; false for an invalid range.
    virtual bool GetActionDataStats(double startSeconds, double endSeconds, KVSkinLib::CamDataStats& stats) const;
    // Time stamp of the record's last sample, milliseconds.
    virtual uint32_t LastSampleTimeStamp() const;
};

} // namespace Varnesk
