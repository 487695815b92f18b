/*
 * Extends the extremes and clip counts in stats, eight 16-bit samples at a time. The stats are
 * copied into vector lanes, updated there and folded back before the plain loop handles the
 * remaining frames, since that loop continues from the same stats. The single-channel form is the
 * interleaved one with a channel count of 1.
 */
#include "audio/AudioConvertUvMeter.h"

#include "audio/Sse2Lanes.h"

#include <algorithm>

void AudioConvert_UvRunInterleaved_16leSse2(const int16_t* samples, int frames, int channels,
                                            UvRunStats* stats) {
#if defined(__SSE2__)
    using namespace sse2_lanes;
    // The count must divide 8 for a lane to stay with one channel. With 3 channels, lane 0 would
    // hold channel 0 in the first step and channel 2 in the next.
    if (channels != 1 && channels != 2 && channels != 4 && channels != 8) {
        AudioConvert_UvRunInterleaved_16le(samples, frames, channels, stats);
        return;
    }
    // Eight samples a step; lane k belongs to channel k % channels, so each lane keeps one
    // channel's extremes, and a channel's clips are the bits of its lanes in the compare mask.
    const int total = frames * channels;
    int i = 0;
    if (total >= 8) {
        alignas(16) int16_t lanes[8];
        // The stats are 32-bit, and the clamp keeps the cast from wrapping: 40000 would become
        // -25536.
        for (int k = 0; k < 8; ++k)
            lanes[k] = int16_t(std::clamp(stats[k % channels].minimum, -32768, 32767));
        __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        for (int k = 0; k < 8; ++k)
            lanes[k] = int16_t(std::clamp(stats[k % channels].maximum, -32768, 32767));
        __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        // Clips count down from 0 in 16-bit lanes (a hit's mask is -1), moved into 32-bit totals
        // before a lane could wrap.
        const __m128i top = _mm_set1_epi16(32767), bottom = _mm_set1_epi16(-32768);
        int32_t laneClips[8] = {};
        __m128i counted = _mm_setzero_si128();
        int steps = 0;
        auto flush = [&] {
            alignas(16) int16_t counts[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(counts), counted);
            for (int k = 0; k < 8; ++k)
                laneClips[k] -= counts[k];
            counted = _mm_setzero_si128();
            steps = 0;
        };
        for (; i + 8 <= total; i += 8) {
            const __m128i v = load(samples + i);
            low = _mm_min_epi16(low, v);
            high = _mm_max_epi16(high, v);
            counted =
                _mm_add_epi16(counted, _mm_or_si128(_mm_cmpeq_epi16(v, top), _mm_cmpeq_epi16(v, bottom)));
            // A lane drops by at most 1 a step, so it reaches -32767 at the lowest.
            if (++steps == 32767)
                flush();
        }
        // Moves the counts of the steps since the last flush.
        flush();
        alignas(16) int16_t lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        // With 2 channels, lanes 0, 2, 4 and 6 fold into channel 0.
        for (int k = 0; k < 8; ++k) {
            UvRunStats& s = stats[k % channels];
            s.minimum = std::min<int32_t>(s.minimum, lows[k]);
            s.maximum = std::max<int32_t>(s.maximum, highs[k]);
        }
        for (int k = 0; k < 8; ++k)
            stats[k % channels].clips += laneClips[k];
    }
    // Here i is a multiple of 8 and so of the channel count, which means the tail starts on a
    // whole frame. For 11 stereo frames i is 16 and 3 frames remain.
    AudioConvert_UvRunInterleaved_16le(samples + i, frames - i / channels, channels, stats);
#else
    AudioConvert_UvRunInterleaved_16le(samples, frames, channels, stats);
#endif
}

void AudioConvert_UvRun_16leSse2(const int16_t* samples, int count, UvRunStats& stats) {
    AudioConvert_UvRunInterleaved_16leSse2(samples, count, 1, &stats);
}
