/*
 * Gathers the extremes of a block per channel in the context and turns them into levels and peak
 * holds when the block is full. The entry point chooses a routine by channel count, but both lead
 * to measureCall, which picks the SSE2 or plain loop while walkBlocks cuts the call at block ends.
 * The fill position and extremes stay in the context between calls, so AudioConvertInitUvMeter
 * must run first, and calls on one context must not overlap.
 */
#include "audio/AudioConvertUvMeter.h"

#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void AudioConvertInitUvMeter(AudioConvertContext& context, SampleFormat, int channels, int blockFrames,
                             double minimum, double fall, double calibration) {
    // The clamp keeps the channel count within the fixed stats array that measureCall puts on the
    // stack.
    const size_t count = size_t(std::clamp(channels, 0, AudioConvertContext::kMaxMeterChannels));
    context.uvChannels = int32_t(count);
    // Rounds down to a multiple of 16: 100 gives 96, while 15 and negative lengths give 0.
    context.uvBlockFrames = std::max(0, blockFrames) / 16 * 16;
    context.uvBlockFilled = 0;
    context.uvMinimum = minimum;
    context.uvFall = fall;
    context.uvCalibration = calibration;
    context.uvPeakHold.assign(count, minimum);
    context.uvBlockMin.assign(count, 0);
    context.uvBlockMax.assign(count, 0);
}

void AudioConvert_CalculateChannelUv(AudioConvertContext& c, double* levels, double* peaks) {
    for (size_t ch = 0; ch < size_t(c.uvChannels); ++ch) {
        // The extremes are 32-bit, so the magnitude of -32768 is 32768 without overflow. A
        // magnitude of 1 adds 0 dB and 32768 adds about 90.3 dB; the test for zero avoids the
        // logarithm of 0.
        const int32_t peak = std::max(std::abs(c.uvBlockMin[ch]), c.uvBlockMax[ch]);
        const double level = peak > 0 ? c.uvMinimum + 20.0 * std::log10(double(peak)) : c.uvMinimum;
        levels[ch] = level + c.uvCalibration;
        // With a fall of 2, a hold of -10 and a level of -20, the hold moves to -12. Calibration
        // is added only on output, so it does not build up in the hold.
        if (level > c.uvPeakHold[ch])
            c.uvPeakHold[ch] = level;
        else
            c.uvPeakHold[ch] -= c.uvFall;
        peaks[ch] = c.uvPeakHold[ch] + c.uvCalibration;
    }
}

namespace {

void endBlock(AudioConvertContext& c, double* levels, double* peaks) {
    // The levels must be taken before the extremes are cleared.
    AudioConvert_CalculateChannelUv(c, levels, peaks);
    std::fill(c.uvBlockMin.begin(), c.uvBlockMin.end(), 0);
    std::fill(c.uvBlockMax.begin(), c.uvBlockMax.end(), 0);
    c.uvBlockFilled = 0;
}

// Walks the frames in pieces that end where the current block ends, handing each piece to
// `measure` (first frame, frame count).
template <class Measure>
void walkBlocks(AudioConvertContext& c, int frames, double* levels, double* peaks, Measure measure) {
    // Without this branch a length of 0 would give pieces of 0 frames and the loop below would not
    // advance.
    if (c.uvBlockFrames <= 0) {
        measure(0, frames);
        return;
    }
    int done = 0;
    while (done < frames) {
        // With blocks of 480 frames, 400 already filled and 200 arriving, the pieces are 80 and
        // 120. If several blocks end in one call, the last one's levels overwrite the earlier
        // ones.
        const int piece = std::min(frames - done, c.uvBlockFrames - c.uvBlockFilled);
        measure(done, piece);
        done += piece;
        c.uvBlockFilled += piece;
        if (c.uvBlockFilled >= c.uvBlockFrames)
            endBlock(c, levels, peaks);
    }
}

inline bool clipped(int32_t s) {
    return s == 32767 || s == -32768;
}

} // namespace

void AudioConvert_UvRunInterleaved_16le(const int16_t* samples, int frames, int channels, UvRunStats* stats) {
    for (int ch = 0; ch < channels; ++ch) {
        // Continues from the caller's values, so successive runs can be chained.
        UvRunStats run = stats[ch];
        const int16_t* s = samples + ch;
        for (int i = 0; i < frames; ++i, s += channels) {
            const int32_t v = *s;
            run.minimum = std::min(run.minimum, v);
            run.maximum = std::max(run.maximum, v);
            run.clips += clipped(v) ? 1 : 0;
        }
        stats[ch] = run;
    }
}

void AudioConvert_UvRun_16le(const int16_t* samples, int count, UvRunStats& stats) {
    AudioConvert_UvRunInterleaved_16le(samples, count, 1, &stats);
}

namespace {

// Measures the pieces of a call with the chosen loop: each piece's extremes join the block's, its
// clips the call's counts.
void measureCall(AudioConvertContext& c, const int16_t* samples, int frames, double* levels, double* peaks,
                 int32_t* clips) {
    const int channels = c.uvChannels;
    const auto run =
        SSE2Support() ? AudioConvert_UvRunInterleaved_16leSse2 : AudioConvert_UvRunInterleaved_16le;
    std::fill_n(clips, channels, 0);
    UvRunStats stats[AudioConvertContext::kMaxMeterChannels];
    walkBlocks(c, frames, levels, peaks, [&](int first, int count) {
        // Extremes resume from the block so far, while clips restart at 0 because each piece's
        // count is added to the call's total.
        for (int ch = 0; ch < channels; ++ch)
            stats[ch] = {c.uvBlockMin[size_t(ch)], c.uvBlockMax[size_t(ch)], 0};
        run(samples + size_t(first) * size_t(channels), count, channels, stats);
        for (int ch = 0; ch < channels; ++ch) {
            c.uvBlockMin[size_t(ch)] = stats[ch].minimum;
            c.uvBlockMax[size_t(ch)] = stats[ch].maximum;
            clips[ch] += stats[ch].clips;
        }
    });
}

} // namespace

void AudioConvert_CalculateUv_16le_universal(AudioConvertContext& c, const int16_t* samples, int frames,
                                             double* levels, double* peaks, int32_t* clips) {
    measureCall(c, samples, frames, levels, peaks, clips);
}

void AudioConvert_CalculateUv_16le_1(AudioConvertContext& c, const int16_t* samples, int frames,
                                     double* levels, double* peaks, int32_t* clips) {
    measureCall(c, samples, frames, levels, peaks, clips);
}

void AudioConvert_CalculateUv_16le(AudioConvertContext& c, const int16_t* samples, int frames, double* levels,
                                   double* peaks, int32_t* clips) {
    // An early return leaves levels, peaks and clips untouched.
    if (c.uvChannels <= 0 || frames < 0)
        return;
    if (c.uvChannels == 1)
        AudioConvert_CalculateUv_16le_1(c, samples, frames, levels, peaks, clips);
    else
        AudioConvert_CalculateUv_16le_universal(c, samples, frames, levels, peaks, clips);
}
