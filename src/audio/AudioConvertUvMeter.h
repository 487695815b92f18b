#pragma once

#include "Control/SampleFormat.h"

#include <cstdint>

struct AudioConvertContext;

// The per-channel level meter over interleaved signed 16-bit samples. The stream is cut into
// blocks (a multiple of 16 frames, carried across calls); at the end of a block each channel's
// level is minimum + 20 log10(largest magnitude) (minimum for silence) plus calibration, and its
// peak hold rises to the level or falls by `fall`. Levels and peaks are written only when a block
// ends; clip counts (samples at 32767 or -32768) cover the whole call. A block of 0 frames never
// ends: such a meter counts clips only. A meter holds at most 64 channels.

void AudioConvertInitUvMeter(AudioConvertContext& context, SampleFormat format, int channels, int blockFrames,
                             double minimum, double fall, double calibration);
// levels and peaks (dB) and clips hold one entry per meter channel.
void AudioConvert_CalculateUv_16le(AudioConvertContext& context, const int16_t* samples, int frames,
                                   double* levels, double* peaks, int32_t* clips);
// One channel; the bulk in SSE2 when the processor has it.
void AudioConvert_CalculateUv_16le_1(AudioConvertContext& context, const int16_t* samples, int frames,
                                     double* levels, double* peaks, int32_t* clips);
// Any channel count, plain loops.
void AudioConvert_CalculateUv_16le_universal(AudioConvertContext& context, const int16_t* samples, int frames,
                                             double* levels, double* peaks, int32_t* clips);
// The end-of-block step alone: levels and peaks from the block so far, without the reset.
void AudioConvert_CalculateChannelUv(AudioConvertContext& context, double* levels, double* peaks);

// The minimum, maximum and clip count of runs of samples, plain and SSE2 (the meter picks one at
// every call). The interleaved forms take `channels` stats, one per channel; their SSE2 loop serves
// 1, 2, 4 and 8 channels and hands other counts to the plain loop.
struct UvRunStats {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t clips = 0;
};
void AudioConvert_UvRun_16le(const int16_t* samples, int count, UvRunStats& stats);
void AudioConvert_UvRun_16leSse2(const int16_t* samples, int count, UvRunStats& stats);
void AudioConvert_UvRunInterleaved_16le(const int16_t* samples, int frames, int channels, UvRunStats* stats);
void AudioConvert_UvRunInterleaved_16leSse2(const int16_t* samples, int frames, int channels,
                                            UvRunStats* stats);
