#pragma once

#include <cstdint>

namespace Varnesk {

// Lays rows of a premultiplied ARGB layer (QImage::Format_ARGB32_Premultiplied, one 32-bit
// word a pixel) over 8-bit yuv420p samples, as ffmpeg's overlay filter blends a YUVA picture:
// each sample becomes the mix of its own value and the layer's colour by the layer's coverage.
// The layer's colours are turned into the picture's YUV by the picture's own matrix and range,
// so that a player that shows the picture by them shows the layer's colours. A transparent
// pixel leaves its samples as they are, bit for bit. Vector code where the machine has it; the
// same results without.
namespace YuvBlend {

// The RGB to YUV conversion of one matrix and range: the coefficients times the range's
// luma (219 or 255) or half chroma span (112 or 127.5), in 1/256. Each luma row adds up to the
// span, each chroma row to 0, so that grey stays grey.
struct Matrix
{
    uint16_t lumaR, lumaG, lumaB;
    uint16_t blueR, blueG; // subtracted
    uint16_t redG, redB;   // subtracted
    uint16_t chromaMax;    // the blue of blue, the red of red
    uint8_t lumaOffset;    // 16 in limited range, 0 in full
};

extern const Matrix KBt601Limited;
extern const Matrix KBt601Full;
extern const Matrix KBt709Limited;
extern const Matrix KBt709Full;

// Lays `count` layer pixels over as many luma samples.
void LumaRow(const uint32_t* layer, uint8_t* luma, int count, const Matrix& matrix = KBt601Limited);

// Lays the 2 x 2 blocks of two layer rows over `(count + 1) / 2` samples of each chroma plane:
// a sample takes the mean of its block. `bottom` may be null (the picture's last row of an
// odd height); with an odd `count` the last block has one column. A block with fewer pixels
// takes the mean of those it has.
void ChromaRow(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* blue, uint8_t* red,
               const Matrix& matrix = KBt601Limited);

} // namespace YuvBlend

} // namespace Varnesk
