// SSE2 members of RGB to planar 4:2:0. Luma uses 7-bit coefficients. The two-pixel-step members
// average each 2 x 2 block exactly like the plain ones; the four-pixel-step members average by
// rounding up, rows first. Blocks of eight pixels run in SSE2, the rest of a row in scalar code
// with the same arithmetic. Both luma rows of a pair are placed by the Y stride.
#include "ImageProcessing/ColordepthConvert.h"

#if defined(__SSE2__)
#include "ImageProcessing/RgbToYuv.h"

#include <cstring>
#include <emmintrin.h>

namespace {

enum class BlockAverage { Truncated, RoundedUp };

struct Channels {
    __m128i b, g, r; // eight 16-bit samples each
};

inline uint32_t load3(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}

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

inline Channels splitChannels(__m128i lo, __m128i hi) {
    const __m128i mask = _mm_set1_epi32(0xff);
    Channels c;
    c.b = _mm_packs_epi32(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
    c.g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), mask),
                          _mm_and_si128(_mm_srli_epi32(hi, 8), mask));
    c.r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), mask),
                          _mm_and_si128(_mm_srli_epi32(hi, 16), mask));
    return c;
}

inline __m128i luma8(const Channels& c) {
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(33)), _mm_slli_epi16(c.g, 6)),
                      _mm_mullo_epi16(c.b, _mm_set1_epi16(13)));
    const __m128i y = _mm_add_epi16(_mm_srli_epi16(sum, 7), _mm_set1_epi16(16));
    return _mm_packus_epi16(y, y);
}

// Sums (or rounded-up averages) of adjacent lanes: four values in the low four 16-bit lanes.
inline __m128i pairSums(__m128i x) {
    const __m128i sums = _mm_madd_epi16(x, _mm_set1_epi16(1));
    return _mm_packs_epi32(sums, sums);
}

// U or V of four blocks from their average channels: (s >> 8) + 128 equals (s + 32768) >> 8.
inline __m128i chroma4(__m128i first, __m128i second, __m128i third, short k1, short k2, short k3) {
    const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(first, _mm_set1_epi16(k1)),
                                                  _mm_mullo_epi16(second, _mm_set1_epi16(k2))),
                                    _mm_mullo_epi16(third, _mm_set1_epi16(k3)));
    const __m128i c = _mm_add_epi16(_mm_srai_epi16(s, 8), _mm_set1_epi16(128));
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
    for (int pair = 0; pair < height / 2; ++pair) {
        const int r0 = Flip ? height - 1 - 2 * pair : 2 * pair;
        const int r1 = Flip ? height - 2 - 2 * pair : 2 * pair + 1;
        const uint8_t* s0 = src + r0 * rowBytes;
        const uint8_t* s1 = src + r1 * rowBytes;
        uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        uint8_t* y1 = y0 + yStride;
        uint8_t* us = u + static_cast<long>(pair) * uStride;
        uint8_t* vs = v + static_cast<long>(pair) * vStride;
        for (int blk = 0; blk < blocks; ++blk) {
            __m128i lo0, hi0, lo1, hi1;
            loadPixels<PixelBytes>(s0 + 8 * blk * PixelBytes, lo0, hi0);
            loadPixels<PixelBytes>(s1 + 8 * blk * PixelBytes, lo1, hi1);
            const Channels c0 = splitChannels(lo0, hi0);
            const Channels c1 = splitChannels(lo1, hi1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 8 * blk), luma8(c0));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 8 * blk), luma8(c1));
            __m128i ba, ga, ra;
            if constexpr (A == BlockAverage::Truncated) {
                ba = _mm_srli_epi16(pairSums(_mm_add_epi16(c0.b, c1.b)), 2);
                ga = _mm_srli_epi16(pairSums(_mm_add_epi16(c0.g, c1.g)), 2);
                ra = _mm_srli_epi16(pairSums(_mm_add_epi16(c0.r, c1.r)), 2);
            } else {
                const __m128i one = _mm_set1_epi16(1);
                auto rowAverage = [&](__m128i a, __m128i b) { return _mm_avg_epu16(a, b); };
                auto pairAverage = [&](__m128i x) {
                    return _mm_srli_epi16(_mm_add_epi16(pairSums(x), one), 1);
                };
                ba = pairAverage(rowAverage(c0.b, c1.b));
                ga = pairAverage(rowAverage(c0.g, c1.g));
                ra = pairAverage(rowAverage(c0.r, c1.r));
            }
            store4(us + 4 * blk, chroma4(ba, ga, ra, 112, -74, -38));
            store4(vs + 4 * blk, chroma4(ra, ga, ba, 112, -94, -18));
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
