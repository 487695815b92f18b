#pragma once

#include <cstdint>

// One pixel through Q12 coefficients q[i][j] (input i, output j): the sum in 32 bits divided by
// 4096 with the remainder dropped toward zero, clamped to 0..255. The pixel's other bytes stay.
inline void TransformPixelQ12(const int16_t (&q)[3][3], uint8_t* p) {
    const int c0 = p[0], c1 = p[1], c2 = p[2];
    for (int j = 0; j < 3; ++j) {
        const int v = (c0 * q[0][j] + c1 * q[1][j] + c2 * q[2][j]) / 4096;
        p[j] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}
