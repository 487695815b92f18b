#pragma once

#include "ImageProcessing/ColorDepthByteClamp.h"

#include <cstdint>

// Fixed-point YUV to RGB coefficients. The plain members use 8-bit fractions with the luma
// factor 298; the SSE2 members 6-bit fractions with the luma factor 74 and no rounding term.
struct YuvMatrix {
    int kBu, kGu, kGv, kRv; // plain, x256
    int sBu, sGu, sGv, sRv; // SSE2, x64
};

inline constexpr YuvMatrix kBt601{516, -100, -208, 409, 130, -25, -52, 102};
inline constexpr YuvMatrix kBt709{539, -54, -136, 457, 135, -14, -34, 114};

// Plain arithmetic for one pixel with the rounding term (256 packed, 128 planar). BlueIndex 0
// stores B, G, R; BlueIndex 2 stores R, G, B.
template <int BlueIndex>
inline void YuvToRgbPlain(int y, int u, int v, const YuvMatrix& m, int rounding, uint8_t* dst) {
    const uint8_t* clamp = ColorDepthByteClampPtr;
    const int ly = 298 * (y - 16);
    const int cu = u - 128;
    const int cv = v - 128;
    dst[BlueIndex] = clamp[(ly + m.kBu * cu + rounding) >> 8];
    dst[1] = clamp[(ly + m.kGu * cu + m.kGv * cv + rounding) >> 8];
    dst[2 - BlueIndex] = clamp[(ly + m.kRv * cv + rounding) >> 8];
}
