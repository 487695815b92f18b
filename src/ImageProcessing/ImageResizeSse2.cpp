// SIMD resize kernels: one pixel's channels in the 16-bit lanes of an SSE2 register, with the
// SIMD filter rules of ResizeFilters.h. The kernels named _mmx keep their historical arithmetic
// and run on SSE2 registers.
#include "ImageProcessing/ImageResize.h"

#if defined(__SSE2__)
#include "ImageProcessing/ResizeFilters.h"
#include "ImageProcessing/ResizeLanes.h"
#include "ImageProcessing/ResizeRegion.h"

#include <cstring>

namespace {

using resize::Lanes;

template <int Bytes> inline Lanes loadPixel(const uint8_t* p) {
    uint32_t word = 0;
    std::memcpy(&word, p, Bytes); // a 24-bit pixel reads its own three bytes only
    return Lanes(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), _mm_setzero_si128()));
}

template <int Bytes> struct SimdSample {
    template <class Filter>
    static void run(const uint8_t* const* rows, const int* columns, int fx, int fy, uint8_t* d) {
        constexpr int T = Filter::taps;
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
