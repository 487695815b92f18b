#pragma once

#include "TestPictures.h"

#include <array>
#include <cstdint>

// Straightforward per-pixel statements of the two YUV to RGB rules, for checking the
// conversion members: the plain rule (8-bit coefficients, luma 298) and the SSE2 rule
// (6-bit coefficients, luma 74, no rounding term).
struct Coefficients {
    int bu, gu, gv, rv;
};

inline constexpr Coefficients kPlain601{516, -100, -208, 409};
inline constexpr Coefficients kPlain709{539, -54, -136, 457};
inline constexpr Coefficients kSse601{130, -25, -52, 102};
inline constexpr Coefficients kSse709{135, -14, -34, 114};

// B, G, R and the SSE2 fourth byte.
using Bgra = std::array<uint8_t, 4>;

inline Bgra PlainRule(int y, int u, int v, const Coefficients& k, int rounding) {
    const int ly = 298 * (y - 16), cu = u - 128, cv = v - 128;
    return {Saturate8((ly + k.bu * cu + rounding) >> 8),
            Saturate8((ly + k.gu * cu + k.gv * cv + rounding) >> 8),
            Saturate8((ly + k.rv * cv + rounding) >> 8), 0};
}

inline Bgra Sse2Rule(int y, int u, int v, const Coefficients& k) {
    const int ly = 74 * (y - 16), cu = u - 128, cv = v - 128;
    return {Saturate8((ly + k.bu * cu) >> 6), Saturate8((ly + k.gu * cu + k.gv * cv) >> 6),
            Saturate8((ly + k.rv * cv) >> 6), Saturate8(ly >> 6)};
}
