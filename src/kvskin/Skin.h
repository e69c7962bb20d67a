#pragma once

namespace KVSkinLib {

// The unit system every skin uses when it formats speeds and distances.
enum MetricSystem { Metric = 0, Imperial = 1, NauticalMetric = 2, NauticalImperial = 3 };

// An overlay skin. The unit system is one process-wide setting shared by all skins.
class Skin
{
public:
    static void SetMetricSystem(MetricSystem system);
    static MetricSystem GetMetricSystem();
};

} // namespace KVSkinLib
