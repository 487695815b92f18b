#include "audio/AudioConvertUvMeter.h"

#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void AudioConvertInitUvMeter(AudioConvertContext& context, SampleFormat, int channels, int blockFrames,
                             double minimum, double fall, double calibration) {
    const size_t count = size_t(std::max(0, channels));
    context.uvChannels = int32_t(count);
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
        const int32_t peak = std::max(std::abs(c.uvBlockMin[ch]), c.uvBlockMax[ch]);
        const double level = peak > 0 ? c.uvMinimum + 20.0 * std::log10(double(peak)) : c.uvMinimum;
        levels[ch] = level + c.uvCalibration;
        if (level > c.uvPeakHold[ch])
            c.uvPeakHold[ch] = level;
        else
            c.uvPeakHold[ch] -= c.uvFall;
        peaks[ch] = c.uvPeakHold[ch] + c.uvCalibration;
    }
}

namespace {

void endBlock(AudioConvertContext& c, double* levels, double* peaks) {
    AudioConvert_CalculateChannelUv(c, levels, peaks);
    std::fill(c.uvBlockMin.begin(), c.uvBlockMin.end(), 0);
    std::fill(c.uvBlockMax.begin(), c.uvBlockMax.end(), 0);
    c.uvBlockFilled = 0;
}

// Walks the frames in pieces that end where the current block ends, handing each piece to
// `measure` (first frame, frame count).
template <class Measure>
void walkBlocks(AudioConvertContext& c, int frames, double* levels, double* peaks, Measure measure) {
    if (c.uvBlockFrames <= 0) {
        measure(0, frames);
        return;
    }
    int done = 0;
    while (done < frames) {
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

void AudioConvert_UvRun_16le(const int16_t* samples, int count, UvRunStats& stats) {
    for (int i = 0; i < count; ++i) {
        const int32_t s = samples[i];
        stats.minimum = std::min(stats.minimum, s);
        stats.maximum = std::max(stats.maximum, s);
        stats.clips += clipped(s) ? 1 : 0;
    }
}

void AudioConvert_CalculateUv_16le_universal(AudioConvertContext& c, const int16_t* samples, int frames,
                                             double* levels, double* peaks, int32_t* clips) {
    const int channels = c.uvChannels;
    std::fill_n(clips, channels, 0);
    walkBlocks(c, frames, levels, peaks, [&](int first, int count) {
        const int16_t* s = samples + size_t(first) * channels;
        for (int i = 0; i < count; ++i, s += channels) {
            for (int ch = 0; ch < channels; ++ch) {
                const int32_t v = s[ch];
                c.uvBlockMax[size_t(ch)] = std::max(c.uvBlockMax[size_t(ch)], v);
                c.uvBlockMin[size_t(ch)] = std::min(c.uvBlockMin[size_t(ch)], v);
                clips[ch] += clipped(v) ? 1 : 0;
            }
        }
    });
}

void AudioConvert_CalculateUv_16le_1(AudioConvertContext& c, const int16_t* samples, int frames,
                                     double* levels, double* peaks, int32_t* clips) {
    const auto run = SSE2Support() ? AudioConvert_UvRun_16leSse2 : AudioConvert_UvRun_16le;
    clips[0] = 0;
    walkBlocks(c, frames, levels, peaks, [&](int first, int count) {
        UvRunStats stats{c.uvBlockMin[0], c.uvBlockMax[0], 0};
        run(samples + first, count, stats);
        c.uvBlockMin[0] = stats.minimum;
        c.uvBlockMax[0] = stats.maximum;
        clips[0] += stats.clips;
    });
}

void AudioConvert_CalculateUv_16le(AudioConvertContext& c, const int16_t* samples, int frames, double* levels,
                                   double* peaks, int32_t* clips) {
    if (c.uvChannels <= 0 || frames < 0)
        return;
    if (c.uvChannels == 1)
        AudioConvert_CalculateUv_16le_1(c, samples, frames, levels, peaks, clips);
    else
        AudioConvert_CalculateUv_16le_universal(c, samples, frames, levels, peaks, clips);
}
