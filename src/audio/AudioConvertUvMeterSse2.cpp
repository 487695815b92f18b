#include "audio/AudioConvertUvMeter.h"

#include "audio/Sse2Lanes.h"

#include <algorithm>

void AudioConvert_UvRun_16leSse2(const int16_t* samples, int count, UvRunStats& stats) {
    int i = 0;
#if defined(__SSE2__)
    using namespace sse2_lanes;
    if (count >= 8) {
        const __m128i top = _mm_set1_epi16(32767), bottom = _mm_set1_epi16(-32768);
        __m128i low = _mm_set1_epi16(int16_t(std::max(stats.minimum, -32768)));
        __m128i high = _mm_set1_epi16(int16_t(std::min(stats.maximum, 32767)));
        int32_t clips = 0;
        for (; i + 8 <= count; i += 8) {
            const __m128i v = load(samples + i);
            low = _mm_min_epi16(low, v);
            high = _mm_max_epi16(high, v);
            const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, top), _mm_cmpeq_epi16(v, bottom));
            clips += __builtin_popcount(unsigned(_mm_movemask_epi8(hit))) / 2;
        }
        alignas(16) int16_t lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        stats.minimum = *std::min_element(lows, lows + 8);
        stats.maximum = *std::max_element(highs, highs + 8);
        stats.clips += clips;
    }
#endif
    AudioConvert_UvRun_16le(samples + i, count - i, stats);
}
