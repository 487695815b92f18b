#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Reading and writing single samples of every format, and the float-to-integer limits, shared by
// the plain converters, the gain routines and the remainders of the SSE2 loops. Internal to the
// audio library.
namespace sample_codec {

enum Format : int { U8 = 0, S8, S16Le, S16Be, S24Le, S24Be, S32Le, S32Be, F32Le, F32Be };

constexpr int bytesOf(int f) {
    return f <= S8 ? 1 : f <= S16Be ? 2 : f <= S24Be ? 3 : 4;
}
constexpr bool isFloat(int f) {
    return f == F32Le || f == F32Be;
}
constexpr bool isBigEndian(int f) {
    return f == S16Be || f == S24Be || f == S32Be || f == F32Be;
}

// The signed value of an integer sample (unsigned 8-bit: the byte minus 128).
template <int F> inline int32_t readInt(const uint8_t* p) {
    if constexpr (F == U8)
        return int32_t(p[0]) - 128;
    else if constexpr (F == S8)
        return int8_t(p[0]);
    else if constexpr (F == S16Le)
        return int16_t(uint16_t(p[0] | p[1] << 8));
    else if constexpr (F == S16Be)
        return int16_t(uint16_t(p[1] | p[0] << 8));
    else if constexpr (F == S24Le)
        return int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8;
    else if constexpr (F == S24Be)
        return int32_t(uint32_t(p[2] << 8 | p[1] << 16 | uint32_t(p[0]) << 24)) >> 8;
    else if constexpr (F == S32Le)
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    else
        return int32_t(uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
}

template <int F> inline void writeInt(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    if constexpr (F == U8)
        p[0] = uint8_t(u + 128);
    else if constexpr (F == S8)
        p[0] = uint8_t(u);
    else if constexpr (F == S16Le) {
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
    } else if constexpr (F == S16Be) {
        p[1] = uint8_t(u);
        p[0] = uint8_t(u >> 8);
    } else if constexpr (F == S24Le) {
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
    } else if constexpr (F == S24Be) {
        p[2] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[0] = uint8_t(u >> 16);
    } else if constexpr (F == S32Le) {
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
        p[3] = uint8_t(u >> 24);
    } else {
        p[3] = uint8_t(u);
        p[2] = uint8_t(u >> 8);
        p[1] = uint8_t(u >> 16);
        p[0] = uint8_t(u >> 24);
    }
}

template <int F> inline float readFloat(const uint8_t* p) {
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    if constexpr (F == F32Be)
        bits = __builtin_bswap32(bits);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

template <int F> inline void writeFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    if constexpr (F == F32Be)
        bits = __builtin_bswap32(bits);
    std::memcpy(p, &bits, 4);
}

// Limits a product (float or double) and truncates it toward zero; NaN gives 0.
template <class Real> inline int32_t clampTruncate(Real x, Real lo, Real hi) {
    if (!(x == x))
        return 0;
    if (x < lo)
        return int32_t(lo);
    if (x > hi)
        return int32_t(hi);
    return int32_t(x);
}

// Float to the integer destination D by the scale and limits of that destination. The result is
// the signed value, except for unsigned 8-bit, where it is the raw byte. NaN reads as 0.0.
template <int D> inline int32_t floatToInt(float f) {
    if (!(f == f))
        f = 0.0f;
    if constexpr (D == U8)
        return clampTruncate(f * 128.0f + 128.0f, 0.0f, 255.0f);
    else if constexpr (D == S8)
        return clampTruncate(f * 128.0f, -128.0f, 127.0f);
    else if constexpr (D == S16Le || D == S16Be)
        return clampTruncate(f * 32768.0f, -32768.0f, 32767.0f);
    else if constexpr (D == S24Le || D == S24Be)
        return clampTruncate(f * 8388608.0f, -8388608.0f, 8388607.0f);
    else if constexpr (D == S32Le)
        return clampTruncate(double(f) * 2147483647.0, -2147483648.0, 2147483647.0);
    else {
        const float x = f * 2147483648.0f;
        if (x < -2147483648.0f)
            return INT32_MIN;
        if (x >= 2147483648.0f)
            return INT32_MAX;
        return int32_t(x);
    }
}

template <int D> inline void writeFromFloat(uint8_t* p, float f) {
    const int32_t v = floatToInt<D>(f);
    if constexpr (D == U8)
        p[0] = uint8_t(v);
    else
        writeInt<D>(p, v);
}

} // namespace sample_codec
