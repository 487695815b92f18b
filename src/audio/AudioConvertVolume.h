#pragma once

// Gain routines: every sample multiplied by a gain (1.0 leaves it unchanged; callers skip that).
// `count` counts single samples of all channels. The source-to-destination and the in-place
// routine of a format compute the same values.
//
// Floating-point family: the product is truncated toward zero and limited to the format's range;
// 8- and 16-bit products are single precision, 24-bit and 32-bit big-endian double, 32-bit
// little-endian double above gain 1.0 and single up to it; floats are multiplied without limits.
// Fixed-point family (8- and 16-bit): up to 1.0, (v * trunc(gain * 65536)) >> 16; above it,
// (v * trunc(gain * 1024)) >> 10 for 8 bits (gains over 8192 act as 8192) and
// (v * trunc(gain * 256)) >> 8 for 16 bits (gains over 128 act as 128), both limited.
// A NaN product gives silence; a NaN gain in the fixed-point family acts as the largest gain.

using VolumeRoutine = void (*)(const void* source, int count, void* destination, float gain);
using VolumeInSameRoutine = void (*)(void* buffer, int count, float gain);

void AudioConvert_Volume_UnsignByte(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignByte(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignShortIntLe(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignShortIntBe(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignInt24Le(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignInt24Be(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignInt32Le(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_SignInt32Be(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_FloatLe(const void* source, int count, void* destination, float gain);
void AudioConvert_Volume_FloatBe(const void* source, int count, void* destination, float gain);

void AudioConvert_VolumeSame_UnsignByte(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignByte(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignShortIntLe(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignShortIntBe(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignInt24Le(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignInt24Be(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignInt32Le(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_SignInt32Be(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_FloatLe(void* buffer, int count, float gain);
void AudioConvert_VolumeSame_FloatBe(void* buffer, int count, float gain);

void AudioConvert_VolumeFast_UnsignByte(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeFast_SignByte(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeFast_SignShortIntLe(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeFast_SignShortIntBe(const void* source, int count, void* destination, float gain);

void AudioConvert_VolumeSameFast_UnsignByte(void* buffer, int count, float gain);
void AudioConvert_VolumeSameFast_SignByte(void* buffer, int count, float gain);
void AudioConvert_VolumeSameFast_SignShortIntLe(void* buffer, int count, float gain);

// SSE2, eight 16-bit samples or four floats a step. The 16-bit floating-point pair always
// saturates. The fixed-point pair sends gains from 0 to 1.0 to the _dec_ loops, which keep 14
// fractional bits of the gain ((v * trunc(gain * 16384)) >> 14, so a result can sit a step away
// from the plain fixed-point routine), and every other gain to the floating-point pair.
void AudioConvert_Volume_SignShortIntLeSse2(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeSame_SignShortIntLeSse2(void* buffer, int count, float gain);
void AudioConvert_Volume_FloatLeSse2(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeSame_FloatLeSse2(void* buffer, int count, float gain);
void AudioConvert_VolumeFast_SignShortIntLeSse2(const void* source, int count, void* destination, float gain);
void AudioConvert_VolumeSameFast_SignShortIntLeSse2(void* buffer, int count, float gain);
void AudioConvert_VolumeFast_SignShortIntLe_dec_Sse2(const void* source, int count, void* destination,
                                                     float gain);
void AudioConvert_VolumeSameFast_SignShortIntLe_dec_Sse2(void* buffer, int count, float gain);
