/*
 * Builds at compile time a saturation table whose public pointer starts 320 elements in, so signed
 * sums index it directly.
 */
#include "ImageProcessing/ColorDepthByteClamp.h"

#include <array>

namespace {

constexpr int kBelow = 320;
constexpr int kSize = kBelow + 640;

constexpr std::array<uint8_t, kSize> makeClampTable() {
    std::array<uint8_t, kSize> table{};
    for (int i = 0; i < kSize; ++i) {
        const int v = i - kBelow;
        table[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return table;
}

constexpr std::array<uint8_t, kSize> kClampTable = makeClampTable();

} // namespace

// Index -1 reads element 319, which holds 0.
const uint8_t* const ColorDepthByteClampPtr = kClampTable.data() + kBelow;
