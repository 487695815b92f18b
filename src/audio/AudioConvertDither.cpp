/*
 * Adds a noise value of -1, 0 or +1 to each 16-bit sample, read from a table built at compile
 * time. AudioConvert_AddNoise_16le picks a random start and then the SSE2 or the plain loop. Both
 * walk the table cyclically and saturate, so the same start gives the same result on either path.
 */
#include "audio/AudioConvertDither.h"

#include "ImageProcessing/CpuFeatures.h"
#include "audio/Sse2Lanes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The table, shuffled once at compile time from its counts, and laid out twice so that the SSE2
// loop reads eight values past any start without wrapping.
constexpr std::array<int16_t, 2 * kNoiseTableSize> makeNoise() {
    std::array<int16_t, 2 * kNoiseTableSize> values{};
    for (int i = 0; i < kNoiseTableSize; ++i)
        values[size_t(i)] = int16_t(i < 1352 ? -1 : i < 1352 + 1347 ? 0 : 1);
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same shuffle in
    // every build. The shift by 8 below drops the low bits, which repeat with short periods in
    // such a generator.
    uint32_t state = 0x2545F491u;
    for (int i = kNoiseTableSize - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        const int j = int((state >> 8) % uint32_t(i + 1));
        const int16_t swap = values[size_t(i)];
        values[size_t(i)] = values[size_t(j)];
        values[size_t(j)] = swap;
    }
    for (int i = 0; i < kNoiseTableSize; ++i)
        values[size_t(kNoiseTableSize + i)] = values[size_t(i)];
    return values;
}

constexpr std::array<int16_t, 2 * kNoiseTableSize> kNoise = makeNoise();

// Adding in 32 bits before limiting keeps 32767 + 1 at 32767 instead of wrapping to -32768;
// _mm_adds_epi16 limits in the same way.
inline int16_t withNoise(int16_t sample, int16_t noise) {
    return int16_t(std::clamp(int32_t(sample) + noise, -32768, 32767));
}

void addNoisePlain(int16_t* samples, int count, int start) {
    for (int i = 0; i < count; ++i)
        samples[i] = withNoise(samples[i], kNoise[size_t((start + i) % kNoiseTableSize)]);
}

} // namespace

const int16_t* const Noise_16le = kNoise.data();

void AudioConvert_AddNoise_16le_sse2(int16_t* samples, int count, int startOffsetBytes) {
    int position = (startOffsetBytes / 2) % kNoiseTableSize;
    // The C++ remainder keeps the sign of the dividend: an offset of -2 bytes gives -1, which
    // becomes 4095.
    if (position < 0)
        position += kNoiseTableSize;
#if defined(__SSE2__)
    using namespace sse2_lanes;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        store(samples + i, _mm_adds_epi16(load(samples + i), load(kNoise.data() + position)));
        position = (position + 8) % kNoiseTableSize;
    }
    // Up to seven samples remain, and position has moved along with the loop, so the tail
    // continues the same noise sequence.
    addNoisePlain(samples + i, count - i, position);
#else
    addNoisePlain(samples, count, position);
#endif
}

void AudioConvert_AddNoise_16le(int16_t* samples, int count) {
    if (count <= 0)
        return;
    const int start = std::rand() % kNoiseTableSize;
    if (SSE2Support())
        AudioConvert_AddNoise_16le_sse2(samples, count, 2 * start);
    else
        addNoisePlain(samples, count, start);
}
