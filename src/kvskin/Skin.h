#pragma once

#include "SkinTypes.h"

namespace KVSkinLib {

// An overlay skin. The unit system is one process-wide setting shared by all skins.
class Skin
{
public:
    static void SetMetricSystem(MetricSystem system);
    static MetricSystem GetMetricSystem();
};

} // namespace KVSkinLib
