#pragma once

#include <QtGlobal>

// Kind of a highlight record, stored in the 16-bit type field of KVTag. The program
// only creates HTManual; the others arrive from the camera and name the sensor
// maximum they mark. Values 1 and 3 have no name and are drawn like HTManual.
enum HighlightType : quint16 {
    HTManual = 2,
    HTMaxSpeed = 4,
    HTMaxHeartRate = 5,
    HTMaxDeceleration = 6,
    HTMaxAcceleration = 7,
    HTMaxVerticalSpeed = 8,
    HTMaxRotation = 9,
    HTMaxGForce = 10
};
