/*
 * Converts a stream's sample rate by copying, for each output frame, one input frame chosen from a
 * running position. AudioConvertInitSampleRate must come first, as it clears the counters and
 * reduces the pair of rates. For each buffer the caller asks AudioConvert_Rate_GetDestFrameCount
 * for the output size and then runs AudioConvert_Rate_Nearest, which computes the same count and
 * advances the counters for the next buffer.
 */
#include "audio/AudioConvertRate.h"

#include "audio/AudioConvertContext.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,
                           67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151};

// Passes over the primes, dividing each shared one out once per pass, until a pass divides
// nothing. Rates of 0 or below are left as they are, so the loop always ends.
int reduce(int& a, int& b) {
    // For 48000 and 44100 the first pass divides by 2, 3 and 5, the second by 2 and 5 and the
    // third by nothing, which leaves 160 and 147 with a common factor of 300. A shared prime above
    // 151 stays in both numbers, so the ratio is still right.
    int common = 1;
    if (a <= 0 || b <= 0)
        return common;
    bool divided = true;
    while (divided) {
        divided = false;
        for (int p : kPrimes) {
            if (a % p == 0 && b % p == 0) {
                a /= p;
                b /= p;
                common *= p;
                divided = true;
            }
        }
    }
    return common;
}

// Guards the divisions by both steps. A context whose rates were never set fails it too, since the
// steps start at 0.
bool usable(const AudioConvertContext& c) {
    return c.srcStep > 0 && c.dstStep > 0;
}

// ⌈(m + a) * D / S⌉ - e.
int64_t framesDue(const AudioConvertContext& c, int64_t sourceFrames) {
    // Rounding up makes an output frame due as soon as its source position lies in the input
    // received. From 48000 to 8000 the steps are 6 and 1, so the first source frame yields one
    // output frame and the next five yield none.
    const int64_t total = (sourceFrames + c.srcFrames) * c.dstStep;
    int64_t due = total / c.srcStep;
    if (total % c.srcStep > 0)
        ++due;
    return due - c.dstFrames;
}

template <int Bytes> inline void copyFrame(uint8_t* d, const uint8_t* s) {
    std::memcpy(d, s, Bytes);
}

// The source frame index of every destination frame, written by the chosen stepping.
template <class Copy> void stepFrames(const AudioConvertContext& c, int64_t n, int64_t m, Copy copy) {
    const int64_t S = c.srcStep, D = c.dstStep, a = c.srcFrames, e = c.dstFrames;
    // The exact stepping works out each index afresh from the stream position, so no rounding
    // error builds up.
    if (!c.fastMode) {
        for (int64_t i = 0; i < n; ++i)
            copy(i, (i + e) * S / D - a);
        return;
    }
    int64_t first = e * S / D - a;
    if (first < 0)
        first = 0;
    if (first > m - 1) // a short call while downsampling
        first = m - 1;
    int64_t last = (e + n - 1) * S / D - a - 1;
    if (last >= m)
        last = m - 1;
    // Dividing by n and rounding down keeps a moving position below last, so no read goes past the
    // source. Where last does not exceed first, as with a single output frame, step 0 stays on
    // first.
    const int64_t step = last > first ? ((last - first) * 65536) / n : 0;
    int64_t position = first * 65536;
    for (int64_t i = 0; i < n; ++i, position += step)
        copy(i, position >> 16);
}

} // namespace

void AudioConvertGetPrime(int a, int b, int& reducedA, int& reducedB, int& common) {
    reducedA = a;
    reducedB = b;
    common = reduce(reducedA, reducedB);
}

void AudioConvertInitSampleRate(AudioConvertContext& context, int sourceRate, int destinationRate) {
    context.srcFrames = 0;
    context.dstFrames = 0;
    context.srcRate = context.srcStep = sourceRate;
    context.dstRate = context.dstStep = destinationRate;
    reduce(context.srcStep, context.dstStep);
}

int AudioConvert_Rate_GetDestFrameCount(const AudioConvertContext& context, int sourceFrames) {
    if (!usable(context) || sourceFrames < 0)
        return 0;
    const int64_t due = framesDue(context, sourceFrames);
    return due <= 0 ? 0 : due > INT32_MAX ? INT32_MAX : int(due);
}

void AudioConvert_Rate_Nearest(AudioConvertContext& context, const void* source, void* destination,
                               int sourceFrames, int frameBytes) {
    if (!usable(context) || sourceFrames < 0 || frameBytes <= 0)
        return;
    const int64_t n = AudioConvert_Rate_GetDestFrameCount(context, sourceFrames);
    const int64_t m = sourceFrames;
    if (n > 0 && m > 0) {
        const auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        const size_t fb = size_t(frameBytes);
        // Frames of 2, 4 and 8 bytes (16-bit mono and stereo, float stereo) get fixed-size moves.
        switch (frameBytes) {
        case 2:
            stepFrames(context, n, m, [&](int64_t i, int64_t k) { copyFrame<2>(d + i * 2, s + k * 2); });
            break;
        case 4:
            stepFrames(context, n, m, [&](int64_t i, int64_t k) { copyFrame<4>(d + i * 4, s + k * 4); });
            break;
        case 8:
            stepFrames(context, n, m, [&](int64_t i, int64_t k) { copyFrame<8>(d + i * 8, s + k * 8); });
            break;
        default:
            stepFrames(context, n, m, [&](int64_t i, int64_t k) {
                std::memcpy(d + size_t(i) * fb, s + size_t(k) * fb, fb);
            });
            break;
        }
    }
    // The counters move even when no output frame was due, so short buffers add up until one is.
    context.dstFrames += n;
    context.srcFrames += m;
    // srcRate source frames match exactly dstRate destination frames, so taking both off together
    // leaves later results unchanged and keeps the counters small: from 44100 to 48000, 44541 and
    // 48480 become 441 and 480.
    while (context.srcFrames > context.srcRate && context.dstFrames > context.dstRate) {
        context.srcFrames -= context.srcRate;
        context.dstFrames -= context.dstRate;
    }
}
