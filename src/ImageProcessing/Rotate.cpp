/*
 * Turns pictures clockwise by walking the source in row order and computing where each pixel lands
 * in the destination. One block routine holds the coordinate rule for pixels of one, three and
 * four bytes, and runs either over the whole picture or tile by tile. Packed 4:2:2 has a routine
 * of its own, because two neighbouring pixels share one chroma pair and a quarter turn has to
 * regroup them. Planar pictures are handled as separate byte rotations of their planes. No state
 * is kept between calls.
 */
#include "ImageProcessing/Rotate.h"

#include "ImageProcessing/PackedLayout.h"

#include <algorithm>
#include <cstring>

namespace {

enum class Turn { Cw90, Cw180, Cw270 };

// Tile edge in pixels. In a quarter turn neighbouring source pixels land in different destination
// rows, so a tile limits how many destination rows are touched before the walk returns to the
// first of them.
constexpr int kTile = 128;

// A memcpy of constant size puts no alignment demand on either pointer, which three-byte pixels
// could not meet.
template <int PixelBytes> inline void movePixel(const uint8_t* src, uint8_t* dst) {
    std::memcpy(dst, src, PixelBytes);
}

// Rotates the source block [x0, x1) x [y0, y1).
template <int PixelBytes, Turn T>
void rotateBlock(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride,
                 int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = src + static_cast<long>(y) * srcStride + static_cast<long>(x0) * PixelBytes;
        for (int x = x0; x < x1; ++x, s += PixelBytes) {
            long dx, dy;
            // The top source row becomes the rightmost destination column. In a 3 x 2 source,
            // pixel (0, 0) goes to column 1 of row 0, and pixel (2, 1) to column 0 of row 2.
            if constexpr (T == Turn::Cw90) {
                dx = height - 1 - y;
                dy = x;
            } else if constexpr (T == Turn::Cw180) {
                dx = width - 1 - x;
                dy = height - 1 - y;
            } else {
                // The left source column becomes the bottom destination row: in a 3 x 2 source,
                // pixel (0, 0) goes to column 0 of row 2.
                dx = y;
                dy = width - 1 - x;
            }
            movePixel<PixelBytes>(s, dst + dy * dstStride + dx * PixelBytes);
        }
    }
}

template <int PixelBytes, Turn T>
void rotate(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotateBlock<PixelBytes, T>(src, width, height, srcStride, dst, dstStride, 0, width, 0, height);
}

template <int PixelBytes, Turn T>
void rotateTiled(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    for (int ty = 0; ty < height; ty += kTile) {
        for (int tx = 0; tx < width; tx += kTile) {
            // The minimum cuts the last tile to the picture: a width of 300 gives the ranges
            // 0..128, 128..256 and 256..300. The full width and height are still passed, since the
            // destination position is counted from the picture's edges and not the tile's.
            rotateBlock<PixelBytes, T>(src, width, height, srcStride, dst, dstStride, tx,
                                       std::min(width, tx + kTile), ty, std::min(height, ty + kTile));
        }
    }
}

template <Turn T>
void rotatePacked(const PackedLayout& l, const uint8_t* src, int width, int height, int srcStride,
                  uint8_t* dst, int dstStride) {
    const int groups = width / 2;
    // An odd last row or column is left out, and the matching part of the destination is not
    // written.
    const int evenHeight = height & ~1;
    if constexpr (T == Turn::Cw180) {
        for (int y = 0; y < evenHeight; ++y) {
            const uint8_t* s = src + static_cast<long>(y) * srcStride;
            uint8_t* d = dst + static_cast<long>(evenHeight - 1 - y) * dstStride;
            // A half turn reverses the order of the groups and swaps the two lumas inside each.
            // The chroma is copied unchanged, because both pixels that share it stay together in
            // one group.
            for (int k = 0; k < groups; ++k) {
                const uint8_t* g = s + 4 * k;
                uint8_t* o = d + 4 * (groups - 1 - k);
                o[l.u] = g[l.u];
                o[l.v] = g[l.v];
                o[l.y0] = g[l.y1];
                o[l.y1] = g[l.y0];
            }
        }
        return;
    }
    // After a quarter turn a destination group holds pixels from two source rows, so the
    // destination has evenHeight / 2 groups in each of its evenWidth rows.
    const int dstGroups = evenHeight / 2;
    const int evenWidth = 2 * groups;
    for (int j = 0; j < evenHeight / 2; ++j) {
        const uint8_t* upper = src + static_cast<long>(2 * j) * srcStride;
        const uint8_t* lower = upper + srcStride;
        for (int k = 0; k < groups; ++k) {
            const uint8_t* a = upper + 4 * k;
            const uint8_t* b = lower + 4 * k;
            // The two luma samples that will share a group come from different source rows, so
            // their chroma is averaged, rounding down: 100 and 103 give 101.
            const uint8_t u = static_cast<uint8_t>((a[l.u] + b[l.u]) >> 1);
            const uint8_t v = static_cast<uint8_t>((a[l.v] + b[l.v]) >> 1);
            // Source columns 2k and 2k + 1 become two destination rows of one group each.
            for (int c = 0; c < 2; ++c) {
                const int lumaIndex = c == 0 ? l.y0 : l.y1;
                long row;
                int group;
                uint8_t first, second;
                if constexpr (T == Turn::Cw90) {
                    // The lower source row ends up on the left, so b supplies the first luma, and
                    // the groups fill from the right. With four source rows, the pair j = 0 goes
                    // to group 1 and the pair j = 1 to group 0.
                    row = 2 * k + c;
                    group = dstGroups - 1 - j;
                    first = b[lumaIndex];
                    second = a[lumaIndex];
                } else {
                    // Here the upper source row ends up on the left, so a comes first, and columns
                    // fill the destination from the bottom: with evenWidth 4, column 0 goes to row
                    // 3.
                    row = evenWidth - 1 - (2 * k + c);
                    group = j;
                    first = a[lumaIndex];
                    second = b[lumaIndex];
                }
                uint8_t* o = dst + row * dstStride + 4 * group;
                // Both destination rows receive the same chroma, since source columns 2k and 2k +
                // 1 shared it before the turn.
                o[l.u] = u;
                o[l.v] = v;
                o[l.y0] = first;
                o[l.y1] = second;
            }
        }
    }
}

