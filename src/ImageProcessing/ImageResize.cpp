// Plain resize kernels, the nearest kernels and the front ends.
#include "ImageProcessing/ImageResize.h"

#include "ImageProcessing/DirectDraw.h"
#include "ImageProcessing/ResizeFilters.h"
#include "ImageProcessing/ResizeRegion.h"
#include "ImageProcessing/SimdChoice.h"

#include <cstring>

using resize::Region;
using resize::Target;

namespace {

// Points the region at its first pixel, so coordinates count from the region's own corner. Nothing
// here checks that the region lies inside the picture; the caller must ensure it.
template <int Bytes>
Region regionOf(const uint8_t* src, int srcRowBytes, int x, int y, int regionW, int regionH) {
    return {src + static_cast<long>(y) * srcRowBytes + static_cast<long>(x) * Bytes, srcRowBytes, regionW,
            regionH};
}

template <class Filter, int Bytes, int Written>
void filterKernel(const uint8_t* src, int srcRowBytes, int x, int y, int regionW, int regionH, uint8_t* dst,
                  int dstW, int dstH, int dstRowBytes) {
    resize::FilterRegion<Filter, resize::ScalarSample<Written>, Bytes>(
        regionOf<Bytes>(src, srcRowBytes, x, y, regionW, regionH), Target{dst, dstW, dstH, dstRowBytes});
}

// Checked before steps are computed, so a zero or negative size returns without touching the
// destination.
bool validSizes(int regionW, int regionH, int dstW, int dstH) {
    return regionW > 0 && regionH > 0 && dstW > 0 && dstH > 0;
}

// The 4:2:0 filters: the luma plane, then both chroma planes over dstW/2 x dstH/2 samples with the
// luma steps, taps held inside each chroma plane.
template <class Filter>
void planarFilter(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                  int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                  int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV) {
    if (!validSizes(srcW, srcH, dstW, dstH)) {
        return;
    }
    using Sample = resize::ScalarSample<1>;
    resize::FilterRegion<Filter, Sample, 1>(Region{srcY, srcRowBytes, srcW, srcH},
                                            Target{dstY, dstW, dstH, dstRowBytes});
    // A chroma plane has half the luma size, so below twice the tap count it has too few samples
    // for the filter: with 3 taps, a width of 5 leaves 2 chroma samples. Both chroma planes then
    // use the nearest kernel, while luma has already been filtered.
    if (srcW < 2 * Filter::taps || srcH < 2 * Filter::taps || dstW < 2 || dstH < 2) {
        resize::NearestRegion<1>(Region{srcU, srcChromaRowBytes, srcW / 2, srcH / 2},
                                 Target{dstU, dstW / 2, dstH / 2, dstChromaRowBytes});
        resize::NearestRegion<1>(Region{srcV, srcChromaRowBytes, srcW / 2, srcH / 2},
                                 Target{dstV, dstW / 2, dstH / 2, dstChromaRowBytes});
        return;
    }
    // The steps come from the full luma sizes, so a chroma sample advances through its plane
    // exactly as far as a luma sample does through its own.
    const int32_t stepX = resize::StepFor(srcW, Filter::taps, dstW);
    const int32_t stepY = resize::StepFor(srcH, Filter::taps, dstH);
    resize::FilterRegion<Filter, Sample, 1>(Region{srcU, srcChromaRowBytes, srcW / 2, srcH / 2},
                                            Target{dstU, dstW / 2, dstH / 2, dstChromaRowBytes}, stepX,
                                            stepY);
    resize::FilterRegion<Filter, Sample, 1>(Region{srcV, srcChromaRowBytes, srcW / 2, srcH / 2},
                                            Target{dstV, dstW / 2, dstH / 2, dstChromaRowBytes}, stepX,
                                            stepY);
}

} // namespace

