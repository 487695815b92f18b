// Dispatchers of the pixel-format conversions: the SSE2 member whenever the processor has SSE2,
// else the plain one, decided on every call.
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/SimdChoice.h"

namespace {

using PackedFn = void (*)(const uint8_t*, int, int, int, uint8_t*, int);
using PlanarFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, uint8_t*, int, int,
                          int);
using ToPlanarFn = void (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// The tables below fill these fields by position. Since the four share one type, swapping a 32-bit
// with a 24-bit entry would compile and write pixels of the wrong size.
struct PackedMembers {
    PackedFn plain32, plain24, sse32, sse24;
};

// Common tail of the packed dispatchers: each supplies its own table, and the choice by depth and
// processor is made here.
void dispatchPacked(const PackedMembers& m, const uint8_t* src, int width, int height, int srcStride,
                    uint8_t* dst, int bits, int dstStride) {
    // Without this test a depth such as 16 would fall into the 24-bit arm of the choice below;
    // instead the destination stays untouched.
    if (bits != 32 && bits != 24) {
        return;
    }
    // Depth selects the pair first, then PickSse2 settles plain against SSE2 within that pair, so
    // both candidates write the same pixel size.
    const PackedFn fn = bits == 32 ? PickSse2(m.plain32, m.sse32) : PickSse2(m.plain24, m.sse24);
    fn(src, width, height, srcStride, dst, dstStride);
}

} // namespace

