#include "Skin.h"

#include <atomic>

namespace KVSkinLib {

namespace {
// Written by the settings on the main thread, read by skins on any drawing thread.
std::atomic<int> sMetricSystem{MSMetric};
} // namespace

void Skin::SetMetricSystem(MetricSystem system)
{
    sMetricSystem.store(system);
}

MetricSystem Skin::GetMetricSystem()
{
    return static_cast<MetricSystem>(sMetricSystem.load());
}

} // namespace KVSkinLib
