// SSE2 members of packed 4:2:2 and V210 to RGB. Packed rows are converted in whole groups of four
// pixels (eight at a time where the row allows); V210 in groups of six.
#include "ImageProcessing/ColordepthConvert.h"

#if defined(__SSE2__)
#include "ImageProcessing/YuvToRgbSse2.h"

namespace {

// Splits packed samples into 16-bit lanes: y = eight lumas, uv = U0 V0 U1 V1 ...
template <bool Uyvy> inline void splitPacked(__m128i x, __m128i& y, __m128i& uv) {
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    if constexpr (Uyvy) {
        y = _mm_srli_epi16(x, 8);
        uv = _mm_and_si128(x, lowBytes);
    } else {
        y = _mm_and_si128(x, lowBytes);
        uv = _mm_srli_epi16(x, 8);
    }
}

template <bool Uyvy, int PixelBytes>
void packedToRgbSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride,
                     const YuvMatrix& m) {
    const YuvSse2Coefficients c(m);
    const int pixels = width & ~3;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int x = 0; x < pixels;) {
            const int step = pixels - x >= 8 ? 8 : 4;
            const __m128i in = step == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s))
                                         : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
            __m128i y, uv;
            splitPacked<Uyvy>(in, y, uv);
            const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xa0), 0xa0); // lanes 0,0,2,2
            const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xf5), 0xf5); // lanes 1,1,3,3
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, step);
            s += 2 * step;
            d += PixelBytes * step;
            x += step;
        }
    }
}

// Averages the lanes of each 32-bit pair, rounding up: answers four 32-bit values.
inline __m128i averagePairs(__m128i x) {
    const __m128i even = _mm_and_si128(x, _mm_set1_epi32(0xffff));
    const __m128i odd = _mm_srli_epi32(x, 16);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), _mm_set1_epi32(1)), 1);
}

template <int PixelBytes>
void uyvyToRgbReduce2xSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                           int dstStride, const YuvMatrix& m) {
    const YuvSse2Coefficients c(m);
    const int pixels = width & ~3; // source pixels converted per row pair
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    for (int row = 0; row < height / 2; ++row) {
        const uint8_t* s0 = src + static_cast<long>(2 * row) * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int x = 0; x < pixels;) {
            const int step = pixels - x >= 16 ? 16 : 4;
            __m128i a, b = _mm_setzero_si128();
            if (step == 16) {
                a = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1)));
                b = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16)));
            } else {
                a = _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1)));
            }
            __m128i ya, uva, yb, uvb;
            splitPacked<true>(a, ya, uva);
            splitPacked<true>(b, yb, uvb);
            const __m128i y = _mm_packs_epi32(averagePairs(ya), averagePairs(yb));
            const __m128i u = _mm_packs_epi32(_mm_and_si128(uva, lowHalf), _mm_and_si128(uvb, lowHalf));
            const __m128i v = _mm_packs_epi32(_mm_srli_epi32(uva, 16), _mm_srli_epi32(uvb, 16));
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, step / 2);
            s0 += 2 * step;
            s1 += 2 * step;
            d += PixelBytes * (step / 2);
            x += step;
        }
    }
}

template <int PixelBytes>
void v210ToRgbSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    const YuvSse2Coefficients c(kBt709);
    const int groups = width / 6;
    const __m128i mask = _mm_set1_epi32(0xff);
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int k = 0; k < groups; ++k, s += 16, d += 6 * PixelBytes) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            // The three fields of each word, reduced to 8 bits: f0 = bits 2-9, f1 = 12-19, f2 = 22-29.
            alignas(16) int32_t f0[4], f1[4], f2[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(f0), _mm_and_si128(_mm_srli_epi32(w, 2), mask));
            _mm_store_si128(reinterpret_cast<__m128i*>(f1), _mm_and_si128(_mm_srli_epi32(w, 12), mask));
            _mm_store_si128(reinterpret_cast<__m128i*>(f2), _mm_and_si128(_mm_srli_epi32(w, 22), mask));
            const __m128i y = _mm_setr_epi16(static_cast<short>(f1[0]), static_cast<short>(f0[1]),
                                             static_cast<short>(f2[1]), static_cast<short>(f1[2]),
                                             static_cast<short>(f0[3]), static_cast<short>(f2[3]), 16, 16);
            const __m128i u = _mm_setr_epi16(static_cast<short>(f0[0]), static_cast<short>(f0[0]),
                                             static_cast<short>(f1[1]), static_cast<short>(f1[1]),
                                             static_cast<short>(f2[2]), static_cast<short>(f2[2]), 128, 128);
            const __m128i v = _mm_setr_epi16(static_cast<short>(f2[0]), static_cast<short>(f2[0]),
                                             static_cast<short>(f0[2]), static_cast<short>(f0[2]),
                                             static_cast<short>(f1[3]), static_cast<short>(f1[3]), 128, 128);
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, 6);
        }
    }
}

} // namespace

void ColordepthConvert_uyvy_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_hdyc_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 4>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_hdyc_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 3>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_yuvs_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<false, 4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_yuvs_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<false, 3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_hdyc_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<4>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_hdyc_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<3>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_v210_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    v210ToRgbSse2<4>(src, width, height, srcStride, dst, dstStride);
}

void ColordepthConvert_v210_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    v210ToRgbSse2<3>(src, width, height, srcStride, dst, dstStride);
}
#endif
