#pragma once

#include <cstdint>

// BT.601 studio-range RGB to YUV in fixed point, as the conversions to 4:2:0 and 4:2:2 use it.

// Plain 4:2:0 luma: the truncated weighted sum plus 16.
inline uint8_t RgbToLumaPlanar(int r, int g, int b) {
    return static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 4096) >> 8);
}

// SSE2 4:2:0 luma with 7-bit coefficients.
inline uint8_t RgbToLumaSse2(int r, int g, int b) {
    return static_cast<uint8_t>(((33 * r + 64 * g + 13 * b) >> 7) + 16);
}

// Chroma of averaged R, G, B (the constant 32768 carries the offset 128 and no rounding).
inline uint8_t RgbToU(int r, int g, int b) {
    return static_cast<uint8_t>((112 * b - 74 * g - 38 * r + 32768) >> 8);
}
inline uint8_t RgbToV(int r, int g, int b) {
    return static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 32768) >> 8);
}
