#include "private/YuvBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Varnesk {

namespace YuvBlend {

// All sums stay in 16 bits: a sample weighed by 255 - a plus the layer's share (its colour,
// premultiplied, so at most a) is at most 255 * 255; in full range the blue of full blue (or
// the red of full red) reaches 255.5 a, which still rounds into 8 bits. The coefficients are
// applied as (x << 8) * c >> 16, which the vector code does in one multiply.
// Kr, Kb: 0.299, 0.114 (BT.601), 0.2126, 0.0722 (BT.709).
const Matrix KBt601Limited{16763, 32910, 6391, 9676, 18996, 24009, 4663, 28672, 16};
const Matrix KBt601Full{19519, 38319, 7442, 11015, 21625, 27332, 5308, 32640, 0};
const Matrix KBt709Limited{11919, 40097, 4048, 6570, 22102, 26043, 2629, 28672, 16};
const Matrix KBt709Full{13879, 46688, 4713, 7479, 25161, 29647, 2993, 32640, 0};

namespace {

inline unsigned Scaled(unsigned channel, unsigned coefficient)
{
    return ((channel << 8) * coefficient) >> 16;
}

// round(v / 255) for the weighted sums, v < 65280.
inline uint8_t Per255(unsigned v)
{
    v += 128;
    return uint8_t((v + (v >> 8)) >> 8);
}

inline uint8_t BlendLuma(uint8_t sample, uint32_t pixel, const Matrix& m)
{
    const unsigned a = pixel >> 24;
    const unsigned r = (pixel >> 16) & 0xff;
    const unsigned g = (pixel >> 8) & 0xff;
    const unsigned b = pixel & 0xff;
    return Per255(sample * (255 - a) + m.lumaOffset * a + Scaled(r, m.lumaR) + Scaled(g, m.lumaG) + Scaled(b, m.lumaB));
}

// The mean of two pixels, channel by channel, rounded up as the vector code's byte average.
inline uint32_t Mean(uint32_t x, uint32_t y)
{
    uint32_t mean = 0;
    for (int shift = 0; shift < 32; shift += 8)
        mean |= ((((x >> shift) & 0xff) + ((y >> shift) & 0xff) + 1) >> 1) << shift;
    return mean;
}

// `block` is the block's mean pixel: (top left + bottom left) then (top right + bottom right),
// then the two.
inline void BlendChroma(uint32_t block, uint8_t* blue, uint8_t* red, const Matrix& m)
{
    const unsigned a = block >> 24;
    const unsigned r = (block >> 16) & 0xff;
    const unsigned g = (block >> 8) & 0xff;
    const unsigned b = block & 0xff;
    // The positive part comes first: the negative part is at most 127.5 a, the 128 a before it.
    *blue = Per255(*blue * (255 - a) + 128 * a + Scaled(b, m.chromaMax) - Scaled(r, m.blueR) - Scaled(g, m.blueG));
    *red = Per255(*red * (255 - a) + 128 * a + Scaled(r, m.chromaMax) - Scaled(g, m.redG) - Scaled(b, m.redB));
}

#if defined(__SSE2__)

// One channel of eight pixels (two registers of four) as eight 16-bit lanes.
inline __m128i Channel(__m128i low, __m128i high, int shift)
{
    const __m128i mask = _mm_set1_epi32(0xff);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(low, _mm_cvtsi32_si128(shift)), mask),
                           _mm_and_si128(_mm_srl_epi32(high, _mm_cvtsi32_si128(shift)), mask));
}

inline __m128i Scaled(__m128i channel, uint16_t coefficient)
{
    return _mm_mulhi_epu16(_mm_slli_epi16(channel, 8), _mm_set1_epi16(short(coefficient)));
}

inline __m128i Per255(__m128i v)
{
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// sample * (255 - a) + offset * a, eight 16-bit lanes.
inline __m128i Kept(__m128i sample, __m128i a, int offset)
{
    return _mm_add_epi16(_mm_mullo_epi16(sample, _mm_sub_epi16(_mm_set1_epi16(255), a)),
                         _mm_mullo_epi16(a, _mm_set1_epi16(short(offset))));
}

inline __m128i LoadSamples(const uint8_t* samples)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)), _mm_setzero_si128());
}

inline void StoreSamples(uint8_t* samples, __m128i values)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), _mm_packus_epi16(values, values));
}

inline __m128i Load(const uint32_t* pixels)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

// The means of the two blocks of four columns of two rows, in lanes 0 and 1.
inline __m128i BlockMeans(const uint32_t* top, const uint32_t* bottom)
{
    const __m128i columns = _mm_avg_epu8(Load(top), Load(bottom));
    const __m128i pairs = _mm_avg_epu8(columns, _mm_srli_epi64(columns, 32));
    return _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0));
}

#endif

} // namespace

void LumaRow(const uint32_t* layer, uint8_t* luma, int count, const Matrix& m)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= count; x += 8) {
        const __m128i low = Load(layer + x);
        const __m128i high = Load(layer + x + 4);
        const __m128i a = Channel(low, high, 24);
        const __m128i colour = _mm_add_epi16(
            _mm_add_epi16(Scaled(Channel(low, high, 16), m.lumaR), Scaled(Channel(low, high, 8), m.lumaG)),
            Scaled(Channel(low, high, 0), m.lumaB));
        StoreSamples(luma + x, Per255(_mm_add_epi16(Kept(LoadSamples(luma + x), a, m.lumaOffset), colour)));
    }
#endif
    for (; x < count; ++x)
        luma[x] = BlendLuma(luma[x], layer[x], m);
}

void ChromaRow(const uint32_t* top, const uint32_t* bottom, int count, uint8_t* blue, uint8_t* red, const Matrix& m)
{
    int x = 0;
#if defined(__SSE2__)
    for (; bottom && x + 16 <= count; x += 16) {
        // Eight blocks: their means, four 32-bit pixels a register.
        const __m128i low = _mm_unpacklo_epi64(BlockMeans(top + x, bottom + x), BlockMeans(top + x + 4, bottom + x + 4));
        const __m128i high =
            _mm_unpacklo_epi64(BlockMeans(top + x + 8, bottom + x + 8), BlockMeans(top + x + 12, bottom + x + 12));
        const __m128i a = Channel(low, high, 24);
        const __m128i r = Channel(low, high, 16);
        const __m128i g = Channel(low, high, 8);
        const __m128i b = Channel(low, high, 0);
        const int at = x / 2;
        StoreSamples(blue + at, Per255(_mm_sub_epi16(_mm_add_epi16(Kept(LoadSamples(blue + at), a, 128), Scaled(b, m.chromaMax)),
                                                     _mm_add_epi16(Scaled(r, m.blueR), Scaled(g, m.blueG)))));
        StoreSamples(red + at, Per255(_mm_sub_epi16(_mm_add_epi16(Kept(LoadSamples(red + at), a, 128), Scaled(r, m.chromaMax)),
                                                    _mm_add_epi16(Scaled(g, m.redG), Scaled(b, m.redB)))));
    }
#endif
    // A block at an odd right edge or on the last row of an odd height has fewer pixels: its
    // sample takes the mean of those it has.
    for (; x < count; x += 2) {
        const uint32_t left = bottom ? Mean(top[x], bottom[x]) : top[x];
        const uint32_t right = x + 1 < count ? (bottom ? Mean(top[x + 1], bottom[x + 1]) : top[x + 1]) : left;
        BlendChroma(Mean(left, right), blue + x / 2, red + x / 2, m);
    }
}

} // namespace YuvBlend

} // namespace Varnesk
