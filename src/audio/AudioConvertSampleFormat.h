/*
 * Declares conversion routines that share one signature, so a caller can keep a chosen routine in
 * a SampleConverter and call it without knowing the formats. Both buffers are untyped, so nothing
 * checks that the routine matches the bytes behind the pointers; the choice of routine alone fixes
 * how they are read and written. The count is in samples, not frames or bytes: 480 stereo frames
 * are passed as 960. For some pairs a second routine with the suffix Sse2 takes the same arguments
 * and can stand in for the plain one. On a target without SSE2 intrinsics those names forward to
 * the plain routines, so tables can refer to them there too.
 */
#pragma once

// The sample-format converters: one routine for every ordered pair of the formats 0 to 9, named
// by the source and destination words, each writing `count` samples (all channels together) of
// the destination format from `count` samples of the source. Narrowing truncates, float output
// is limited to the destination's range and NaN converts as 0.0. Source and destination never
// overlap. The SSE2 twins give the same results; the converter table of AudioConvertContext picks
// them once per stream.

using SampleConverter = void (*)(const void* source, void* destination, int count);

// Writes nothing; the value every table cell starts from.
void AudioConvert_Null(const void* source, void* destination, int count);
// Asks the processor at every call; not in any table.
void AudioConvert_FloatLe_SignShortIntLe_Best(const void* source, void* destination, int count);

