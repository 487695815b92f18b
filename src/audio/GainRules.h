/*
 * Scales PCM samples by a gain in two ways: floating-point products that are truncated and limited
 * per format, and an integer factor with a shift for 8- and 16-bit samples. applyGain works sample
 * by sample, while applyFixedGain derives its factor once before the loop. Results can differ by
 * one step: -3 at gain 0.5 gives -1 in S8 by the first way and -2 by the second.
 */
#pragma once

#include "audio/SampleCodec.h"

#include <cstdint>

namespace sample_codec {

// One sample times a gain by the floating-point rules of its format (see AudioConvertVolume.h).
template <int F> inline int32_t scaledSample(int32_t v, float gain) {
    if constexpr (F == U8) {
        // The offset is added before truncation, so U8 rounds down: -3 at gain 0.5 makes 126.5,
        // then 126, hence -2. A NaN fails x == x and becomes silence.
        const float x = float(v) * gain + 128.0f;
        return x == x ? clampTruncate(x, 0.0f, 255.0f) - 128 : 0;
    } else if constexpr (F == S8)
        return clampTruncate(float(v) * gain, -128.0f, 127.0f);
    else if constexpr (F == S16Le || F == S16Be)
        return clampTruncate(float(v) * gain, -32768.0f, 32767.0f);
    else if constexpr (F == S24Le || F == S24Be)
        return clampTruncate(double(v) * double(gain), -8388608.0, 8388607.0);
    else if constexpr (F == S32Le) {
        // Up to gain 1 the product is a float with 24 significant bits, so 16777217 at gain 1
        // comes out as 16777216.
        if (gain <= 1.0f)
            return clampTruncate(double(float(v) * gain), -2147483648.0, 2147483647.0);
        return clampTruncate(double(v) * double(gain), -2147483648.0, 2147483647.0);
    } else
        return clampTruncate(double(v) * double(gain), -2147483648.0, 2147483647.0);
}

// Source and destination may be the same buffer (the in-place routines).
template <int F> void applyGain(const void* source, int count, void* destination, float gain) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    constexpr int w = bytesOf(F);
    for (int i = 0; i < count; ++i, s += w, d += w) {
        if constexpr (isFloat(F))
            writeFloat<F>(d, readFloat<F>(s) * gain);
        else
            writeInt<F>(d, scaledSample<F>(readInt<F>(s), gain));
    }
}

inline int32_t limitTo(int64_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : int32_t(v);
}

// The fixed-point factor and shift of a gain for 8-bit (wide = false) or 16-bit samples.
struct FixedGain {
    int64_t factor;
    int shift;
};
inline FixedGain fixedGainFor(float gain, bool wide) {
    if (gain <= 1.0f) // -65536 keeps absurd negative gains inside 64 bits
        return {int64_t(double(gain < -65536.0f ? -65536.0f : gain) * 65536.0), 16};
    // Gain 1.5 gives factor 384 and shift 8. NaN takes the largest factor, like gains above 128.
    if (wide)
        return {gain > 128.0f || !(gain == gain) ? 32768 : int64_t(gain * 256.0f), 8};
    return {gain > 8192.0f || !(gain == gain) ? 8388608 : int64_t(gain * 1024.0f), 10};
}

template <int F> void applyFixedGain(const void* source, int count, void* destination, float gain) {
    static_assert(F <= S16Be, "the fixed-point family covers 8- and 16-bit samples");
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    constexpr int w = bytesOf(F);
    constexpr int32_t lo = w == 1 ? -128 : -32768, hi = w == 1 ? 127 : 32767;
    const FixedGain g = fixedGainFor(gain, w == 2);
    for (int i = 0; i < count; ++i, s += w, d += w)
        writeInt<F>(d, limitTo((int64_t(readInt<F>(s)) * g.factor) >> g.shift, lo, hi));
}

} // namespace sample_codec
