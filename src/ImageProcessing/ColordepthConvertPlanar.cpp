// Plain members of planar 4:2:0 to RGB: one chroma sample per 2 x 2 block, rounding term 128.
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/YuvMatrix.h"

namespace {

constexpr int kPlanarRounding = 128;

// Says whether planarToRgb sets the fourth byte of each pixel to 255 or stores nothing there
// itself.
enum class Alpha { Unwritten, Opaque };

// Walks the image in 2 x 2 blocks, each sharing one U and one V sample. Alpha::Opaque is meant
// only for PixelBytes 4: with three-byte pixels, index 3 would be the first byte of the next
// pixel.
template <int PixelBytes, int BlueIndex, Alpha A>
void planarToRgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uStride, int vStride,
                 uint8_t* dst, int width, int height, int dstStride) {
    // The integer division leaves out an odd last row: a height of 5 gives two pairs, and row 4 is
    // not written. An odd last column is dropped the same way by width / 2 below.
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        const uint8_t* y1 = y0 + yStride;
        // Chroma planes advance one row per pair of luma rows, so they use pair where luma and
        // destination use 2 * pair.
        const uint8_t* us = u + static_cast<long>(pair) * uStride;
        const uint8_t* vs = v + static_cast<long>(pair) * vStride;
        uint8_t* d0 = dst + static_cast<long>(2 * pair) * dstStride;
        uint8_t* d1 = d0 + dstStride;
        for (int k = 0; k < width / 2; ++k) {
            const int cu = us[k], cv = vs[k];
            // Pointers and lumas are listed in the same order, upper left, upper right, lower
            // left, lower right, so that index i means the same pixel in both arrays. For k = 3
            // and four-byte pixels, the upper two lie at offsets 24 and 28.
            uint8_t* p[4] = {d0 + 2 * k * PixelBytes, d0 + (2 * k + 1) * PixelBytes, d1 + 2 * k * PixelBytes,
                             d1 + (2 * k + 1) * PixelBytes};
            const int luma[4] = {y0[2 * k], y0[2 * k + 1], y1[2 * k], y1[2 * k + 1]};
            for (int i = 0; i < 4; ++i) {
                YuvToRgbPlain<BlueIndex>(luma[i], cu, cv, kBt601, kPlanarRounding, p[i]);
                if constexpr (A == Alpha::Opaque) {
                    // Comes after the colour conversion, so 255 is the final value of the fourth
                    // byte.
                    p[i][3] = 255;
                }
            }
        }
    }
}

} // namespace

void ColordepthConvert_yuv12_rgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride) {
    planarToRgb<4, 0, Alpha::Unwritten>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_rgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride) {
    planarToRgb<3, 0, Alpha::Unwritten>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_rgb32_alpha255(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                            int uStride, int vStride, uint8_t* dst, int width, int height,
                                            int dstStride) {
    planarToRgb<4, 0, Alpha::Opaque>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_BGR32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride) {
    // BlueIndex 2 in place of 0 is the only difference from ColordepthConvert_yuv12_rgb32.
    planarToRgb<4, 2, Alpha::Unwritten>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_BGR24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride) {
    planarToRgb<3, 2, Alpha::Unwritten>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ColordepthConvert_yuv12_BGR32_alpha255(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                            int uStride, int vStride, uint8_t* dst, int width, int height,
                                            int dstStride) {
    // Combines BlueIndex 2 with the opaque fourth byte.
    planarToRgb<4, 2, Alpha::Opaque>(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}
