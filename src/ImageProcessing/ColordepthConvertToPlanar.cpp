// Plain members of RGB to planar 4:2:0, the fast approximation and UYVY to 4:2:0.
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/RgbToYuv.h"

namespace {

// Pointer to the first pixel of source row r, rows stored top-down or (Flip) bottom-up.
template <int PixelBytes, bool Flip>
inline const uint8_t* sourceRow(const uint8_t* src, int srcStridePixels, int height, int r) {
    // With height 4 and Flip, row 0 is stored row 3. With an odd height the unpaired row left out
    // is the first stored row when flipped, the last one otherwise.
    const int stored = Flip ? height - 1 - r : r;
    // The source stride counts pixels, unlike the plane strides, which count bytes; a 24-bit row
    // therefore starts a multiple of 3 bytes after src.
    return src + static_cast<long>(stored) * srcStridePixels * PixelBytes;
}

// Walks the picture in 2 x 2 blocks, writing four luma samples and one U and V per block. An odd
// last column or row is skipped: a 5 x 5 picture fills 4 x 4 luma and 2 x 2 chroma samples, and
// the rest of the planes stays as it was.
template <int PixelBytes, bool Flip>
void rgbToPlanar(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u, int uStride,
                 uint8_t* v, int vStride, int width, int height) {
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* s0 = sourceRow<PixelBytes, Flip>(src, srcStridePixels, height, 2 * pair);
        const uint8_t* s1 = sourceRow<PixelBytes, Flip>(src, srcStridePixels, height, 2 * pair + 1);
        uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        uint8_t* y1 = y0 + yStride;
        uint8_t* us = u + static_cast<long>(pair) * uStride;
        uint8_t* vs = v + static_cast<long>(pair) * vStride;
        for (int k = 0; k < width / 2; ++k) {
            // Order within the block: top left, top right, bottom left, bottom right. Each pixel
            // is stored B, G, R, so index 2 is red in the calls below.
            const uint8_t* p[4] = {s0 + 2 * k * PixelBytes, s0 + (2 * k + 1) * PixelBytes,
                                   s1 + 2 * k * PixelBytes, s1 + (2 * k + 1) * PixelBytes};
            y0[2 * k] = RgbToLumaPlanar(p[0][2], p[0][1], p[0][0]);
            y0[2 * k + 1] = RgbToLumaPlanar(p[1][2], p[1][1], p[1][0]);
            y1[2 * k] = RgbToLumaPlanar(p[2][2], p[2][1], p[2][0]);
            y1[2 * k + 1] = RgbToLumaPlanar(p[3][2], p[3][1], p[3][0]);
            // The colours are averaged before conversion, so U and V are computed once per block.
            // The shift truncates: 10, 11, 11, 11 sum to 43 and give 10.
            const int ra = (p[0][2] + p[1][2] + p[2][2] + p[3][2]) >> 2;
            const int ga = (p[0][1] + p[1][1] + p[2][1] + p[3][1]) >> 2;
            const int ba = (p[0][0] + p[1][0] + p[2][0] + p[3][0]) >> 2;
            us[k] = RgbToU(ra, ga, ba);
            vs[k] = RgbToV(ra, ga, ba);
        }
    }
}

} // namespace

void ColordepthConvert_32_yuv12(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u,
                                int uStride, uint8_t* v, int vStride, int width, int height) {
    rgbToPlanar<4, false>(src, srcStridePixels, y, yStride, u, uStride, v, vStride, width, height);
}

void ColordepthConvert_24_yuv12(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u,
                                int uStride, uint8_t* v, int vStride, int width, int height) {
    rgbToPlanar<3, false>(src, srcStridePixels, y, yStride, u, uStride, v, vStride, width, height);
}

// Flipping affects only which source row is read; the planes are still filled from their first row
// onwards, luma and chroma alike.
void ColordepthConvert_32_yuv12_flip(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                     int height) {
    rgbToPlanar<4, true>(src, srcStridePixels, y, yStride, u, uStride, v, vStride, width, height);
}

void ColordepthConvert_24_yuv12_flip(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                     int height) {
    rgbToPlanar<3, true>(src, srcStridePixels, y, yStride, u, uStride, v, vStride, width, height);
}

// Luma (G/2 + R/4 + B/8 + 16) and a chroma average of halved samples; every stride argument is
// honoured whatever the source stride.
void ColordepthConvert_32_yuv12_fast(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                     int height) {
    // Each term is shifted on its own, so low bits are lost before the sum. White gives 127 + 63 +
    // 31 + 16 = 237, which still fits a byte.
    auto luma = [](const uint8_t* p) {
        return static_cast<uint8_t>((p[1] >> 1) + (p[2] >> 2) + (p[0] >> 3) + 16);
    };
    // Halving before each addition keeps every intermediate value within eight bits, at the price
    // of a low bias: four samples of 255 average to 254, and four of 1 to 0. Chroma can thus
    // differ slightly from rgbToPlanar.
    auto average = [](int c00, int c01, int c10, int c11) {
        return (((c00 >> 1) + (c01 >> 1)) >> 1) + (((c10 >> 1) + (c11 >> 1)) >> 1);
    };
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* s0 = src + static_cast<long>(2 * pair) * srcStridePixels * 4;
        const uint8_t* s1 = s0 + static_cast<long>(srcStridePixels) * 4;
        uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        uint8_t* y1 = y0 + yStride;
        for (int k = 0; k < width / 2; ++k) {
            const uint8_t* a = s0 + 8 * k;
            const uint8_t* b = s1 + 8 * k;
            y0[2 * k] = luma(a);
            y0[2 * k + 1] = luma(a + 4);
            y1[2 * k] = luma(b);
            y1[2 * k + 1] = luma(b + 4);
            const int ba = average(a[0], a[4], b[0], b[4]);
            const int ga = average(a[1], a[5], b[1], b[5]);
            const int ra = average(a[2], a[6], b[2], b[6]);
            u[static_cast<long>(pair) * uStride + k] = RgbToU(ra, ga, ba);
            v[static_cast<long>(pair) * vStride + k] = RgbToV(ra, ga, ba);
        }
    }
}

// The width after src sets both the number of columns converted and the source stride of 2 * width
// bytes, so source rows must be contiguous. The second width-like argument is ignored.
void ColordepthConvert_uyvy_yuv12(const uint8_t* src, int width, uint8_t* y, int yStride, uint8_t* u,
                                  int uStride, uint8_t* v, int vStride, int /*unused*/, int height) {
    const long srcStride = 2L * width;
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* s0 = src + 2 * pair * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* y0 = y + static_cast<long>(2 * pair) * yStride;
        uint8_t* y1 = y0 + yStride;
        for (int k = 0; k < width / 2; ++k) {
            const uint8_t* a = s0 + 4 * k;
            const uint8_t* b = s1 + 4 * k;
            // Each four source bytes are U, Y, V, Y for two pixels, so luma is copied from the odd
            // bytes without any arithmetic.
            y0[2 * k] = a[1];
            y0[2 * k + 1] = a[3];
            y1[2 * k] = b[1];
            y1[2 * k + 1] = b[3];
            // Chroma is already shared by two pixels across, so only the two rows remain to be
            // averaged, truncating: 100 and 103 give 101.
            u[static_cast<long>(pair) * uStride + k] = static_cast<uint8_t>((a[0] + b[0]) >> 1);
            v[static_cast<long>(pair) * vStride + k] = static_cast<uint8_t>((a[2] + b[2]) >> 1);
        }
    }
}
