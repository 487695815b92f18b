#pragma once

#include <cstdint>

// BT.709 transfer tables, built once on first use and read-only afterwards.
struct GammaTables {
    // Linear light 0 .. 32767 of each 8-bit gamma code.
    uint16_t toLinear[256];
    // Linear to gamma code per block of 16 linear values: code = base + 1 when (q & 15) > threshold.
    uint8_t base[2048];
    uint8_t threshold[2048];

    static const GammaTables& instance();

    // Negative input (outside the coder's range) codes as 0 rather than reading before the table.
    uint8_t code(int linear) const {
        linear = linear < 0 ? 0 : linear;
        const int block = linear >> 4;
        return static_cast<uint8_t>(base[block] + ((linear & 15) > threshold[block] ? 1 : 0));
    }
};