// One parameter list for the region kernels keeps their type identical, which ImageResize relies
// on when it stores them in a ResizeKernel pointer. srcW and srcH stay unnamed because these
// kernels work from the region alone.
#define OSTRIVANE_RESIZE_ARGS                                                                                \
    const uint8_t *src, int /*srcW*/, int /*srcH*/, int srcRowBytes, int x, int y, int regionW, int regionH, \
        uint8_t *dst, int dstW, int dstH, int dstRowBytes
// Expands to parameter names, so it works only inside a function declared with the list above;
// srcW and srcH are left out.
#define OSTRIVANE_RESIZE_PASS src, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes

void ResizeNearest_32(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        resize::NearestRegion<4>(regionOf<4>(src, srcRowBytes, x, y, regionW, regionH),
                                 Target{dst, dstW, dstH, dstRowBytes});
    }
}

void ResizeNearest_24(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        resize::NearestRegion<3>(regionOf<3>(src, srcRowBytes, x, y, regionW, regionH),
                                 Target{dst, dstW, dstH, dstRowBytes});
    }
}

void ResizeBiline_32(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::BilinearPlain, 4, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

void ResizeBiline_24(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::BilinearPlain, 3, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

// Runs the Area2xPlain filter. ImageResize chooses the 2x kernels when it is not enlarging in both
// directions and the target exceeds half the region both ways.
void ResizeBicube_32_2x(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::Area2xPlain, 4, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

void ResizeBicube_24_2x(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::Area2xPlain, 3, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

// Runs Area3xPlain, for targets at or below half the region in at least one direction.
void ResizeBicube_32_3x(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::Area3xPlain, 4, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

void ResizeBicube_24_3x(OSTRIVANE_RESIZE_ARGS) {
    if (validSizes(regionW, regionH, dstW, dstH)) {
        filterKernel<resize::Area3xPlain, 3, 3>(OSTRIVANE_RESIZE_PASS);
    }
}

void ResizeNearest_uyvy(OSTRIVANE_RESIZE_ARGS) {
    if (!validSizes(regionW, regionH, dstW, dstH)) {
        return;
    }
    // A 4-byte group holds U, Y, V, Y for two pixels, so the region must begin on an even pixel; x
    // = 5 becomes 4.
    x &= ~1;
    const int32_t stepX = resize::StepFor(regionW, 1, dstW), stepY = resize::StepFor(regionH, 1, dstH);
    const uint8_t* base = src + static_cast<long>(y) * srcRowBytes + 2L * x;
    for (int i = 0; i < dstH; ++i) {
        const uint8_t* s = base + static_cast<long>((static_cast<int64_t>(i) * stepY) >> 16) * srcRowBytes;
        uint8_t* d = dst + static_cast<long>(i) * dstRowBytes;
        for (int j = 0; j < dstW / 2; ++j, d += 4) {
            // X is the 16.16 source position of output pixel 2j, and X + stepX that of 2j + 1.
            // With a step of 2.0 (131072), j = 1 gives p0 = 4 and p1 = 6: chroma comes from group
            // 2, luma from bytes 9 and 13.
            const int64_t X = 2 * static_cast<int64_t>(j) * stepX;
            const int p0 = static_cast<int>(X >> 16);
            const int p1 = std::min(static_cast<int>((X + stepX) >> 16), regionW - 1);
            // Copies the whole group for its U and V; the luma bytes are then replaced, so this
            // must come first.
            std::memcpy(d, s + 4 * (p0 / 2), 4);
            d[1] = s[2 * p0 + 1];
            d[3] = s[2 * p1 + 1];
        }
    }
}

// One inner pass handles a 2 x 2 luma block and its single U and V sample. The loops run to dstH /
// 2 and dstW / 2, so an odd last row or column is not written.
void ResizeNearest_yuv12(const uint8_t* srcY, int /*srcW*/, int /*srcH*/, int srcRowBytes,
                         const uint8_t* srcU, int srcChromaRowBytes, const uint8_t* srcV, int x, int y,
                         int regionW, int regionH, uint8_t* dstY, int dstW, int dstH, int dstRowBytes,
                         uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV) {
    if (!validSizes(regionW, regionH, dstW, dstH)) {
        return;
    }
    const int32_t stepX = resize::StepFor(regionW, 1, dstW), stepY = resize::StepFor(regionH, 1, dstH);
    const uint8_t* luma = srcY + static_cast<long>(y) * srcRowBytes + x;
    // Chroma has half the resolution both ways, so the region's origin is halved; an odd x or y
    // rounds down to the sample covering it.
    const long chromaOffset = static_cast<long>(y / 2) * srcChromaRowBytes + x / 2;
    for (int i = 0; i < dstH / 2; ++i) {
        const int64_t Y = 2 * static_cast<int64_t>(i) * stepY;
        const int y0 = static_cast<int>(Y >> 16);
        const uint8_t* row0 = luma + static_cast<long>(y0) * srcRowBytes;
        const uint8_t* row1 = luma + static_cast<long>(std::min(y0 + 1, regionH - 1)) * srcRowBytes;
        // Shifting by 17 instead of 16 halves the luma position: Y = 6.0 gives luma row 6 and
        // chroma row 3.
        const long chromaRow = chromaOffset + static_cast<long>(Y >> 17) * srcChromaRowBytes;
        uint8_t* d0 = dstY + static_cast<long>(2 * i) * dstRowBytes;
        uint8_t* d1 = d0 + dstRowBytes;
        for (int j = 0; j < dstW / 2; ++j) {
            const int64_t X = 2 * static_cast<int64_t>(j) * stepX;
            const long c0 = static_cast<long>(X >> 16);
            const long c1 = std::min(static_cast<long>((X + stepX) >> 16), static_cast<long>(regionW - 1));
            d0[2 * j] = row0[c0];
            d0[2 * j + 1] = row0[c1];
            d1[2 * j] = row1[c0];
            d1[2 * j + 1] = row1[c1];
            const long c = chromaRow + static_cast<long>(X >> 17);
            dstU[static_cast<long>(i) * dstChromaRowBytes + j] = srcU[c];
            dstV[static_cast<long>(i) * dstChromaRowBytes + j] = srcV[c];
        }
    }
}

void ResizeBiline_yuv12(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                        int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                        int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV) {
    planarFilter<resize::BilinearPlain>(srcY, srcW, srcH, srcRowBytes, srcU, srcChromaRowBytes, srcV, dstY,
                                        dstW, dstH, dstRowBytes, dstU, dstChromaRowBytes, dstV);
}

void ResizeBicube_yuv12_2x(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                           int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                           int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV) {
    planarFilter<resize::Area2xPlain>(srcY, srcW, srcH, srcRowBytes, srcU, srcChromaRowBytes, srcV, dstY,
                                      dstW, dstH, dstRowBytes, dstU, dstChromaRowBytes, dstV);
}

void ResizeBicube_yuv12_3x(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                           int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                           int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV) {
    planarFilter<resize::Area3xPlain>(srcY, srcW, srcH, srcRowBytes, srcU, srcChromaRowBytes, srcV, dstY,
                                      dstW, dstH, dstRowBytes, dstU, dstChromaRowBytes, dstV);
}

// Both pictures share rowBytes, so only the height changes and the pixel format does not matter.
// src and dst must not overlap, since rows go through memcpy.
void ResizeHeightNearest(const uint8_t* src, int srcH, int rowBytes, uint8_t* dst, int dstH) {
    if (srcH <= 0 || dstH <= 0 || rowBytes <= 0) {
        return;
    }
    const int32_t step = resize::StepFor(srcH, 1, dstH);
    for (int i = 0; i < dstH; ++i) {
        // Each output row copies one source row without mixing: with a step of 1.5 (98304), output
        // rows 0 to 3 take source rows 0, 1, 3 and 4.
        const long row = static_cast<long>((static_cast<int64_t>(i) * step) >> 16);
        std::memcpy(dst + static_cast<long>(i) * rowBytes, src + row * rowBytes, rowBytes);
    }
}

// ---- Front ends.

namespace {

// Views into a buffer owned by the caller. The pointers are const to serve source and destination
// alike, which is why the destination planes are cast back at the calls.
struct PlanarLayout {
    const uint8_t *y, *u, *v;
    int chromaRowBytes;
};

// Planes follow each other as Y, U, V, each chroma plane a quarter of the luma plane. For 640-byte
// rows and height 480, U starts at 307200 and V at 384000, with chroma rows of 320 bytes.
PlanarLayout planesOf(const uint8_t* base, int height, int rowBytes) {
    const long plane = static_cast<long>(rowBytes) * height;
    return {base, base + plane, base + plane + plane / 4, rowBytes / 2};
}

} // namespace

void ImageResizeNearest(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 12: {
        // The plane offsets depend on the full picture height, not on regionH; the region is
        // applied afterwards through x and y.
        const PlanarLayout s = planesOf(src, srcH, srcRowBytes);
        const PlanarLayout d = planesOf(dst, dstH, dstRowBytes);
        ResizeNearest_yuv12(s.y, srcW, srcH, srcRowBytes, s.u, s.chromaRowBytes, s.v, x, y, regionW, regionH,
                            const_cast<uint8_t*>(d.y), dstW, dstH, dstRowBytes, const_cast<uint8_t*>(d.u),
                            d.chromaRowBytes, const_cast<uint8_t*>(d.v));
        break;
    }
    case 24:
        ResizeNearest_24(src, srcW, srcH, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes);
        break;
    case 32:
        ResizeNearest_32(src, srcW, srcH, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes);
        break;
    default:
        break;
    }
}

void ImageResize(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                 int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel,
                 int flags) {
    // Counts as enlarging only when both directions grow. From 100 x 100 to 200 x 50 it is false,
    // so flag bit 0 has no effect and bit 1 selects an area filter; when neither applies, the
    // nearest kernels are used.
    const bool enlarging = dstW > regionW && dstH > regionH;
    const bool bilinear = enlarging && (flags & 1);
    const bool area = !enlarging && (flags & 2);
    if (flags == 0 || (!bilinear && !area)) {
        ImageResizeNearest(src, srcW, srcH, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes,
                           bitsPerPixel);
        return;
    }
    // The halves are integers: for a region 101 wide, half is 50, so a target width of 51 takes
    // the 2x filter, if the height qualifies too, and 50 takes the 3x one.
    const bool twoX = dstW > regionW / 2 && dstH > regionH / 2;
    if (bitsPerPixel == 12) {
        const ResizePlanarKernel kernel =
            bilinear ? ResizeBiline_yuv12 : (twoX ? ResizeBicube_yuv12_2x : ResizeBicube_yuv12_3x);
        const PlanarLayout s = planesOf(src, srcH, srcRowBytes);
        const PlanarLayout d = planesOf(dst, dstH, dstRowBytes);
        kernel(s.y, srcW, srcH, srcRowBytes, s.u, s.chromaRowBytes, s.v, const_cast<uint8_t*>(d.y), dstW,
               dstH, dstRowBytes, const_cast<uint8_t*>(d.u), d.chromaRowBytes, const_cast<uint8_t*>(d.v));
        return;
    }
    ResizeKernel kernel = nullptr;
    if (bitsPerPixel == 24) {
        if (bilinear) {
            kernel = PickSse2(ResizeBiline_24, OSTRIVANE_SSE2(ResizeBiline_24_sse2));
        } else {
            // The 24-bit area filters have their own SIMD arithmetic, chosen by the MMX query.
            const ResizeKernel simd =
                twoX ? OSTRIVANE_SSE2(ResizeBicube_24_2x_mmx) : OSTRIVANE_SSE2(ResizeBicube_24_3x_mmx);
            // simd may be null, so it is tested before the query; if either fails, the plain
            // kernel of the same ratio is used.
            kernel = simd && MMXSupport() ? simd : (twoX ? ResizeBicube_24_2x : ResizeBicube_24_3x);
        }
    } else if (bitsPerPixel == 32) {
        kernel = bilinear ? PickSse2(ResizeBiline_32, OSTRIVANE_SSE2(ResizeBiline_32_sse2))
                 : twoX   ? PickSse2(ResizeBicube_32_2x, OSTRIVANE_SSE2(ResizeBicube_32_2x_sse2))
                          : PickSse2(ResizeBicube_32_3x, OSTRIVANE_SSE2(ResizeBicube_32_3x_sse2));
    }
    // Any depth but 24 and 32 arrives here with a null kernel and draws nothing.
    if (kernel) {
        kernel(src, srcW, srcH, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes);
    }
}

void ImageResizeAspect(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                       int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel,
                       double aspectNum, double aspectDen, int flags, uint8_t fillR, uint8_t fillG,
                       uint8_t fillB) {
    if (!validSizes(regionW, regionH, dstW, dstH) || aspectDen == 0) {
        return;
    }
    const int pixelBytes = bitsPerPixel / 8;
    const int barRowBytes = dstW * pixelBytes;
    auto paint = [&](int bx, int by, int bw, int bh) {
        if (bitsPerPixel == 32) {
            DrawImageFillColorRect32(dst, dstW, dstH, barRowBytes, bx, by, bw, bh, fillR, fillG, fillB, 255);
        } else if (bitsPerPixel == 24) {
            DrawImageFillColorRect24(dst, dstW, dstH, barRowBytes, bx, by, bw, bh, fillR, fillG, fillB);
        }
    };
    const double aspect = aspectNum / aspectDen;
    // sx and sy are source pixels per output pixel, with sy weighted by the aspect. The larger one
    // limits the scale: its direction fills the target, and the other direction gets the bars.
    const double sx = static_cast<double>(regionW) / dstW;
    const double sy = static_cast<double>(regionH) / dstH * aspect;
    // Ratios closer than 0.02 count as equal, so a picture that almost fits is stretched over the
    // whole target rather than given thin bars.
    const double tolerance = static_cast<double>(0.02f);
    uint8_t* target = dst;
    int targetW = dstW, targetH = dstH;
    if (sx - tolerance > sy) {
        // Region 1600 x 800 into 800 x 800 at aspect 1: sx is 2, sy is 1, contentH is 400 and e is
        // 200, so the content takes rows 200 to 599.
        const int contentH = static_cast<int>(aspect * regionH / sx);
        if (contentH < dstH) {
            const int e = (dstH - contentH) / 2;
            paint(0, 0, dstW, e);
            // The bar begins on the last content row, 599 in that example, and runs to the bottom,
            // including the odd row left by halving. The resize must come after, since it draws
            // over the shared row.
            paint(0, e + contentH - 1, dstW, dstH - (e + contentH - 1));
            target = dst + static_cast<long>(e) * barRowBytes;
            targetH = contentH;
        }
    } else if (sy - tolerance > sx) {
        // The same with the axes exchanged: 800 x 1600 into 800 x 800 gives contentW 400 and side
        // bars starting at columns 0 and 599.
        const int contentW = static_cast<int>(regionW / (static_cast<double>(regionH) / dstH) / aspect);
        if (contentW < dstW) {
            const int e = (dstW - contentW) / 2;
            paint(0, 0, e, dstH);
            paint(e + contentW - 1, 0, dstW - (e + contentW - 1), dstH);
            target = dst + static_cast<long>(e) * pixelBytes;
            targetW = contentW;
        }
    }
    // Extreme shapes can truncate the content to zero rows or columns; then only the bars are
    // drawn.
    if (targetW <= 0 || targetH <= 0) {
        return;
    }
    ImageResize(src, srcW, srcH, srcRowBytes, x, y, regionW, regionH, target, targetW, targetH, dstRowBytes,
                bitsPerPixel, flags);
}

// ---- Packed 4:2:2 filters: luma filtered over the Y bytes at X and X + step, chroma over the
// sample groups at X / 2, with the plain 32-bit kernels' weights.

namespace {

// Fills one output group per pass with two luma and two chroma results, each from a T x T block of
// samples. Sizes are checked here, so the public kernels below simply forward.
template <class Filter>
void uyvyFilter(const uint8_t* src, int srcRowBytes, int x, int y, int regionW, int regionH, uint8_t* dst,
                int dstW, int dstH, int dstRowBytes) {
    constexpr int T = Filter::taps;
    if (!validSizes(regionW, regionH, dstW, dstH)) {
        return;
    }
    x &= ~1;
    // The region holds regionW / 2 chroma groups, and fewer than T of them, or fewer than T rows,
    // cannot feed the filter. The nearest kernel ignores its picture size, so zeros are passed.
    if (regionW < 2 * T || regionH < T) {
        ResizeNearest_uyvy(src, 0, 0, srcRowBytes, x, y, regionW, regionH, dst, dstW, dstH, dstRowBytes);
        return;
    }
    const int32_t stepX = resize::StepFor(regionW, T, dstW), stepY = resize::StepFor(regionH, T, dstH);
    const uint8_t* base = src + static_cast<long>(y) * srcRowBytes + 2L * x;
    const int groups = regionW / 2;
    const uint8_t* rows[T];
    for (int i = 0; i < dstH; ++i) {
        // The integer part of the 16.16 position selects the first row, and the top 8 bits of the
        // fraction become the weight: 2.25 (147456) gives y0 = 2 and fy = 64.
        const int64_t py = static_cast<int64_t>(i) * stepY;
        const int y0 = static_cast<int>(py >> 16), fy = static_cast<int>((py >> 8) & 255);
        for (int k = 0; k < T; ++k) {
            // Taps past the region repeat its last row, so picture content below the region does
            // not blend in.
            rows[k] = base + static_cast<long>(std::min(y0 + k, regionH - 1)) * srcRowBytes;
        }
        uint8_t* d = dst + static_cast<long>(i) * dstRowBytes;
        for (int j = 0; j < dstW / 2; ++j, d += 4) {
            const int64_t X = 2 * static_cast<int64_t>(j) * stepX;
            auto luma = [&](int64_t at) {
                const int x0 = static_cast<int>(at >> 16), fx = static_cast<int>((at >> 8) & 255);
                int p[T][T];
                for (int r = 0; r < T; ++r) {
                    for (int n = 0; n < T; ++n) {
                        p[r][n] = rows[r][2 * std::min(x0 + n, regionW - 1) + 1];
                    }
                }
                return Filter::apply(p, fx, fy);
            };
            auto chroma = [&](int offset) {
                // The chroma position is half the luma one, hence one more bit of shift: X = 5.0
                // (327680) gives g0 = 2 and fx = 128, halfway between groups 2 and 3.
                const int g0 = static_cast<int>(X >> 17), fx = static_cast<int>((X >> 9) & 255);
                int p[T][T];
                for (int r = 0; r < T; ++r) {
                    for (int n = 0; n < T; ++n) {
                        p[r][n] = rows[r][4 * std::min(g0 + n, groups - 1) + offset];
                    }
                }
                return Filter::apply(p, fx, fy);
            };
            // Capped before narrowing, because the cast alone would wrap 256 to 0.
            d[0] = static_cast<uint8_t>(std::min(255, chroma(0)));
            d[1] = static_cast<uint8_t>(std::min(255, luma(X)));
            d[2] = static_cast<uint8_t>(std::min(255, chroma(2)));
            // The second pixel gets its own luma but shares the group's chroma, which was taken at
            // X.
            d[3] = static_cast<uint8_t>(std::min(255, luma(X + stepX)));
        }
    }
}

} // namespace

void ResizeBiline_uyvy(OSTRIVANE_RESIZE_ARGS) {
    uyvyFilter<resize::BilinearPlain>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_uyvy_2x(OSTRIVANE_RESIZE_ARGS) {
    uyvyFilter<resize::Area2xPlain>(OSTRIVANE_RESIZE_PASS);
}
void ResizeBicube_uyvy_3x(OSTRIVANE_RESIZE_ARGS) {
    uyvyFilter<resize::Area3xPlain>(OSTRIVANE_RESIZE_PASS);
}
