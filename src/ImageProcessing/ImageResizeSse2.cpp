// SIMD resize kernels: one pixel's channels in the 16-bit lanes of an SSE2 register, with the
// SIMD filter rules of ResizeFilters.h. The kernels named _mmx keep their historical arithmetic
// and run on SSE2 registers.
#include "ImageProcessing/ImageResize.h"

#if defined(__SSE2__)
#include "ImageProcessing/ResizeFilters.h"
#include "ImageProcessing/ResizeLanes.h"
#include "ImageProcessing/ResizeRegion.h"

#include <cstring>
#include <type_traits>

namespace {

using resize::Lanes;

template <int Bytes> inline Lanes loadPixel(const uint8_t* p) {
    uint32_t word;
    if constexpr (Bytes == 4) {
        std::memcpy(&word, p, 4);
    } else {
        // A 24-bit pixel reads its own three bytes only, put together in a register: a partial
        // copy through memory would stall the vector load behind two narrow stores.
        uint16_t low;
        std::memcpy(&low, p, 2);
        word = low | (static_cast<uint32_t>(p[2]) << 16);
    }
    return Lanes(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), _mm_setzero_si128()));
}

// The SSE2 bilinear rule with the two columns side by side in one register: the rows blend
// first (left and right at once), then the two halves.
inline void bilinearPair(const uint8_t* const* rows, int column, int fx, int fy, uint8_t* d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[0] + column)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[1] + column)), zero);
    const __m128i vertical =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(255 - fy))),
                                     _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
                       8);
    const short l = static_cast<short>(255 - fx), r = static_cast<short>(fx);
    const __m128i weighted = _mm_mullo_epi16(vertical, _mm_set_epi16(r, r, r, r, l, l, l, l));
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    std::memcpy(d, &word, 4);
}

// The taps of one row for two output pixels, A in the low and B in the high 64 bits of each
// register: T (2 to 4) whole 32-bit pixels from each start, read with one load.
template <int T> inline void loadTapPairs(const uint8_t* a, const uint8_t* b, Lanes* taps) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (T == 2) {
        const __m128i ab = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        taps[0] = Lanes(_mm_unpacklo_epi8(ab, zero));
        taps[1] = Lanes(_mm_unpackhi_epi8(ab, zero));
    } else {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i low = _mm_unpacklo_epi32(x, y), high = _mm_unpackhi_epi32(x, y);
        taps[0] = Lanes(_mm_unpacklo_epi8(low, zero));
        taps[1] = Lanes(_mm_unpackhi_epi8(low, zero));
        taps[2] = Lanes(_mm_unpacklo_epi8(high, zero));
        if constexpr (T == 4) {
            taps[3] = Lanes(_mm_unpackhi_epi8(high, zero));
        }
    }
}

// The taps of one row for two 24-bit output pixels, A in the low and B in the high 64 bits of
// each register: T (2 to 4) pixels from each start, read with one 16-byte load. Lane 3 of a pixel
// holds the next pixel's first byte; the lanes never mix and no output byte comes from it.
template <int T> inline void loadTapPairs24(const uint8_t* a, const uint8_t* b, Lanes* taps) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    taps[0] = Lanes(_mm_unpacklo_epi8(_mm_unpacklo_epi32(x, y), zero));
    taps[1] = Lanes(_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_srli_si128(x, 3), _mm_srli_si128(y, 3)), zero));
    if constexpr (T >= 3) {
        taps[2] =
            Lanes(_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(y, 6)), zero));
    }
    if constexpr (T == 4) {
        taps[3] =
            Lanes(_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_srli_si128(x, 9), _mm_srli_si128(y, 9)), zero));
    }
}

// The loads of a pair of output pixels: two 4-byte pixels, or one 16-byte load per start.
template <int Bytes, int T> constexpr int pairLoadBytes() {
    return Bytes == 4 ? 4 * (T == 2 ? 2 : 4) : 16;
}

