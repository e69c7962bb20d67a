// Raw sensor-data buffers, as the camera-file layer hands them over, parsed and queried by
// the sensor data model.

#include "FuzzSupport.h"

#include "SensorBufferEntry.h"

namespace VarneskFuzz {

int SensorInput(const uint8_t* data, size_t size)
{
    FuzzSensorBuffer(data, size);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::SensorInput)
