// libFuzzer target over the sensor data model: raw sensor-data buffers, as the camera-file
// layer hands them over, parsed and queried.

#include "SensorBufferEntry.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSensorBuffer(data, size);
    return 0;
}
