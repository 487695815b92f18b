// SSE2 members of RGB to planar 4:2:0. Luma uses 7-bit coefficients; the vector path forms every weighted sum
// with pmaddwd. The two-pixel-step members average each 2 x 2 block exactly like the plain ones; the
// four-pixel-step members average by rounding up, rows first. Blocks of eight pixels run in SSE2, the rest of
// a row in scalar code with the same arithmetic. Both luma rows of a pair are placed by the Y stride.
#include "ImageProcessing/ColordepthConvert.h"

#if defined(__SSE2__)
#include "ImageProcessing/RgbToYuv.h"

#include <cstring>
#include <emmintrin.h>

namespace {

enum class BlockAverage { Truncated, RoundedUp };

// Eight pixels as 32-bit lanes holding B, G, R in the low three bytes.
template <int PixelBytes> inline void loadPixels(const uint8_t* p, __m128i& lo, __m128i& hi) {
    if constexpr (PixelBytes == 4) {
        lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    } else {
        // Pixel i starts at byte 3 i: byte shifts line four pixels up in the low lanes.
        auto gather = [](__m128i x) {
            const __m128i a = _mm_unpacklo_epi32(x, _mm_srli_si128(x, 3));
            const __m128i b = _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9));
            return _mm_unpacklo_epi64(a, b);
        };
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));     // bytes 0..15
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)); // bytes 8..23
        lo = gather(head);
        hi = gather(_mm_srli_si128(tail, 4));
    }
}

// The weights of the two 16-bit pair sums pmaddwd forms from B, G, R, X lanes.
struct PlanarWeights {
    __m128i luma = _mm_setr_epi16(13, 64, 33, 0, 13, 64, 33, 0);
    __m128i u = _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0);
    __m128i v = _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0);
    __m128i ones = _mm_set1_epi16(1);
    __m128i c16 = _mm_set1_epi16(16);
    __m128i c128 = _mm_set1_epi16(128);
    __m128i zero = _mm_setzero_si128();
};

// Four pixels as 16-bit B, G, R, X lanes: pixels 0 and 1, then pixels 2 and 3.
struct Widened {
    __m128i p01, p23;
};

inline Widened widen(__m128i x, const PlanarWeights& k) {
    return {_mm_unpacklo_epi8(x, k.zero), _mm_unpackhi_epi8(x, k.zero)};
}

// Each pixel's weighted sum from its two pair sums: four 32-bit values.
inline __m128i pixelSums(__m128i p01, __m128i p23, __m128i weights, const PlanarWeights& k) {
    return _mm_madd_epi16(_mm_packs_epi32(_mm_madd_epi16(p01, weights), _mm_madd_epi16(p23, weights)),
                          k.ones);
}

// Luma of eight pixels, (33 R + 64 G + 13 B) >> 7 plus 16; the sums stay below 2^15.
inline __m128i luma8(const Widened& lo, const Widened& hi, const PlanarWeights& k) {
    const __m128i sums =
        _mm_packs_epi32(pixelSums(lo.p01, lo.p23, k.luma, k), pixelSums(hi.p01, hi.p23, k.luma, k));
    const __m128i y = _mm_add_epi16(_mm_srli_epi16(sums, 7), k.c16);
    return _mm_packus_epi16(y, y);
}

// Two blocks from the per-pixel values of pixels 0-1 and 2-3: lanes 0-3 block 0, 4-7 block 1.
template <BlockAverage A> inline __m128i blockValues(__m128i p01, __m128i p23) {
    const __m128i left = _mm_unpacklo_epi64(p01, p23);
    const __m128i right = _mm_unpackhi_epi64(p01, p23);
    if constexpr (A == BlockAverage::Truncated) {
        return _mm_srli_epi16(_mm_add_epi16(left, right), 2);
    } else {
        return _mm_avg_epu16(left, right);
    }
}

// Column sums (Truncated) or rounded-up averages of the two rows of one widened register.
template <BlockAverage A> inline __m128i columns(__m128i top, __m128i bottom) {
    return A == BlockAverage::Truncated ? _mm_add_epi16(top, bottom) : _mm_avg_epu16(top, bottom);
}

// U and V of four blocks given as average B, G, R lanes: bytes 0-3 U, bytes 4-7 V. The weighted
// sums stay within 16 bits, and (s >> 8) + 128 equals (s + 32768) >> 8.
inline __m128i chroma4(__m128i b01, __m128i b23, const PlanarWeights& k) {
    const __m128i s = _mm_packs_epi32(pixelSums(b01, b23, k.u, k), pixelSums(b01, b23, k.v, k));
    const __m128i c = _mm_add_epi16(_mm_srai_epi16(s, 8), k.c128);
    return _mm_packus_epi16(c, c);
}

inline void store4(uint8_t* p, __m128i x) {
    const int32_t word = _mm_cvtsi128_si32(x);
    std::memcpy(p, &word, 4);
}

