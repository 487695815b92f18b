/*
 * Folds interleaved 16-bit channels to mono, eight frames at a time where SSE2 is compiled in and
 * one at a time otherwise. The vector loops take whole groups of eight and scalar loops finish the
 * rest with the same arithmetic, so a frame's result does not depend on its place in the buffer.
 * The builds without SSE2 keep the same rounding and saturation.
 */
#include "audio/AudioConvertChannels.h"

#include "audio/Sse2Lanes.h"

#include <algorithm>

namespace {

// Scalar counterpart of one lane of _mm_adds_epi16.
inline int16_t saturatedAdd(int16_t a, int16_t b) {
    return int16_t(std::clamp(int32_t(a) + b, -32768, 32767));
}

} // namespace

#if defined(__SSE2__)
using namespace sse2_lanes;

namespace {

// Sixteen interleaved stereo samples as eight left and eight right lanes.
inline void splitStereo(const int16_t* s, __m128i& left, __m128i& right) {
    const __m128i a = load(s), b = load(s + 8);
    // The left sample is the low half of each 32-bit lane; shifting up and back down sign-extends
    // it. The values already fit in 16 bits, so the pack does not alter them.
    left =
        _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    right = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

} // namespace

void AudioConvert_Stereo_Mono_SignShortIntLeSse2(const int16_t* s, int, int16_t* d, int, int frames) {
    int i = 0;
    // Nineteen frames take two steps here and leave three for the tail.
    for (; i + 8 <= frames; i += 8) {
        __m128i left, right;
        splitStereo(s + 2 * i, left, right);
        store(d + i, _mm_adds_epi16(left, right));
    }
    for (; i < frames; ++i)
        d[i] = saturatedAdd(s[2 * i], s[2 * i + 1]);
}

void AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(const int16_t* s, int, int16_t* d, int, int frames) {
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        __m128i left, right;
        splitStereo(s + 2 * i, left, right);
        // Halving first keeps the sum within -32768 to 32766, so saturation never acts. Samples 3
        // and 5 give 1 + 2 = 3.
        store(d + i, _mm_adds_epi16(_mm_srai_epi16(left, 1), _mm_srai_epi16(right, 1)));
    }
    for (; i < frames; ++i)
        d[i] = int16_t((s[2 * i] >> 1) + (s[2 * i + 1] >> 1));
}

void AudioConvert_Universal_Mono_SignShortIntLeSse2(const int16_t* s, int sc, int16_t* d, int, int frames) {
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Lane k of the vector holds channel c of frame i + k, so each addition advances eight
        // frames by one channel.
        const int16_t* f = s + size_t(i) * sc;
        __m128i sum = _mm_setzero_si128();
        for (int c = 0; c < sc; ++c)
            sum =
                _mm_adds_epi16(sum, _mm_set_epi16(f[7 * sc + c], f[6 * sc + c], f[5 * sc + c], f[4 * sc + c],
                                                  f[3 * sc + c], f[2 * sc + c], f[sc + c], f[c]));
        store(d + i, sum);
    }
    for (; i < frames; ++i) {
        // Channel order matters: 30000, 10000, -20000 saturates at 32767 and ends at 12767.
        int16_t sum = 0;
        for (int c = 0; c < sc; ++c)
            sum = saturatedAdd(sum, s[size_t(i) * sc + c]);
        d[i] = sum;
    }
}

#else

void AudioConvert_Stereo_Mono_SignShortIntLeSse2(const int16_t* s, int sc, int16_t* d, int dc, int frames) {
    AudioConvert_Stereo_Mono_SignShortIntLe(s, sc, d, dc, frames);
}
// Not forwarded to the plain average, whose rounding differs when both samples are odd.
void AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i)
        d[i] = int16_t((s[2 * i] >> 1) + (s[2 * i + 1] >> 1));
}
void AudioConvert_Universal_Mono_SignShortIntLeSse2(const int16_t* s, int sc, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i) {
        int16_t sum = 0;
        for (int c = 0; c < sc; ++c)
            sum = saturatedAdd(sum, s[size_t(i) * sc + c]);
        d[i] = sum;
    }
}

#endif
