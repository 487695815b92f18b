#pragma once

#include "audio/ChannelFormat.h"

#include <cstdint>

// Channel-count conversion of interleaved signed 16-bit samples (frames of one sample per
// channel), and interleaving of channel planes. Counts are frames. "Limited" means summed in 32
// bits and clamped to -32768 … 32767. Channel i stands for speaker position i (front left, front
// right, front centre, low frequency, back left, back right, …, 18 positions); the mask and group
// rules hold up to 18 source channels and the increase rule up to 24 destination channels.

constexpr int kChannelTableSources = 18;
constexpr int kChannelTableDestinations = 24;

// All ones for the positions of each side (the S tables add the centre positions to both).
extern const uint32_t AudioConvertLeftChannelMask[64];
extern const uint32_t AudioConvertRightChannelMask[64];
extern const uint32_t AudioConvertSLeftChannelMask[64];
extern const uint32_t AudioConvertSRightChannelMask[64];

// Equal counts copy frames of any sample width; everything else reads and writes 16-bit samples.
// The destination holds frames * destination channels samples. A reduction to fewer channels
// sums by side group, an increase copies from the table's source position.
void AudioConvertChannelCount(ChannelFormat sourceFormat, int sourceChannels, const void* source,
                              int bytesPerSample, int frames, ChannelFormat destinationFormat,
                              int destinationChannels, void* destination);
// The same without layout codes: two to one sums, six to two folds as 5.1, no quadro rule.
void AudioConvertChannelCountSimple(int sourceChannels, const void* source, int bytesPerSample, int frames,
                                    int destinationChannels, void* destination);

// The named routines; the channel counts a name fixes are not read.
using ChannelRoutine = void (*)(const int16_t* source, int sourceChannels, int16_t* destination,
                                int destinationChannels, int frames);
void AudioConvert_Mono_Stereo_SignShortIntLe(const int16_t* source, int sourceChannels, int16_t* destination,
                                             int destinationChannels, int frames);
void AudioConvert_Mono_Universal_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Stereo_Mono_SignShortIntLe(const int16_t* source, int sourceChannels, int16_t* destination,
                                             int destinationChannels, int frames);
void AudioConvert_Stereo_MonoAvg_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Stereo_MonoLeft_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                 int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Stereo_MonoRight_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                  int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Universal_Mono_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                int16_t* destination, int destinationChannels, int frames);
// Division toward zero, unlike the stereo average's arithmetic shift.
void AudioConvert_Universal_MonoAvg_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                   int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Universal_MonoLeft_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                    int16_t* destination, int destinationChannels,
                                                    int frames);
void AudioConvert_Universal_MonoRight_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                     int16_t* destination, int destinationChannels,
                                                     int frames);
void AudioConvert_Universal_Stereo_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                  int16_t* destination, int destinationChannels, int frames);
// Left = front left + centre + low frequency + back left, right the mirror set.
void AudioConvert_51_Stereo_SignShortIntLe(const int16_t* source, int sourceChannels, int16_t* destination,
                                           int destinationChannels, int frames);
void AudioConvert_Quadro_Stereo_SignShortIntLe(const int16_t* source, int sourceChannels,
                                               int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Universal_Reduce_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                  int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Universal_Increase_SignShortIntLe(const int16_t* source, int sourceChannels,
                                                    int16_t* destination, int destinationChannels,
                                                    int frames);

// SSE2 folds, eight frames a step with saturating additions. The sum equals the plain one; the
// average is (left >> 1) + (right >> 1), which can be 1 below the plain (left + right) >> 1; the
// universal sum saturates at every addition rather than once at the end.
void AudioConvert_Stereo_Mono_SignShortIntLeSse2(const int16_t* source, int sourceChannels,
                                                 int16_t* destination, int destinationChannels, int frames);
void AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(const int16_t* source, int sourceChannels,
                                                    int16_t* destination, int destinationChannels,
                                                    int frames);
void AudioConvert_Universal_Mono_SignShortIntLeSse2(const int16_t* source, int sourceChannels,
                                                    int16_t* destination, int destinationChannels,
                                                    int frames);

// Channel planes (plane c starts planeBytes * c after the first, frameCount samples each) to
// interleaved frames and back. bitsPerSample is 8, 16, 24 or 32; any other value writes nothing.
// One channel copies planeBytes bytes.
void AudioConvert_PlanarToPacket(const void* planes, void* frames, int channels, int frameCount,
                                 int planeBytes, int bitsPerSample);
void AudioConvert_PacketToPlanar(const void* frames, void* planes, int channels, int frameCount,
                                 int planeBytes, int bitsPerSample);