// An unsigned byte has its midpoint at 0x80, so widening flips the top bit and places the now
// signed byte at the top of the result. For 16-bit output the SSE2 twin turns 0x80 into 0, 0x00
// into -32768 and 0xFF into 32512. The last is not 32767 because the low byte is filled with zero.
void AudioConvert_UnsignByte_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignByte(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_FloatLe(const void* source, void* destination, int count);
void AudioConvert_UnsignByte_FloatBe(const void* source, void* destination, int count);

// Signed and unsigned bytes differ only in the top bit, so 0 becomes 0x80 and -128 becomes 0x00.
// For 16-bit output the byte moves unchanged into the high half: -1 becomes 0xFF00, which is -256.
void AudioConvert_SignByte_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignByte(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_SignByte_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignByte_FloatBe(const void* source, void* destination, int count);

// Keeps the high byte and flips its top bit: 0x1234 gives 0x12 and then 0x92. Dropping the low
// byte rounds downwards, not towards zero, so -1 ends at 0x7F, one below the midpoint, while +1
// ends at 0x80.
void AudioConvert_SignShortIntLe_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignByte(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_FloatBe(const void* source, void* destination, int count);

// The Be and Le words describe the order of bytes in memory, not the order of the processor. A
// big-endian source has its high byte first, so the bytes 12 34 are the sample 0x1234, and
// little-endian output of it is 34 12.
void AudioConvert_SignShortIntBe_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignByte(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignShortIntBe_FloatBe(const void* source, void* destination, int count);

// No pair with a 24-bit side has an Sse2 declaration below, so a table can hold only the plain
// routine for these formats.
void AudioConvert_SignInt24Le_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_SignInt32Be(const void* source, void* destination, int count);
// A float has 24 significant bits, enough to represent a 24-bit integer exactly. The 32-bit
// sources do not have this property.
void AudioConvert_SignInt24Le_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Le_FloatBe(const void* source, void* destination, int count);

void AudioConvert_SignInt24Be_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignInt24Be_FloatBe(const void* source, void* destination, int count);

void AudioConvert_SignInt32Le_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignByte(const void* source, void* destination, int count);
// Keeps the upper 16 bits without rounding: 0x12345678 gives 0x1234. Small values do not vanish
// evenly, since 0x0000FFFF gives 0 while -1 stays -1.
void AudioConvert_SignInt32Le_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignInt32Be(const void* source, void* destination, int count);
// A 32-bit sample can need more than the 24 significant bits of a float, so its lowest bits may be
// lost and a trip through float and back need not return the same integer.
void AudioConvert_SignInt32Le_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_FloatBe(const void* source, void* destination, int count);

void AudioConvert_SignInt32Be_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignByte(const void* source, void* destination, int count);
// The two bytes kept are the first two in memory, and they are written in reverse: 12 34 56 78
// becomes 34 12.
void AudioConvert_SignInt32Be_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_FloatLe(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_FloatBe(const void* source, void* destination, int count);

void AudioConvert_FloatLe_UnsignByte(const void* source, void* destination, int count);
// The scale is 128 but the upper limit is 127, so -1.0 gives -128, 0.5 gives 64 and 1.0 gives 127.
void AudioConvert_FloatLe_SignByte(const void* source, void* destination, int count);
// The scale is 32768: 0.5 gives 16384, -1.0 gives -32768 and 1.0 is held at 32767. Truncation here
// goes towards zero, so 0.00002 and -0.00002 (about 0.66 of a step) both give 0, unlike the
// integer pairs, which drop low bits and so round down.
void AudioConvert_FloatLe_SignShortIntLe(const void* source, void* destination, int count);
// Same values as the little-endian output with the two bytes exchanged: 0.5 is 0x4000 and is
// written as 40 00.
void AudioConvert_FloatLe_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_FloatLe_FloatLe(const void* source, void* destination, int count);
void AudioConvert_FloatLe_FloatBe(const void* source, void* destination, int count);

// The four bytes have to be reversed before any arithmetic. The bytes 3F 80 00 00 are 1.0; read in
// little-endian order they would be a number so close to zero that the output would be silent.
void AudioConvert_FloatBe_UnsignByte(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignByte(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignShortIntLe(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignShortIntBe(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignInt24Le(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignInt24Be(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignInt32Le(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignInt32Be(const void* source, void* destination, int count);
void AudioConvert_FloatBe_FloatLe(const void* source, void* destination, int count);
void AudioConvert_FloatBe_FloatBe(const void* source, void* destination, int count);

// SSE2 twins (the 16-bit byte swap serves both directions).
void AudioConvert_UnsignByte_SignShortIntLeSse2(const void* source, void* destination, int count);
// The count need not be a multiple of the vector step. These routines convert whole steps and
// finish the rest one sample at a time: with a step of 16, a count of 20 leaves four samples for
// the scalar code, and a count of 10 uses only that code.
void AudioConvert_UnsignByte_SignShortIntBeSse2(const void* source, void* destination, int count);
// Source and destination samples have the same size, and only the top bit changes.
void AudioConvert_SignByte_UnsignByteSse2(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignShortIntLeSse2(const void* source, void* destination, int count);
void AudioConvert_SignByte_SignShortIntBeSse2(const void* source, void* destination, int count);
void AudioConvert_SignShortIntLe_UnsignByteSse2(const void* source, void* destination, int count);
// Exchanging the two bytes of a sample is its own inverse, which is why one routine can fill the
// table cells of both 16-bit swap directions.
void AudioConvert_SignShortIntBe_SignShortIntLeSse2(const void* source, void* destination, int count);
void AudioConvert_SignInt32Le_SignShortIntLeSse2(const void* source, void* destination, int count);
void AudioConvert_SignInt32Be_SignShortIntLeSse2(const void* source, void* destination, int count);
// Out-of-range input is limited at both ends: -2.0 gives 0 and 2.0 gives 255. NaN gives 128, the
// midpoint, because it is replaced by 0.0 before the offset is added.
void AudioConvert_FloatLe_UnsignByteSse2(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignByteSse2(const void* source, void* destination, int count);
// This is the twin that AudioConvert_FloatLe_SignShortIntLe_Best calls when SSE2Support() returns
// true. The twins do not make that check themselves, so a caller that picks one directly must have
// made it.
void AudioConvert_FloatLe_SignShortIntLeSse2(const void* source, void* destination, int count);
void AudioConvert_FloatLe_SignShortIntBeSse2(const void* source, void* destination, int count);
void AudioConvert_FloatBe_UnsignByteSse2(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignByteSse2(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignShortIntLeSse2(const void* source, void* destination, int count);
void AudioConvert_FloatBe_SignShortIntBeSse2(const void* source, void* destination, int count);
