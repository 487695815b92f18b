/*
 * Applies gain to 16-bit little-endian and float samples several at a time, finishing with scalar
 * code for the samples that do not fill a vector. Three internal loops do the work: volume16,
 * volumeFloat and volumeDec. They are defined twice, with SSE2 intrinsics or as plain loops, so
 * the public functions at the end link on either kind of build. The in-place functions call the
 * same loops with one pointer for both ends.
 */
#include "audio/AudioConvertVolume.h"

#include "audio/GainRules.h"
#include "audio/Sse2Lanes.h"

#include <cstdint>

using namespace sample_codec;

namespace {

// The 14-bit fixed-point rule of the _dec_ loops, for their remainders.
inline int16_t decSample(int16_t v, int16_t k) {
    // With k at most 16384 the result never exceeds v in magnitude, so no limiting is needed. The
    // shift rounds down: v = -3, k = 8192 gives -24576 >> 14 = -2.
    return int16_t((int32_t(v) * k) >> 14);
}
inline int16_t decFactor(float gain) {
    // Gain 1.0 gives 16384 and 0.5 gives 8192. The gain must stay below 2.0, which would need
    // 32768 and no longer fit int16_t.
    return int16_t(gain * 16384.0f);
}
inline bool decApplies(float gain) {
    // NaN fails both comparisons and so takes the floating-point route.
    return gain >= 0.0f && gain <= 1.0f;
}

} // namespace

#if defined(__SSE2__)
using namespace sse2_lanes;

namespace {

// Eight 16-bit samples: widened to 32 bits, converted, multiplied, limited (NaN to 0), truncated
// and packed with saturation.
inline __m128i gain16(__m128i v, __m128 g) {
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    // Pairing each sample with itself puts it in the upper half of a 32-bit lane; the arithmetic
    // shift then brings it down with its sign, so 0xFFFE becomes -2.
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    const __m128i a = clampTruncate(_mm_mul_ps(_mm_cvtepi32_ps(low), g), lo, hi);
    const __m128i b = clampTruncate(_mm_mul_ps(_mm_cvtepi32_ps(high), g), lo, hi);
    return _mm_packs_epi32(a, b);
}

void volume16(const void* source, int count, void* destination, float gain) {
    const auto* s = static_cast<const int16_t*>(source);
    auto* d = static_cast<int16_t*>(destination);
    const __m128 g = _mm_set1_ps(gain);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store(d + i, gain16(load(s + i), g));
    // Handles the last zero to seven samples: for a count of 20, i stops at 16 and four remain.
    applyGain<S16Le>(s + i, count - i, d + i, gain);
}

// Unaligned loads and stores are used, so the buffers need no 16-byte alignment.
void volumeFloat(const void* source, int count, void* destination, float gain) {
    const auto* s = static_cast<const float*>(source);
    auto* d = static_cast<float*>(destination);
    const __m128 g = _mm_set1_ps(gain);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(d + i, _mm_mul_ps(_mm_loadu_ps(s + i), g));
    for (; i < count; ++i)
        d[i] = s[i] * gain;
}

// (v * k) >> 14 in 16-bit lanes: the 32-bit product from its high and low halves, shifted.
void volumeDec(const void* source, int count, void* destination, float gain) {
    const auto* s = static_cast<const int16_t*>(source);
    auto* d = static_cast<int16_t*>(destination);
    const int16_t k = decFactor(gain);
    const __m128i kv = _mm_set1_epi16(k);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = load(s + i);
        const __m128i hi = _mm_mulhi_epi16(v, kv);
        const __m128i lo = _mm_mullo_epi16(v, kv);
        // Joins bits 14 to 29 of the product. For v = 1002, k = 8192 the product is 8208384: hi =
        // 125, lo = 16384, giving 500 | 1 = 501. The low half needs a logical shift, or its top
        // bit would smear over the bits from hi.
        store(d + i, _mm_or_si128(_mm_slli_epi16(hi, 2), _mm_srli_epi16(lo, 14)));
    }
    for (; i < count; ++i)
        d[i] = decSample(s[i], k);
}

} // namespace

#else

namespace {
void volume16(const void* s, int n, void* d, float gain) {
    applyGain<S16Le>(s, n, d, gain);
}
void volumeFloat(const void* s, int n, void* d, float gain) {
    applyGain<F32Le>(s, n, d, gain);
}
void volumeDec(const void* source, int count, void* destination, float gain) {
    const auto* s = static_cast<const int16_t*>(source);
    auto* d = static_cast<int16_t*>(destination);
    const int16_t k = decFactor(gain);
    for (int i = 0; i < count; ++i)
        d[i] = decSample(s[i], k);
}
} // namespace

#endif

void AudioConvert_Volume_SignShortIntLeSse2(const void* s, int n, void* d, float gain) {
    volume16(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignShortIntLeSse2(void* b, int n, float gain) {
    volume16(b, n, b, gain);
}
void AudioConvert_Volume_FloatLeSse2(const void* s, int n, void* d, float gain) {
    volumeFloat(s, n, d, gain);
}
void AudioConvert_VolumeSame_FloatLeSse2(void* b, int n, float gain) {
    volumeFloat(b, n, b, gain);
}
void AudioConvert_VolumeFast_SignShortIntLe_dec_Sse2(const void* s, int n, void* d, float gain) {
    volumeDec(s, n, d, gain);
}
void AudioConvert_VolumeSameFast_SignShortIntLe_dec_Sse2(void* b, int n, float gain) {
    volumeDec(b, n, b, gain);
}
void AudioConvert_VolumeFast_SignShortIntLeSse2(const void* s, int n, void* d, float gain) {
    if (decApplies(gain))
        volumeDec(s, n, d, gain);
    else
        volume16(s, n, d, gain);
}
void AudioConvert_VolumeSameFast_SignShortIntLeSse2(void* b, int n, float gain) {
    if (decApplies(gain))
        volumeDec(b, n, b, gain);
    else
        volume16(b, n, b, gain);
}
