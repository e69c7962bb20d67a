#pragma once

namespace KVSkinLib {

// The sensor values of one moment of a movie. A reset record has time -1 and no valid
// values; the sensor data fill it for the shown picture's time.
struct CamData
{
    double time = -1.0;        // seconds from the movie's start; -1 when empty
    bool hasGps = false;
    double latitude = 0.0;     // degrees
    double longitude = 0.0;    // degrees
    double altitude = 0.0;     // metres
    double speed = 0.0;        // metres per second
    bool hasHeartRate = false;
    double heartRate = 0.0;    // beats per minute
    double gyroX = 0.0;        // degrees per second
    double gyroY = 0.0;
    double gyroZ = 0.0;
    double accelerationX = 0.0; // g
    double accelerationY = 0.0;
    double accelerationZ = 0.0;

    void Reset() { *this = CamData(); }
};

} // namespace KVSkinLib