using PlaneRotation = void (*)(const uint8_t*, int, int, int, uint8_t*, int);

// Rotates each plane with the same function, so luma and chroma always turn the same way. The
// chroma size is rounded down: 5 x 5 luma goes with 2 x 2 chroma, and a height of 1 leaves the
// chroma planes untouched.
void rotateYuv12(PlaneRotation planeRotation, const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                 const uint8_t* v, int vStride, int width, int height, uint8_t* dstY, int dstYStride,
                 uint8_t* dstU, int dstUStride, uint8_t* dstV, int dstVStride) {
    planeRotation(y, width, height, yStride, dstY, dstYStride);
    if (height / 2 > 0) {
        planeRotation(u, width / 2, height / 2, uStride, dstU, dstUStride);
        planeRotation(v, width / 2, height / 2, vStride, dstV, dstVStride);
    }
}

} // namespace

// The body argument is given in parentheses where the macro is used, because the comma between the
// template arguments would otherwise split it into two macro arguments.
#define OSTRIVANE_ROTATE_DEFINE(name, body)                                                                  \
    void name(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {       \
        body(src, width, height, srcStride, dst, dstStride);                                                 \
    }
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB32_90, (rotate<4, Turn::Cw90>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB32_180, (rotate<4, Turn::Cw180>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB32_270, (rotate<4, Turn::Cw270>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB32_90_opt, (rotateTiled<4, Turn::Cw90>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB32_270_opt, (rotateTiled<4, Turn::Cw270>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB24_90, (rotate<3, Turn::Cw90>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB24_180, (rotate<3, Turn::Cw180>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB24_270, (rotate<3, Turn::Cw270>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB24_90_opt, (rotateTiled<3, Turn::Cw90>))
OSTRIVANE_ROTATE_DEFINE(Rotate_RGB24_270_opt, (rotateTiled<3, Turn::Cw270>))
OSTRIVANE_ROTATE_DEFINE(Rotate_byte_90, (rotate<1, Turn::Cw90>))
OSTRIVANE_ROTATE_DEFINE(Rotate_byte_180, (rotate<1, Turn::Cw180>))
OSTRIVANE_ROTATE_DEFINE(Rotate_byte_270, (rotate<1, Turn::Cw270>))
#undef OSTRIVANE_ROTATE_DEFINE

void Rotate_yuyv_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw90>(kYuy2Layout, src, width, height, srcStride, dst, dstStride);
}
void Rotate_yuyv_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw180>(kYuy2Layout, src, width, height, srcStride, dst, dstStride);
}
void Rotate_yuyv_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw270>(kYuy2Layout, src, width, height, srcStride, dst, dstStride);
}
void Rotate_uyvy_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw90>(kUyvyLayout, src, width, height, srcStride, dst, dstStride);
}
void Rotate_uyvy_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw180>(kUyvyLayout, src, width, height, srcStride, dst, dstStride);
}
void Rotate_uyvy_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    rotatePacked<Turn::Cw270>(kUyvyLayout, src, width, height, srcStride, dst, dstStride);
}

void Rotate_YUV12_90(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                     int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                     int dstUStride, uint8_t* dstV, int dstVStride) {
    // The byte rotation has the signature of PlaneRotation, so it serves the full-size and the
    // half-size planes alike.
    rotateYuv12(Rotate_byte_90, y, yStride, u, uStride, v, vStride, width, height, dstY, dstYStride, dstU,
                dstUStride, dstV, dstVStride);
}
void Rotate_YUV12_180(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                      int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                      int dstUStride, uint8_t* dstV, int dstVStride) {
    rotateYuv12(Rotate_byte_180, y, yStride, u, uStride, v, vStride, width, height, dstY, dstYStride, dstU,
                dstUStride, dstV, dstVStride);
}
void Rotate_YUV12_270(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                      int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                      int dstUStride, uint8_t* dstV, int dstVStride) {
    rotateYuv12(Rotate_byte_270, y, yStride, u, uStride, v, vStride, width, height, dstY, dstYStride, dstU,
                dstUStride, dstV, dstVStride);
}
