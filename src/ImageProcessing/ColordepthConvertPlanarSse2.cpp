// SSE2 members of planar 4:2:0 to 32-bit RGB: groups of eight pixels in pairs of rows.
#include "ImageProcessing/ColordepthConvert.h"

#if defined(__SSE2__)
#include "ImageProcessing/YuvToRgbSse2.h"

#include <cstring>

namespace {

// Reads exactly four bytes, with no demand on alignment, and zeroes the rest of the register. An
// 8-byte load here could run past the end of the chroma row at the last group.
inline __m128i load4(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, 4);
    return _mm_cvtsi32_si128(word);
}

// Two rows are converted together because they share their chroma terms. The last width % 8 pixels
// and an odd last row are not converted here.
template <bool SwapRB>
void planarToRgb32Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uStride,
                       int vStride, uint8_t* dst, int width, int height, int dstStride) {
    const YuvSse2Coefficients c(kBt601);
    const __m128i zero = _mm_setzero_si128();
    const int groups = width / 8;
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        const uint8_t* y1 = y0 + yStride;
        const uint8_t* us = u + static_cast<long>(pair) * uStride;
        const uint8_t* vs = v + static_cast<long>(pair) * vStride;
        uint8_t* d0 = dst + static_cast<long>(2 * pair) * dstStride;
        uint8_t* d1 = d0 + dstStride;
        int g = 0;
        // Sixteen pixels of both rows per step: one load of each luma row, eight chroma samples.
        for (; g + 2 <= groups; g += 2) {
            // A group is eight pixels and so four chroma samples; the eight bytes loaded here
            // cover groups g and g + 1.
            const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + 4 * g));
            const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + 4 * g));
            // Interleaving a register with itself repeats each sample, u0 u0 u1 u1 and so on, one
            // copy per pixel. Interleaving with zero afterwards widens the bytes to 16-bit lanes.
            const __m128i uu = _mm_unpacklo_epi8(u8, u8), vv = _mm_unpacklo_epi8(v8, v8);
            const YuvSse2Chroma left =
                ChromaTermsSse2(_mm_unpacklo_epi8(uu, zero), _mm_unpacklo_epi8(vv, zero), c);
            const YuvSse2Chroma right =
                ChromaTermsSse2(_mm_unpackhi_epi8(uu, zero), _mm_unpackhi_epi8(vv, zero), c);
            // left serves pixels 0-7 and right pixels 8-15 of both rows, so the chroma work is not
            // repeated for the second row.
            for (int r = 0; r < 2; ++r) {
                const __m128i ys = _mm_loadu_si128(reinterpret_cast<const __m128i*>((r ? y1 : y0) + 8 * g));
                // Eight pixels of four bytes make 32 bytes per group; the second group of the step
                // starts at d + 32.
                uint8_t* d = (r ? d1 : d0) + 32 * g;
                __m128i lo, hi;
                LumaToRgbSse2<SwapRB>(_mm_unpacklo_epi8(ys, zero), left, c, lo, hi);
                StorePixels<4>(lo, hi, d, 8);
                LumaToRgbSse2<SwapRB>(_mm_unpackhi_epi8(ys, zero), right, c, lo, hi);
                StorePixels<4>(lo, hi, d + 32, 8);
            }
        }
        // Runs at most once, when the number of groups is odd. A width of 40 has five groups: the
        // loop above takes 0-1 and 2-3, and this one takes group 4 with loads of 8 luma and 4
        // chroma bytes.
        for (; g < groups; ++g) {
            const __m128i u8 = load4(us + 4 * g);
            const __m128i v8 = load4(vs + 4 * g);
            const YuvSse2Chroma chroma =
                ChromaTermsSse2(_mm_unpacklo_epi8(_mm_unpacklo_epi8(u8, u8), zero),
                                _mm_unpacklo_epi8(_mm_unpacklo_epi8(v8, v8), zero), c);
            __m128i lo, hi;
            LumaToRgbSse2<SwapRB>(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y0 + 8 * g)), zero),
                chroma, c, lo, hi);
            StorePixels<4>(lo, hi, d0 + 32 * g, 8);
            LumaToRgbSse2<SwapRB>(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y1 + 8 * g)), zero),
                chroma, c, lo, hi);
            StorePixels<4>(lo, hi, d1 + 32 * g, 8);
        }
    }
}

} // namespace

void ColordepthConvert_yuv12_rgb32_sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                        int uStride, int vStride, uint8_t* dst, int width, int height,
                                        int dstStride) {
    planarToRgb32Sse2<false>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_BGR32_sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                        int uStride, int vStride, uint8_t* dst, int width, int height,
                                        int dstStride) {
    // SwapRB is the only difference from the rgb32 member; rows, chroma and matrix are handled
    // alike.
    planarToRgb32Sse2<true>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}
#endif
