#pragma once

#include <cstdint>

namespace Varnesk {

// Lays rows of a premultiplied ARGB layer (QImage::Format_ARGB32_Premultiplied, one 32-bit
// word a pixel) over 8-bit yuv420p samples in limited range (BT.601), as ffmpeg's overlay
// filter blends a YUVA picture: each sample becomes the mix of its own value and the layer's
// colour by the layer's coverage. A transparent pixel leaves its samples as they are, bit for
// bit. Vector code where the machine has it; the same results without.
namespace YuvBlend {

// Lays `count` layer pixels over as many luma samples.
void LumaRow(const uint32_t* layer, uint8_t* luma, int count);

// Lays the 2 x 2 blocks of two layer rows over `(count + 1) / 2` samples of each chroma plane:
// a sample takes the mean of its block. `bottom` may be null (the picture's last row of an
// odd height); with an odd `count` the last block has one column. A block with fewer pixels
// takes the mean of those it has.
void ChromaRow(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* blue, uint8_t* red);

} // namespace YuvBlend

} // namespace Varnesk
