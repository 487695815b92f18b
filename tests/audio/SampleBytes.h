#pragma once

#include "Control/SampleFormat.h"

#include <cstdint>
#include <cstring>
#include <vector>

// One sample as the bytes of a format and back: integer formats take the signed value
// (unsigned 8-bit: the byte minus 128), float formats the float.
namespace sample_bytes {

inline int widthOf(int format) {
    static const int widths[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
    return widths[format];
}
inline bool bigEndian(int format) {
    return format == 3 || format == 5 || format == 7 || format == 9;
}

inline std::vector<uint8_t> encode(int format, double value) {
    const int w = widthOf(format);
    std::vector<uint8_t> out(static_cast<size_t>(w));
    uint32_t bits;
    if (format >= 8) {
        const float f = float(value);
        std::memcpy(&bits, &f, 4);
    } else {
        bits = uint32_t(int64_t(value) + (format == 0 ? 128 : 0));
    }
    for (int i = 0; i < w; ++i)
        out[size_t(bigEndian(format) ? w - 1 - i : i)] = uint8_t(bits >> (8 * i));
    return out;
}

inline double decode(int format, const uint8_t* p) {
    const int w = widthOf(format);
    uint32_t bits = 0;
    for (int i = 0; i < w; ++i)
        bits |= uint32_t(p[bigEndian(format) ? w - 1 - i : i]) << (8 * i);
    if (format >= 8) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (format == 0)
        return double(int32_t(bits) - 128);
    const int shift = 32 - 8 * w;
    return double(int32_t(bits << shift) >> shift);
}

} // namespace sample_bytes
