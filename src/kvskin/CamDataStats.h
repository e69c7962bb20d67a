#pragma once

namespace KVSkinLib {

// Statistics of the sensor values over a range of a movie; the overlays take their scales
// from them.
class CamDataStats
{
public:
    // All nine statistics to 0.
    void Reset();

    double minSpeed = 0.0;    // metres per second
    double maxSpeed = 0.0;
    double minAltitude = 0.0; // metres
    double maxAltitude = 0.0;
    double maxTotalG = 0.0;   // g
    double maxHeartRate = 0.0; // beats per minute
    double maxAbsAccelerationX = 0.0; // g
    double maxAbsAccelerationY = 0.0;
    double maxAbsAccelerationZ = 0.0;
};

} // namespace KVSkinLib