// Scalar 2 x 2 block with the same arithmetic as the vector path.
template <BlockAverage A>
inline void blockAverage(const uint8_t* a0, const uint8_t* a1, const uint8_t* b0, const uint8_t* b1, int c,
                         int& out) {
    if constexpr (A == BlockAverage::Truncated) {
        out = (a0[c] + a1[c] + b0[c] + b1[c]) >> 2;
    } else {
        const int left = (a0[c] + b0[c] + 1) >> 1;
        const int right = (a1[c] + b1[c] + 1) >> 1;
        out = (left + right + 1) >> 1;
    }
}

template <int PixelBytes, bool Flip, BlockAverage A>
void rgbToPlanarSse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u,
                     int uStride, uint8_t* v, int vStride, int width, int height) {
    const long rowBytes = static_cast<long>(srcStridePixels) * PixelBytes;
    const int blocks = width / 8;
    const int pairsPerRow = width / 2;
    const PlanarWeights w;
    for (int pair = 0; pair < height / 2; ++pair) {
        const int r0 = Flip ? height - 1 - 2 * pair : 2 * pair;
        const int r1 = Flip ? height - 2 - 2 * pair : 2 * pair + 1;
        const uint8_t* s0 = src + r0 * rowBytes;
        const uint8_t* s1 = src + r1 * rowBytes;
        uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        uint8_t* y1 = y0 + yStride;
        uint8_t* us = u + static_cast<long>(pair) * uStride;
        uint8_t* vs = v + static_cast<long>(pair) * vStride;
        const uint8_t* a = s0;
        const uint8_t* b = s1;
        for (int blk = 0; blk < blocks; ++blk, a += 8 * PixelBytes, b += 8 * PixelBytes) {
            __m128i lo0, hi0, lo1, hi1;
            loadPixels<PixelBytes>(a, lo0, hi0);
            loadPixels<PixelBytes>(b, lo1, hi1);
            const Widened t0 = widen(lo0, w), t1 = widen(hi0, w);
            const Widened b0 = widen(lo1, w), b1 = widen(hi1, w);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 8 * blk), luma8(t0, t1, w));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 8 * blk), luma8(b0, b1, w));
            const __m128i blocks01 = blockValues<A>(columns<A>(t0.p01, b0.p01), columns<A>(t0.p23, b0.p23));
            const __m128i blocks23 = blockValues<A>(columns<A>(t1.p01, b1.p01), columns<A>(t1.p23, b1.p23));
            const __m128i uv = chroma4(blocks01, blocks23, w);
            store4(us + 4 * blk, uv);
            store4(vs + 4 * blk, _mm_srli_si128(uv, 4));
        }
        for (int k = 4 * blocks; k < pairsPerRow; ++k) {
            const uint8_t* a0 = s0 + 2 * k * PixelBytes;
            const uint8_t* a1 = a0 + PixelBytes;
            const uint8_t* b0 = s1 + 2 * k * PixelBytes;
            const uint8_t* b1 = b0 + PixelBytes;
            y0[2 * k] = RgbToLumaSse2(a0[2], a0[1], a0[0]);
            y0[2 * k + 1] = RgbToLumaSse2(a1[2], a1[1], a1[0]);
            y1[2 * k] = RgbToLumaSse2(b0[2], b0[1], b0[0]);
            y1[2 * k + 1] = RgbToLumaSse2(b1[2], b1[1], b1[0]);
            int ba, ga, ra;
            blockAverage<A>(a0, a1, b0, b1, 0, ba);
            blockAverage<A>(a0, a1, b0, b1, 1, ga);
            blockAverage<A>(a0, a1, b0, b1, 2, ra);
            us[k] = RgbToU(ra, ga, ba);
            vs[k] = RgbToV(ra, ga, ba);
        }
    }
}

} // namespace

void ColordepthConvert_32_yuv12_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                     int height) {
    rgbToPlanarSse2<4, false, BlockAverage::Truncated>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                       vStride, width, height);
}

void ColordepthConvert_24_yuv12_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                     int height) {
    rgbToPlanarSse2<3, false, BlockAverage::Truncated>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                       vStride, width, height);
}

void ColordepthConvert_32_yuv12_flip_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                          uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                          int height) {
    rgbToPlanarSse2<4, true, BlockAverage::Truncated>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                      vStride, width, height);
}

void ColordepthConvert_24_yuv12_flip_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                          uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                          int height) {
    rgbToPlanarSse2<3, true, BlockAverage::Truncated>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                      vStride, width, height);
}

void ColordepthConvert_32_yuv12_sse2_2x(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                        uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                        int height) {
    rgbToPlanarSse2<4, false, BlockAverage::RoundedUp>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                       vStride, width & ~3, height);
}

void ColordepthConvert_32_yuv12_flip_sse2_2x(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                             uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                             int height) {
    rgbToPlanarSse2<4, true, BlockAverage::RoundedUp>(src, srcStridePixels, y, yStride, u, uStride, v,
                                                      vStride, width & ~3, height);
}
#endif
