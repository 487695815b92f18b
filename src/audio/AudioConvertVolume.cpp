/*
 * Multiplies PCM samples by a gain, with one thin entry point per sample format that fixes the
 * format at compile time. The template argument numbers formats as AudioFormatString does, so 2 is
 * 16-bit little-endian and 9 is big-endian float. applyGain carries the floating-point rules for
 * formats 0 to 9, and applyFixedGain the integer rules for formats 0 to 3. No state is kept
 * between calls.
 */
#include "audio/AudioConvertVolume.h"

#include "audio/GainRules.h"

using namespace sample_codec;

void AudioConvert_Volume_UnsignByte(const void* s, int n, void* d, float gain) {
    applyGain<0>(s, n, d, gain);
}
// The in-place form passes the buffer as both source and destination. That works because samples
// keep their width, so each result goes back where its input was read.
void AudioConvert_VolumeSame_UnsignByte(void* b, int n, float gain) {
    applyGain<0>(b, n, b, gain);
}
void AudioConvert_Volume_SignByte(const void* s, int n, void* d, float gain) {
    applyGain<1>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignByte(void* b, int n, float gain) {
    applyGain<1>(b, n, b, gain);
}
void AudioConvert_Volume_SignShortIntLe(const void* s, int n, void* d, float gain) {
    applyGain<2>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignShortIntLe(void* b, int n, float gain) {
    applyGain<2>(b, n, b, gain);
}
void AudioConvert_Volume_SignShortIntBe(const void* s, int n, void* d, float gain) {
    applyGain<3>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignShortIntBe(void* b, int n, float gain) {
    applyGain<3>(b, n, b, gain);
}
void AudioConvert_Volume_SignInt24Le(const void* s, int n, void* d, float gain) {
    applyGain<4>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignInt24Le(void* b, int n, float gain) {
    applyGain<4>(b, n, b, gain);
}
void AudioConvert_Volume_SignInt24Be(const void* s, int n, void* d, float gain) {
    applyGain<5>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignInt24Be(void* b, int n, float gain) {
    applyGain<5>(b, n, b, gain);
}
// Up to gain 1.0 this byte order works in single precision, whose 24-bit significand rounds large
// samples: 16777217 becomes 16777216. The big-endian routine uses double, so the two can differ in
// the low bits.
void AudioConvert_Volume_SignInt32Le(const void* s, int n, void* d, float gain) {
    applyGain<6>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignInt32Le(void* b, int n, float gain) {
    applyGain<6>(b, n, b, gain);
}
void AudioConvert_Volume_SignInt32Be(const void* s, int n, void* d, float gain) {
    applyGain<7>(s, n, d, gain);
}
void AudioConvert_VolumeSame_SignInt32Be(void* b, int n, float gain) {
    applyGain<7>(b, n, b, gain);
}
void AudioConvert_Volume_FloatLe(const void* s, int n, void* d, float gain) {
    applyGain<8>(s, n, d, gain);
}
void AudioConvert_VolumeSame_FloatLe(void* b, int n, float gain) {
    applyGain<8>(b, n, b, gain);
}
void AudioConvert_Volume_FloatBe(const void* s, int n, void* d, float gain) {
    applyGain<9>(s, n, d, gain);
}
void AudioConvert_VolumeSame_FloatBe(void* b, int n, float gain) {
    applyGain<9>(b, n, b, gain);
}
// The shift rounds down where applyGain truncates toward zero. At gain 0.5, a sample of -3 gives
// (-3 * 32768) >> 16 = -2 here, but -1 there.
void AudioConvert_VolumeFast_UnsignByte(const void* s, int n, void* d, float gain) {
    applyFixedGain<0>(s, n, d, gain);
}
void AudioConvert_VolumeFast_SignByte(const void* s, int n, void* d, float gain) {
    applyFixedGain<1>(s, n, d, gain);
}
void AudioConvert_VolumeFast_SignShortIntLe(const void* s, int n, void* d, float gain) {
    applyFixedGain<2>(s, n, d, gain);
}
void AudioConvert_VolumeFast_SignShortIntBe(const void* s, int n, void* d, float gain) {
    applyFixedGain<3>(s, n, d, gain);
}
void AudioConvert_VolumeSameFast_UnsignByte(void* b, int n, float gain) {
    applyFixedGain<0>(b, n, b, gain);
}
void AudioConvert_VolumeSameFast_SignByte(void* b, int n, float gain) {
    applyFixedGain<1>(b, n, b, gain);
}
void AudioConvert_VolumeSameFast_SignShortIntLe(void* b, int n, float gain) {
    applyFixedGain<2>(b, n, b, gain);
}
