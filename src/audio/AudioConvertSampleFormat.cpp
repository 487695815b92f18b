/*
 * Gives each of the 100 pairs of source and destination format a plain function of its own, so
 * that a table can hold them all. Each wrapper forwards its buffers and sample count unchanged to
 * sample_codec::convertSamples and differs in the two template arguments, the source format number
 * first and the destination number second. These numbers are also the row and column at which
 * kPlainConverters lists the function. AudioConvertSampleFormat looks up the pair at run time and
 * reaches the wrapper unless AudioConvertInit has put an SSE2 routine in that cell.
 */
#include "audio/AudioConvertSampleFormat.h"

#include "audio/SampleConverters.h"

// Every named converter is one instance of the conversion template.

void AudioConvert_UnsignByte_UnsignByte(const void* s, void* d, int n) {
    // Equal formats get a wrapper too, so the table lookup needs no special case for them; the
    // same holds along the whole diagonal up to <9, 9>.
    sample_codec::convertSamples<0, 0>(s, d, n);
}
// The template arguments are not interchangeable: <0, 1> reads unsigned and writes signed bytes,
// <1, 0> the reverse. A swapped pair would still compile, because all wrappers share one
// signature.
void AudioConvert_UnsignByte_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 1>(s, d, n);
}
// This cell, [0][2], and the next, [0][3], are taken over by SSE2 routines when the context allows
// them. The plain wrappers remain in use when noSimd is set or the processor lacks SSE2, so a
// change to the conversion has to be made on both paths.
void AudioConvert_UnsignByte_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 2>(s, d, n);
}
void AudioConvert_UnsignByte_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 3>(s, d, n);
}
// From here to the end of row 0 kSse2Cells has no entry, so these six wrappers run on every
// processor.
void AudioConvert_UnsignByte_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 4>(s, d, n);
}
void AudioConvert_UnsignByte_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 5>(s, d, n);
}
void AudioConvert_UnsignByte_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 6>(s, d, n);
}
void AudioConvert_UnsignByte_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 7>(s, d, n);
}
void AudioConvert_UnsignByte_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 8>(s, d, n);
}
void AudioConvert_UnsignByte_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<0, 9>(s, d, n);
}
// In row 1, columns 0, 2 and 3 have SSE2 replacements. The opposite direction, [0][1], has none,
// so the two conversions between the byte formats can run on different code.
void AudioConvert_SignByte_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 0>(s, d, n);
}
void AudioConvert_SignByte_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 1>(s, d, n);
}
void AudioConvert_SignByte_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 2>(s, d, n);
}
void AudioConvert_SignByte_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 3>(s, d, n);
}
// n counts single samples, not frames or bytes: 480 stereo frames are 960 samples. The destination
// needs room for that many samples of the wider format, so a buffer sized for the byte source is
// too small.
void AudioConvert_SignByte_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 4>(s, d, n);
}
void AudioConvert_SignByte_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 5>(s, d, n);
}
void AudioConvert_SignByte_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 6>(s, d, n);
}
void AudioConvert_SignByte_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 7>(s, d, n);
}
void AudioConvert_SignByte_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 8>(s, d, n);
}
void AudioConvert_SignByte_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<1, 9>(s, d, n);
}
void AudioConvert_SignShortIntLe_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 0>(s, d, n);
}
void AudioConvert_SignShortIntLe_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 1>(s, d, n);
}
void AudioConvert_SignShortIntLe_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 2>(s, d, n);
}
// With SSE2 this cell runs AudioConvert_SignShortIntBe_SignShortIntLeSse2, whose name gives the
// other direction. Both directions exchange two bytes: 0x1234 is stored as 34 12 in little-endian
// and as 12 34 in big-endian order.
void AudioConvert_SignShortIntLe_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 3>(s, d, n);
}
// Each 16-bit value has room in 24 bits, in 32 bits and in the 24 significant bits of a 4-byte
// float, so widening from rows 2 and 3 need not lose detail.
void AudioConvert_SignShortIntLe_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 4>(s, d, n);
}
void AudioConvert_SignShortIntLe_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 5>(s, d, n);
}
void AudioConvert_SignShortIntLe_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 6>(s, d, n);
}
void AudioConvert_SignShortIntLe_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 7>(s, d, n);
}
void AudioConvert_SignShortIntLe_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 8>(s, d, n);
}
void AudioConvert_SignShortIntLe_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<2, 9>(s, d, n);
}
// Row 3 has less SSE2 cover than row 2: column 2 alone is replaced, so big-endian 16-bit input
// going to bytes takes the plain wrappers on every processor.
void AudioConvert_SignShortIntBe_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 0>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 1>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 2>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 3>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 4>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 5>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 6>(s, d, n);
}
void AudioConvert_SignShortIntBe_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 7>(s, d, n);
}
void AudioConvert_SignShortIntBe_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 8>(s, d, n);
}
void AudioConvert_SignShortIntBe_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<3, 9>(s, d, n);
}
// Rows 4 and 5 have no SSE2 cells, so for 24-bit input the twenty wrappers from here to <5, 9> do
// the work on every processor.
void AudioConvert_SignInt24Le_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 0>(s, d, n);
}
void AudioConvert_SignInt24Le_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 1>(s, d, n);
}
void AudioConvert_SignInt24Le_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 2>(s, d, n);
}
void AudioConvert_SignInt24Le_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 3>(s, d, n);
}
void AudioConvert_SignInt24Le_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 4>(s, d, n);
}
void AudioConvert_SignInt24Le_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 5>(s, d, n);
}
void AudioConvert_SignInt24Le_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 6>(s, d, n);
}
void AudioConvert_SignInt24Le_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 7>(s, d, n);
}
void AudioConvert_SignInt24Le_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 8>(s, d, n);
}
void AudioConvert_SignInt24Le_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<4, 9>(s, d, n);
}
// Format 5 is the big-endian partner of format 4. From 2 upwards an even number is little-endian
// and the odd number after it is the same sample type in big-endian order, which helps when
// checking a pair of arguments against a function name.
void AudioConvert_SignInt24Be_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 0>(s, d, n);
}
void AudioConvert_SignInt24Be_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 1>(s, d, n);
}
void AudioConvert_SignInt24Be_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 2>(s, d, n);
}
void AudioConvert_SignInt24Be_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 3>(s, d, n);
}
void AudioConvert_SignInt24Be_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 4>(s, d, n);
}
void AudioConvert_SignInt24Be_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 5>(s, d, n);
}
void AudioConvert_SignInt24Be_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 6>(s, d, n);
}
void AudioConvert_SignInt24Be_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 7>(s, d, n);
}
void AudioConvert_SignInt24Be_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 8>(s, d, n);
}
void AudioConvert_SignInt24Be_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<5, 9>(s, d, n);
}
// A 32-bit sample has 2^32 levels and a byte has 256, so on average 16777216 inputs share one
// output, and converting there and back cannot restore every source value.
void AudioConvert_SignInt32Le_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 0>(s, d, n);
}
void AudioConvert_SignInt32Le_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 1>(s, d, n);
}
void AudioConvert_SignInt32Le_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 2>(s, d, n);
}
void AudioConvert_SignInt32Le_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 3>(s, d, n);
}
void AudioConvert_SignInt32Le_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 4>(s, d, n);
}
void AudioConvert_SignInt32Le_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 5>(s, d, n);
}
void AudioConvert_SignInt32Le_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 6>(s, d, n);
}
void AudioConvert_SignInt32Le_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 7>(s, d, n);
}
// A 4-byte float holds 24 significant bits, so not every 32-bit value can be kept apart: as
// floats, 16777216 and 16777217 are equal.
void AudioConvert_SignInt32Le_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 8>(s, d, n);
}
void AudioConvert_SignInt32Le_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<6, 9>(s, d, n);
}
void AudioConvert_SignInt32Be_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 0>(s, d, n);
}
void AudioConvert_SignInt32Be_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 1>(s, d, n);
}
// Column 2 is the one cell with an SSE2 replacement in row 7, as it is in row 6. The big-endian
// 16-bit target in the next wrapper has none and stays on the plain path.
void AudioConvert_SignInt32Be_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 2>(s, d, n);
}
void AudioConvert_SignInt32Be_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 3>(s, d, n);
}
void AudioConvert_SignInt32Be_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 4>(s, d, n);
}
void AudioConvert_SignInt32Be_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 5>(s, d, n);
}
void AudioConvert_SignInt32Be_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 6>(s, d, n);
}
void AudioConvert_SignInt32Be_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 7>(s, d, n);
}
void AudioConvert_SignInt32Be_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 8>(s, d, n);
}
void AudioConvert_SignInt32Be_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<7, 9>(s, d, n);
}
// Columns 0 to 3 are all replaced for float input, so these four wrappers serve contexts made with
// noSimd or on a processor without SSE2. The six after them, to 24-bit, 32-bit and float output,
// have no replacement.
void AudioConvert_FloatLe_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 0>(s, d, n);
}
void AudioConvert_FloatLe_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 1>(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 2>(s, d, n);
}
void AudioConvert_FloatLe_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 3>(s, d, n);
}
void AudioConvert_FloatLe_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 4>(s, d, n);
}
void AudioConvert_FloatLe_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 5>(s, d, n);
}
void AudioConvert_FloatLe_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 6>(s, d, n);
}
void AudioConvert_FloatLe_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 7>(s, d, n);
}
void AudioConvert_FloatLe_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 8>(s, d, n);
}
void AudioConvert_FloatLe_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<8, 9>(s, d, n);
}
// The same four columns are replaced as in row 8, so the byte order of float input makes no
// difference to SSE2 cover, unlike that of 16-bit input in rows 2 and 3.
void AudioConvert_FloatBe_UnsignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 0>(s, d, n);
}
void AudioConvert_FloatBe_SignByte(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 1>(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 2>(s, d, n);
}
void AudioConvert_FloatBe_SignShortIntBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 3>(s, d, n);
}
void AudioConvert_FloatBe_SignInt24Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 4>(s, d, n);
}
void AudioConvert_FloatBe_SignInt24Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 5>(s, d, n);
}
void AudioConvert_FloatBe_SignInt32Le(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 6>(s, d, n);
}
void AudioConvert_FloatBe_SignInt32Be(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 7>(s, d, n);
}
void AudioConvert_FloatBe_FloatLe(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 8>(s, d, n);
}
// This is the last cell, [9][9]. An eleventh format would need a new row and column of wrappers
// here and in kPlainConverters, and larger converter and gain tables in AudioConvertContext, which
// are fixed at ten formats.
void AudioConvert_FloatBe_FloatBe(const void* s, void* d, int n) {
    sample_codec::convertSamples<9, 9>(s, d, n);
}
