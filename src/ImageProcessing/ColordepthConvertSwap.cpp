/*
 * Exchanges the first and third byte of each pixel, in place or while copying.
 * ColordepthConvert_swap and ColordepthConvert_swap_to check the bit depth, then let PickSse2
 * choose between a plain and an SSE2 routine, passing along whether the width is a multiple of 4.
 * The plain routines instantiate shared templates for three- or four-byte pixels, and no state is
 * kept between calls.
 */
#include "ImageProcessing/ColordepthConvertSwap.h"

#include "ImageProcessing/SimdChoice.h"

namespace {

template <int PixelBytes> inline void swapRun(uint8_t* p, long count) {
    for (long i = 0; i < count; ++i, p += PixelBytes) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

template <int PixelBytes> void swapRows(uint8_t* buffer, int width, int height, int stride) {
    for (int row = 0; row < height; ++row) {
        swapRun<PixelBytes>(buffer + static_cast<long>(row) * stride, width);
    }
}

// Source and destination must not be the same buffer: d[0] would have replaced s[0] before d[2]
// reads it.
template <int PixelBytes>
void swapCopyRows(const uint8_t* src, uint8_t* dst, int width, int height, int stride) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * stride;
        uint8_t* d = dst + static_cast<long>(row) * stride;
        for (int x = 0; x < width; ++x, s += PixelBytes, d += PixelBytes) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

} // namespace

void ColordepthConvert_swap_24(uint8_t* buffer, int width, int height, int stride) {
    swapRows<3>(buffer, width, height, stride);
}

void ColordepthConvert_swap_32(uint8_t* buffer, int width, int height, int stride) {
    swapRows<4>(buffer, width, height, stride);
}

void ColordepthConvert_swap_24_short(uint8_t* buffer, int width, int height) {
    // Treats the image as one run of width * height pixels, which is right only for rows without
    // padding.
    swapRun<3>(buffer, static_cast<long>(width) * height);
}

void ColordepthConvert_swap_32_short(uint8_t* buffer, int width, int height) {
    swapRun<4>(buffer, static_cast<long>(width) * height);
}

void ColordepthConvert_swap_24_copy(const uint8_t* src, uint8_t* dst, int width, int height, int stride) {
    swapCopyRows<3>(src, dst, width, height, stride);
}

void ColordepthConvert_swap_32_copy(const uint8_t* src, uint8_t* dst, int width, int height, int stride) {
    swapCopyRows<4>(src, dst, width, height, stride);
}

void ColordepthConvert_swap(uint8_t* buffer, int width, int height, int stride, int bits) {
    if (bits != 24 && bits != 32) {
        return;
    }
    const int pixelBytes = bits / 8;
    // A padded stride takes the plain row-by-row path, so padding bytes stay as they are. For
    // width 5 at 24 bits the row length is 15; a stride of 16 goes this way, while 15 or 0
    // continues below.
    if (stride != 0 && stride != pixelBytes * width) {
        (bits == 24 ? ColordepthConvert_swap_24 : ColordepthConvert_swap_32)(buffer, width, height, stride);
        return;
    }
    // The SSE2 routines work on four pixels a step. A width divisible by 4 makes width * height
    // divisible by 4 too.
    const bool quads = width % 4 == 0;
    if (bits == 24) {
        PickSse2(ColordepthConvert_swap_24_short, OSTRIVANE_SSE2(ColordepthConvert_swap_24_sse2),
                 quads)(buffer, width, height);
    } else {
        PickSse2(ColordepthConvert_swap_32_short, OSTRIVANE_SSE2(ColordepthConvert_swap_32_sse2),
                 quads)(buffer, width, height);
    }
}

void ColordepthConvert_swap_to(const uint8_t* src, uint8_t* dst, int width, int height, int stride,
                               int bits) {
    if (bits != 24 && bits != 32) {
        return;
    }
    // The stride is passed on to either routine unchanged. Unlike in ColordepthConvert_swap, 0
    // does not stand for contiguous rows here.
    const bool quads = width % 4 == 0;
    if (bits == 24) {
        PickSse2(ColordepthConvert_swap_24_copy, OSTRIVANE_SSE2(ColordepthConvert_swap_24_copy_sse2),
                 quads)(src, dst, width, height, stride);
    } else {
        PickSse2(ColordepthConvert_swap_32_copy, OSTRIVANE_SSE2(ColordepthConvert_swap_32_copy_sse2),
                 quads)(src, dst, width, height, stride);
    }
}
