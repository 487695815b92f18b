#pragma once

#include <cstdint>

// Dither for mixed 16-bit output: every sample gets one value of a fixed table of -1, 0 and +1
// added, limited to -32768 … 32767, starting at a random place of the table (std::rand, which the
// application seeds at start-up). `count` counts 16-bit values: a stereo frame is two.

constexpr int kNoiseTableSize = 4096;
// 1352 values of -1, 1347 of 0 and 1397 of +1 in a fixed irregular order.
extern const int16_t* const Noise_16le; // kNoiseTableSize values

void AudioConvert_AddNoise_16le(int16_t* samples, int count);
// The SSE2 loop over every sample; startOffsetBytes is the table position times 2.
void AudioConvert_AddNoise_16le_sse2(int16_t* samples, int count, int startOffsetBytes);