void ColordepthConvert_uyvy_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride) {
    // Being constexpr, the table is fixed at compile time and needs no initialisation on the first
    // call. OSTRIVANE_SSE2 wraps the two SSE2 entries here as in the other tables.
    static constexpr PackedMembers m{ColordepthConvert_uyvy_32, ColordepthConvert_uyvy_24,
                                     OSTRIVANE_SSE2(ColordepthConvert_uyvy_32_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_uyvy_24_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_hdyc_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride) {
    // The hdyc members have their own table because the matrix is built into each member and is
    // not passed as an argument.
    static constexpr PackedMembers m{ColordepthConvert_hdyc_32, ColordepthConvert_hdyc_24,
                                     OSTRIVANE_SSE2(ColordepthConvert_hdyc_32_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_hdyc_24_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_yuvs_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride) {
    // The byte order is likewise part of the member, so a YUY2 source needs this table rather than
    // the uyvy one.
    static constexpr PackedMembers m{ColordepthConvert_yuvs_32, ColordepthConvert_yuvs_24,
                                     OSTRIVANE_SSE2(ColordepthConvert_yuvs_32_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_yuvs_24_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_v210_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride) {
    // V210 members fit PackedFn because they take the same arguments, though their source is
    // grouped by six pixels instead of two.
    static constexpr PackedMembers m{ColordepthConvert_v210_32, ColordepthConvert_v210_24,
                                     OSTRIVANE_SSE2(ColordepthConvert_v210_32_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_v210_24_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_uyvy_rgb_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                         uint8_t* dst, int bits, int dstStride) {
    // Source width and height pass through unchanged; halving them here as well would reduce the
    // picture twice, as the members do it themselves.
    static constexpr PackedMembers m{ColordepthConvert_uyvy_32_reduce2x, ColordepthConvert_uyvy_24_reduce2x,
                                     OSTRIVANE_SSE2(ColordepthConvert_uyvy_32_reduce2x_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_uyvy_24_reduce2x_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_hdyc_rgb_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                         uint8_t* dst, int bits, int dstStride) {
    static constexpr PackedMembers m{ColordepthConvert_hdyc_32_reduce2x, ColordepthConvert_hdyc_24_reduce2x,
                                     OSTRIVANE_SSE2(ColordepthConvert_hdyc_32_reduce2x_sse2),
                                     OSTRIVANE_SSE2(ColordepthConvert_hdyc_24_reduce2x_sse2)};
    dispatchPacked(m, src, width, height, srcStride, dst, bits, dstStride);
}

void ColordepthConvert_yuv12_rgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                 int uStride, int vStride, uint8_t* dst, int width, int height, int dstStride,
                                 int bits) {
    // Stays null for a depth other than 32 or 24, and the test before the call then turns the
    // request into a no-op.
    PlanarFn fn = nullptr;
    if (bits == 32) {
        // Naming PlanarFn fixes the type that both arguments convert to, instead of leaving it to
        // deduction.
        fn = PickSse2<PlanarFn>(ColordepthConvert_yuv12_rgb32,
                                OSTRIVANE_SSE2(ColordepthConvert_yuv12_rgb32_sse2));
    } else if (bits == 24) {
        // No PickSse2 here: the plain member is the one 24-bit choice.
        fn = ColordepthConvert_yuv12_rgb24;
    }
    if (fn) {
        fn(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
    }
}

void ColordepthConvert_yuv12_bgr(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                 int uStride, int vStride, uint8_t* dst, int width, int height, int dstStride,
                                 int bits) {
    PlanarFn fn = nullptr;
    if (bits == 32) {
        fn = PickSse2<PlanarFn>(ColordepthConvert_yuv12_BGR32,
                                OSTRIVANE_SSE2(ColordepthConvert_yuv12_BGR32_sse2));
    } else if (bits == 24) {
        // As in the RGB dispatcher, 24 bits bypasses the processor choice.
        fn = ColordepthConvert_yuv12_BGR24;
    }
    if (fn) {
        fn(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
    }
}

void ColordepthConvert_RGB_yuv12(const uint8_t* src, uint8_t* dst, int width, int height, int bits,
                                 uint8_t flip) {
    if (bits != 32 && bits != 24) {
        return;
    }
    uint8_t* y = dst;
    // The three planes lie back to back in dst. For 640 x 480, U starts at 307200, V at 384000,
    // and the whole takes 460800 bytes. Width and height should be even, so that width / 2 times
    // height / 2 equals the quarter used here. The cast makes the product a long before it is used
    // as an offset.
    uint8_t* u = y + static_cast<long>(width) * height;
    uint8_t* v = u + static_cast<long>(width) * height / 4;
    const int chromaStride = width / 2;
    ToPlanarFn fn = nullptr;
    if (bits == 24) {
        fn = flip ? PickSse2<ToPlanarFn>(ColordepthConvert_24_yuv12_flip,
                                         OSTRIVANE_SSE2(ColordepthConvert_24_yuv12_flip_sse2))
                  : PickSse2<ToPlanarFn>(ColordepthConvert_24_yuv12,
                                         OSTRIVANE_SSE2(ColordepthConvert_24_yuv12_sse2));
    } else if (width % 4 == 0) {
        // Widths divisible by 4 take the _2x members when SSE2 is used: 640 comes here, 642 goes
        // to the last branch.
        fn = flip ? PickSse2<ToPlanarFn>(ColordepthConvert_32_yuv12_flip,
                                         OSTRIVANE_SSE2(ColordepthConvert_32_yuv12_flip_sse2_2x))
                  : PickSse2<ToPlanarFn>(ColordepthConvert_32_yuv12,
                                         OSTRIVANE_SSE2(ColordepthConvert_32_yuv12_sse2_2x));
    } else {
        // The plain candidates are the same as in the branch above, so the width matters to the
        // SSE2 choice alone.
        fn = flip ? PickSse2<ToPlanarFn>(ColordepthConvert_32_yuv12_flip,
                                         OSTRIVANE_SSE2(ColordepthConvert_32_yuv12_flip_sse2))
                  : PickSse2<ToPlanarFn>(ColordepthConvert_32_yuv12,
                                         OSTRIVANE_SSE2(ColordepthConvert_32_yuv12_sse2));
    }
    // Width serves as both the source stride in pixels and the Y stride, which keeps the two equal
    // as the SSE2 members expect.
    fn(src, width, y, width, u, chromaStride, v, chromaStride, width, height);
}
