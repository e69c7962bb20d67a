#pragma once

// The way in for raw sensor-data buffers: the sensor fuzzer feeds its inputs here, the
// MP4 fuzzer every buffer the file reader hands out, and the unit tests their crafted
// buffers.

#include "ActionData.h"

#include <cstddef>
#include <cstdint>

namespace Varnesk {

struct ActionDataParserAccess
{
    // Parses an exact-size copy of the bytes; null when the parser refuses them.
    static ActionDataManager* Parse(const uint8_t* data, size_t size);
};

} // namespace Varnesk

// Parses the bytes and asks the model what the player and the exports ask; aborts when
// an answer breaks the model's promises (series out of order, an unsorted list).
// True when the buffer parsed.
bool FuzzSensorBuffer(const uint8_t* data, size_t size);
