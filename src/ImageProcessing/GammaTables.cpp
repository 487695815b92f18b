/*
 * Computes in floating point the tables that turn 8-bit BT.709 codes into linear light and back,
 * once, when instance() is first called; the function-local static makes that first call
 * thread-safe.
 */
#include "ImageProcessing/GammaTables.h"

#include <algorithm>
#include <cmath>

namespace {

double encodeBt709(double x) {
    return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
}

double decodeBt709(double v) {
    return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

int codeOf(int q) {
    const double c = std::floor(255.0 * encodeBt709((q + 0.5) / 32767.0) + 0.5);
    return std::min(255, static_cast<int>(c));
}

GammaTables build() {
    GammaTables t{};
    for (int v = 0; v < 256; ++v) {
        t.toLinear[v] = static_cast<uint16_t>(std::lround(32767.0 * decodeBt709(v / 255.0)));
    }
    for (int block = 0; block < 2048; ++block) {
        const int first = codeOf(16 * block);
        t.base[block] = static_cast<uint8_t>(first);
        // 15 means no step in this block, as q & 15 cannot exceed it. One threshold suffices
        // because 16 linear values span at most about 0.56 of a code.
        t.threshold[block] = 15;
        for (int i = 1; i < 16; ++i) {
            if (codeOf(16 * block + i) > first) {
                t.threshold[block] = static_cast<uint8_t>(i - 1);
                break;
            }
        }
    }
    return t;
}

} // namespace

const GammaTables& GammaTables::instance() {
    static const GammaTables tables = build();
    return tables;
}
