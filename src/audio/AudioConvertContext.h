#pragma once

#include "Control/SampleFormat.h"
#include "audio/AudioConvertSampleFormat.h"
#include "audio/AudioConvertVolume.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The state of one converted PCM stream: the converter table between the ten sample formats, the
// gain routines by format, the counters of the nearest-sample rate converter and the per-channel
// level meter. The plain routines or their SSE2 twins are chosen once, when the context is made.
//
// A plain record, used by one thread at a time (its stream's owner); different contexts run in
// parallel. The rate counters and products are 64-bit, so rates with large prime factors and long
// buffers step exactly.
struct AudioConvertContext {
    static constexpr int kMaxMeterChannels = 64;

    int64_t srcFrames = 0; // source frames taken in since the last wrap
    int32_t srcRate = 0;
    int32_t srcStep = 0;   // srcRate without the prime factors it shares with dstRate
    int64_t dstFrames = 0; // destination frames written since the last wrap
    int32_t dstRate = 0;
    int32_t dstStep = 0;

    int32_t uvChannels = 0;
    int32_t uvBlockFrames = 0; // frames per meter block, a multiple of 16
    int32_t uvBlockFilled = 0;
    double uvCalibration = 0; // dB
    double uvMinimum = 0;     // dB
    double uvFall = 0;        // dB per block
    std::vector<double> uvPeakHold;
    std::vector<int32_t> uvBlockMin;
    std::vector<int32_t> uvBlockMax;

    bool fastMode = false; // fixed-point 8- and 16-bit gain, 16.16 rate stepping

    std::array<std::array<SampleConverter, 10>, 10> sampleFormatTable{}; // [source][destination]
    std::array<VolumeRoutine, 10> volumeTable{};
    std::array<VolumeInSameRoutine, 10> volumeInSameTable{};
};

// A new context. SIMD routines are used unless noSimd is set or the processor lacks SSE2.
std::unique_ptr<AudioConvertContext> AudioConvertInit(bool fast, bool noSimd);
void AudioConvertDestroy(std::unique_ptr<AudioConvertContext> context);

// Both formats lie in 0 to 9; the destination holds count samples of its format.
void AudioConvertSampleFormat(AudioConvertContext& context, SampleFormat sourceFormat,
                              SampleFormat destinationFormat, const void* source, void* destination,
                              int count);
void AudioConvertVolume(AudioConvertContext& context, SampleFormat format, const void* source, int count,
                        void* destination, float gain);
void AudioConvertVolumeInSame(AudioConvertContext& context, SampleFormat format, void* buffer, int count,
                              float gain);