// The filter rule over two output pixels at once; the lanes of both run the same arithmetic as one
// pixel alone. Pairs run while the loads of B stay inside the region's row (a 32-bit load of T = 3
// reads a fourth pixel, a 24-bit load reads 16 bytes).
template <class Filter, int Bytes>
int runPairs(const uint8_t* const* rows, int regionWidth, int32_t stepX, int count, int fy, uint8_t* d) {
    constexpr int T = Filter::taps;
    constexpr int loaded = pairLoadBytes<Bytes, T>();
    const long rowBytes = static_cast<long>(regionWidth) * Bytes;
    const Lanes fyLanes(fy);
    int j = 0;
    int64_t px = 0;
    for (; j + 2 <= count; j += 2, px += 2 * static_cast<int64_t>(stepX), d += 2 * Bytes) {
        const int64_t pxB = px + stepX;
        const int xa = static_cast<int>(px >> 16), xb = static_cast<int>(pxB >> 16);
        if (static_cast<long>(xb) * Bytes + loaded > rowBytes) {
            break;
        }
        const int fa = static_cast<int>((px >> 8) & 255), fb = static_cast<int>((pxB >> 8) & 255);
        const __m128i f = _mm_cvtsi32_si128(fa | (fb << 16));
        const __m128i f2 = _mm_unpacklo_epi16(f, f);
        const Lanes fx(_mm_unpacklo_epi32(f2, f2)); // A in lanes 0-3, B in lanes 4-7
        Lanes p[T][T];
        // Unrolled in full so that the taps stay in registers.
#pragma GCC unroll 4
        for (int r = 0; r < T; ++r) {
            Lanes taps[4];
            if constexpr (Bytes == 4) {
                loadTapPairs<T>(rows[r] + 4 * xa, rows[r] + 4 * xb, taps);
            } else {
                loadTapPairs24<T>(rows[r] + 3 * xa, rows[r] + 3 * xb, taps);
            }
#pragma GCC unroll 4
            for (int k = 0; k < T; ++k) {
                p[r][k] = taps[k];
            }
        }
        const Lanes v = Filter::apply(p, fx, fyLanes);
        const __m128i packed = _mm_packus_epi16(v.v, v.v);
        if constexpr (Bytes == 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
        } else {
            // A's three bytes, then B's three right after them.
            const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
            const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
            std::memcpy(d, &a, 3);
            std::memcpy(d + 3, &b, 3);
        }
    }
    return j;
}

template <int Bytes> struct SimdSample {
    template <class Filter>
    static int runUnclamped(const uint8_t* const* rows, int regionWidth, int32_t stepX, int count, int fy,
                            uint8_t* d) {
        return runPairs<Filter, Bytes>(rows, regionWidth, stepX, count, fy, d);
    }

    template <class Filter>
    static void run(const uint8_t* const* rows, const int* columns, int fx, int fy, uint8_t* d) {
        constexpr int T = Filter::taps;
        if constexpr (Bytes == 4 && std::is_same_v<Filter, resize::BilinearSse2>) {
            if (columns[1] == columns[0] + 4) { // both columns in one 8-byte load
                bilinearPair(rows, columns[0], fx, fy, d);
                return;
            }
        }
        Lanes p[T][T];
        for (int r = 0; r < T; ++r) {
            for (int k = 0; k < T; ++k) {
                p[r][k] = loadPixel<Bytes>(rows[r] + columns[k]);
            }
        }
        const Lanes v = Filter::apply(p, Lanes(fx), Lanes(fy));
        const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v.v, v.v)));
        std::memcpy(d, &word, Bytes);
    }
};

template <class Filter, int Bytes>
void simdKernel(const uint8_t* src, int srcRowBytes, int x, int y, int regionW, int regionH, uint8_t* dst,
                int dstW, int dstH, int dstRowBytes) {
    const resize::Region region{src + static_cast<long>(y) * srcRowBytes + static_cast<long>(x) * Bytes,
                                srcRowBytes, regionW, regionH};
    resize::FilterRegion<Filter, SimdSample<Bytes>, Bytes>(region,
                                                           resize::Target{dst, dstW, dstH, dstRowBytes});
}

} // namespace

#define OSTRIVANE_RESIZE_ARGS                                                                                \
    const uint8_t *src, int /*srcW*/, int /*srcH*/, int srcRowBytes, int x, int y, int regionW, int regionH, \
        uint8_t *dst, int dstW, int dstH, int dstRowBytes
#define OSTRIVANE_RESIZE_PASS src, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes

void ResizeBiline_32_sse2(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::BilinearSse2, 4>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBiline_24_sse2(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::BilinearSse2, 3>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_32_2x_sse2(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area2xSse2, 4>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_24_2x_mmx(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area2xMmx, 3>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_32_2x_mmx(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area2xMmx, 4>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_32_3x_sse2(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area3xSse2, 4>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_24_3x_mmx(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area3xMmx, 3>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_32_3x_mmx(OSTRIVANE_RESIZE_ARGS) {
    simdKernel<resize::Area3xMmx, 4>(OSTRIVANE_RESIZE_PASS);
}
#endif
