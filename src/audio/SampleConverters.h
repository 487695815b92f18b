#pragma once

#include "audio/SampleCodec.h"

#include <algorithm>
#include <cstring>

namespace sample_codec {

// Reverses the bytes of every sample of `width` bytes.
inline void reverseSampleBytes(const uint8_t* s, uint8_t* d, int count, int width) {
    for (int i = 0; i < count; ++i, s += width, d += width)
        std::reverse_copy(s, s + width, d);
}

// One conversion between two formats: a copy, a byte reversal, a change of integer width (the
// source value moved up or arithmetically down to the destination width), integer to float
// (scaled by 2^-(w-1)) or float to integer (scaled, limited, truncated).
template <int S, int D> void convertSamples(const void* source, void* destination, int count) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    constexpr int sw = bytesOf(S), dw = bytesOf(D);
    if (count <= 0)
        return;
    if constexpr (S == D) {
        std::memcpy(d, s, size_t(count) * sw);
    } else if constexpr (sw == dw && sw > 1 && isFloat(S) == isFloat(D)) {
        reverseSampleBytes(s, d, count, sw);
    } else if constexpr (!isFloat(S) && !isFloat(D)) {
        for (int i = 0; i < count; ++i, s += sw, d += dw) {
            const int32_t v = readInt<S>(s);
            int32_t out;
            if constexpr (dw > sw)
                out = int32_t(uint32_t(v) << (8 * (dw - sw)));
            else
                out = v >> (8 * (sw - dw));
            writeInt<D>(d, out);
        }
    } else if constexpr (!isFloat(S)) {
        constexpr float scale = 1.0f / float(1u << (8 * sw - 1));
        for (int i = 0; i < count; ++i, s += sw, d += dw)
            writeFloat<D>(d, float(readInt<S>(s)) * scale);
    } else if constexpr (isFloat(D)) {
        for (int i = 0; i < count; ++i, s += sw, d += dw)
            writeFloat<D>(d, readFloat<S>(s));
    } else {
        for (int i = 0; i < count; ++i, s += sw, d += dw)
            writeFromFloat<D>(d, readFloat<S>(s));
    }
}

} // namespace sample_codec
