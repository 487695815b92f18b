// Plain members of packed 4:2:2 and V210 to RGB, full and half size.
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/PackedLayout.h"
#include "ImageProcessing/YuvMatrix.h"

namespace {

// Shared by the full-size, half-size and V210 loops, so their results round alike.
constexpr int kPackedRounding = 256;

// Walks each row in four-byte groups of two pixels. The layout says where Y, U and V sit in a
// group and the matrix sets the colour rule, so one loop serves UYVY, HDYC and YUY2 sources.
template <int PixelBytes>
void packedToRgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride,
                 const PackedLayout& l, const YuvMatrix& m) {
    const int groups = width / 2;
    for (int row = 0; row < height; ++row) {
        // Each row is located from the start of the buffer, so padding within the stride is
        // skipped on both sides.
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int k = 0; k < groups; ++k, s += 4, d += 2 * PixelBytes) {
            // Both pixels of a group use the same U and V and differ in luma alone.
            YuvToRgbPlain<0>(s[l.y0], s[l.u], s[l.v], m, kPackedRounding, d);
            YuvToRgbPlain<0>(s[l.y1], s[l.u], s[l.v], m, kPackedRounding, d + PixelBytes);
        }
    }
}

// Makes one pixel from each four-byte group of two adjacent rows, so the output is width / 2 by
// height / 2.
template <int PixelBytes>
void packedToRgbReduce2x(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                         int dstStride, const PackedLayout& l, const YuvMatrix& m) {
    const int groups = width / 2;
    // Halving the row count drops an odd last row, which keeps s1 inside the picture: a height of
    // 5 reads rows 0 to 3.
    for (int row = 0; row < height / 2; ++row) {
        const uint8_t* s0 = src + static_cast<long>(2 * row) * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int k = 0; k < groups; ++k, s0 += 4, s1 += 4, d += PixelBytes) {
            // The shifts truncate: lumas 16, 17, 18 and 20 sum to 71 and give 17, and chromas 100
            // and 101 give 100.
            const int y = (s0[l.y0] + s0[l.y1] + s1[l.y0] + s1[l.y1]) >> 2;
            const int u = (s0[l.u] + s1[l.u]) >> 1;
            const int v = (s0[l.v] + s1[l.v]) >> 1;
            YuvToRgbPlain<0>(y, u, v, m, kPackedRounding, d);
        }
    }
}

// A 10-bit V210 field reduced to 8 bits.
inline int v210Sample(uint32_t word, int field) {
    // Fields are ten bits wide, starting at bits 0, 10 and 20; the extra 2 drops the two lowest
    // bits. Field 1 is shifted by 12, and a sample of 940 becomes 235.
    return static_cast<int>((word >> (10 * field + 2)) & 0xff);
}

// Assembling the word from bytes works at any alignment and on either byte order. The casts keep
// the shift by 24 out of the sign bit of an int.
inline uint32_t loadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Converts groups of four words holding six pixels; the matrix is fixed to BT.709 here rather than
// passed in.
template <int PixelBytes>
void v210ToRgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    // Pixels beyond the last whole group are not written: 1280 / 6 gives 213 groups, leaving 2
    // pixels of the row.
    const int groups = width / 6;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int k = 0; k < groups; ++k, s += 16, d += 6 * PixelBytes) {
            const uint32_t w0 = loadLe32(s), w1 = loadLe32(s + 4), w2 = loadLe32(s + 8),
                           w3 = loadLe32(s + 12);
            // From the lowest field up, the words hold U0 Y0 V0, Y1 U1 Y2, V1 Y3 U2 and Y4 V2 Y5.
            // The three arrays undo that interleaving.
            const int u[3] = {v210Sample(w0, 0), v210Sample(w1, 1), v210Sample(w2, 2)};
            const int v[3] = {v210Sample(w0, 2), v210Sample(w2, 0), v210Sample(w3, 1)};
            const int y[6] = {v210Sample(w0, 1), v210Sample(w1, 0), v210Sample(w1, 2),
                              v210Sample(w2, 1), v210Sample(w3, 0), v210Sample(w3, 2)};
            for (int i = 0; i < 6; ++i) {
                // Dividing i by 2 gives each chroma pair to two neighbours: pixels 2 and 3 both
                // use u[1] and v[1].
                YuvToRgbPlain<0>(y[i], u[i / 2], v[i / 2], kBt709, kPackedRounding, d + i * PixelBytes);
            }
        }
    }
}

} // namespace

void ColordepthConvert_uyvy_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    // The template argument is the destination pixel size in bytes and must match the depth in the
    // function's name, since it sets the step between pixels.
    packedToRgb<4>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt601);
}

void ColordepthConvert_uyvy_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    packedToRgb<3>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt601);
}

void ColordepthConvert_hdyc_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    // HDYC reuses the UYVY layout; the matrix is the one difference from the uyvy member.
    packedToRgb<4>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt709);
}

void ColordepthConvert_hdyc_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    packedToRgb<3>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt709);
}

void ColordepthConvert_yuvs_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    // Here the matrix matches uyvy and the layout differs.
    packedToRgb<4>(src, width, height, srcStride, dst, dstStride, kYuy2Layout, kBt601);
}

void ColordepthConvert_yuvs_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    packedToRgb<3>(src, width, height, srcStride, dst, dstStride, kYuy2Layout, kBt601);
}

void ColordepthConvert_uyvy_32_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride) {
    packedToRgbReduce2x<4>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt601);
}

void ColordepthConvert_uyvy_24_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride) {
    packedToRgbReduce2x<3>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt601);
}

void ColordepthConvert_hdyc_32_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride) {
    // Same pairing of layout and matrix as the full-size hdyc member, so both sizes show the same
    // colours.
    packedToRgbReduce2x<4>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt709);
}

void ColordepthConvert_hdyc_24_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride) {
    packedToRgbReduce2x<3>(src, width, height, srcStride, dst, dstStride, kUyvyLayout, kBt709);
}

void ColordepthConvert_v210_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    v210ToRgb<4>(src, width, height, srcStride, dst, dstStride);
}

void ColordepthConvert_v210_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride) {
    v210ToRgb<3>(src, width, height, srcStride, dst, dstStride);
}
