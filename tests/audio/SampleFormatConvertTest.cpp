/*
 * Checks the sample format converters by value and by byte order. One sample is encoded into the
 * bytes of its source format, converted through both the plain and the SIMD table, and decoded
 * again, so the expected results can be written as ordinary numbers. Whole buffers are then
 * converted to the opposite byte order and back. The last test covers a routine that chooses its
 * own path according to the processor check.
 */
#include "ImageProcessing/CpuFeatures.h"
#include "SampleBytes.h"
#include "audio/AudioConvertContext.h"
#include "audio/AudioConvertSampleFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using sample_bytes::decode;
using sample_bytes::encode;
using sample_bytes::widthOf;

// The order is fixed: these numbers are cast to the library's format type and also index the width
// table of the byte helpers, where 8 and above mean float.
enum : int { U8 = 0, S8, S16Le, S16Be, S24Le, S24Be, S32Le, S32Be, F32Le, F32Be };

// Converts one sample with both tables and checks that they agree.
double convertOne(int source, int destination, double value) {
    const auto plain = AudioConvertInit(true, true);
    const auto simd = AudioConvertInit(true, false);
    const std::vector<uint8_t> in = encode(source, value);
    std::vector<uint8_t> a(size_t(widthOf(destination))), b(a.size());
    AudioConvertSampleFormat(*plain, SampleFormat(source), SampleFormat(destination), in.data(), a.data(), 1);
    AudioConvertSampleFormat(*simd, SampleFormat(source), SampleFormat(destination), in.data(), b.data(), 1);
    // The bytes are compared before decoding, so each row of the value table also tests that both
    // tables give identical output. Only the plain result is returned.
    EXPECT_EQ(a, b) << "plain and SSE2 tables disagree";
    return decode(destination, a.data());
}

TEST(SampleFormatConverters, ValueTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int source, destination;
        // Unsigned 8-bit values are given minus 128, so 0 is the middle and the byte 255 is 127.
        // Float to 16 bits multiplies by 32768 and truncates: -0.00002 gives -0.66 and then 0,
        // while 1.0 gives 32768 and is limited to 32767. The two 32-bit orders differ in scale:
        // 0.5 becomes 1073741823 in little-endian and 1073741824 in big-endian. Narrowing integers
        // rounds down, so -0x12345678 becomes -0x1235.
        double in, out;
    } cases[] = {
        {"u8 silence to s16", U8, S16Le, 0, 0},
        {"u8 silence to float", U8, F32Le, 0, 0.0},
        {"u8 0 to float", U8, F32Le, -128, -1.0},
        {"u8 255 to s16", U8, S16Le, 127, 32512},
        {"u8 0 to s16", U8, S16Le, -128, -32768},
        {"u8 to s8", U8, S8, 100, 100},
        {"s16 min to float", S16Le, F32Le, -32768, -1.0},
        {"s16 max to float", S16Le, F32Le, 32767, 0.999969482421875},
        {"float 1 to s16", F32Le, S16Le, 1.0, 32767},
        {"float 1 to s24", F32Le, S24Le, 1.0, 8388607},
        {"float 1 to s32le", F32Le, S32Le, 1.0, 2147483647},
        {"float 1 to s32be", F32Le, S32Be, 1.0, 2147483647},
        {"float 1 to s8", F32Le, S8, 1.0, 127},
        {"float 1 to u8", F32Le, U8, 1.0, 127},
        {"float -1 to s16", F32Le, S16Le, -1.0, -32768},
        {"float -1 to s24", F32Le, S24Le, -1.0, -8388608},
        {"float -1 to s8", F32Le, S8, -1.0, -128},
        {"float -1 to u8", F32Le, U8, -1.0, -128},
        {"float -1 to s32le", F32Le, S32Le, -1.0, -2147483647},
        {"float -1 to s32be", F32Le, S32Be, -1.0, -2147483648.0},
        {"float 0.5 to s32le", F32Le, S32Le, 0.5, 1073741823},
        {"float 0.5 to s32be", F32Le, S32Be, 0.5, 1073741824},
        {"float 1.5 to s16", F32Le, S16Le, 1.5, 32767},
        {"float -1.5 to s16", F32Le, S16Le, -1.5, -32768},
        {"float 1.5 to s32le", F32Le, S32Le, 1.5, 2147483647},
        {"float -1.5 to s32be", F32Le, S32Be, -1.5, -2147483648.0},
        {"float 0.99999 to s16", F32Le, S16Le, 0.99999, 32767},
        {"float -0.5 to s16", F32Le, S16Le, -0.5, -16384},
        {"float -0.00002 to s16", F32Le, S16Le, -0.00002, 0},
        {"float be -0.5 to s16", F32Be, S16Le, -0.5, -16384},
        {"float NaN to s16", F32Le, S16Le, nan, 0},
        {"float NaN to u8", F32Le, U8, nan, 0},
        {"float NaN to s32le", F32Le, S32Le, nan, 0},
        {"float NaN to s24be", F32Be, S24Be, nan, 0},
        {"float inf to s16", F32Le, S16Le, inf, 32767},
        {"float -inf to u8", F32Be, U8, -inf, -128},
        {"float 1e9 to s32be", F32Le, S32Be, 1e9, 2147483647},
        {"s16 0x00FF to s8", S16Le, S8, 0x00FF, 0},
        {"s16 -1 to s8", S16Le, S8, -1, -1},
        {"s24 0x123456 to u8", S24Le, U8, 0x123456, 0x12},
        {"s24 0x123456 to s16", S24Le, S16Le, 0x123456, 0x1234},
        {"s32 0x12345678 to u8", S32Le, U8, 0x12345678, 0x12},
        {"s32 0x12345678 to s24", S32Le, S24Le, 0x12345678, 0x123456},
        {"s32be 0x12345678 to s16", S32Be, S16Le, 0x12345678, 0x1234},
        {"s32be negative to s16", S32Be, S16Le, -0x12345678, -0x1235},
        {"s8 -1 to s32", S8, S32Be, -1, -16777216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because a double holds all these 32-bit integers and floats
        // without rounding. NaN appears only as an input; as an expected result it would never
        // compare equal.
        EXPECT_EQ(convertOne(c.source, c.destination, c.in), c.out);
    }
}

TEST(SampleFormatConverters, ByteOrderRoundTripsAndReversal) {
    const auto context = AudioConvertInit(true, false);
    struct Pair {
        int little, big;
    } pairs[] = {{S16Le, S16Be}, {S24Le, S24Be}, {S32Le, S32Be}, {F32Le, F32Be}};
    // 24 bytes hold 12, 8 or 6 whole samples of 2, 3 or 4 bytes, so no pair leaves bytes
    // unconverted.
    std::vector<uint8_t> start(24);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = uint8_t(i * 29 + 3);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.little);
        const int w = widthOf(p.little), count = int(start.size()) / w;
        std::vector<uint8_t> there(start.size()), back(start.size());
        AudioConvertSampleFormat(*context, SampleFormat(p.little), SampleFormat(p.big), start.data(),
                                 there.data(), count);
        // The reversal is checked byte by byte before the way back, since a round trip alone would
        // also pass if neither direction swapped anything.
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < w; ++b)
                EXPECT_EQ(there[size_t(i * w + b)], start[size_t(i * w + w - 1 - b)]);
        AudioConvertSampleFormat(*context, SampleFormat(p.big), SampleFormat(p.little), there.data(),
                                 back.data(), count);
        EXPECT_EQ(back, start);
    }
}

// The choice between the plain and the SSE2 routine must not show in the result: 0.5 * 32768 =
// 16384, -1.0 reaches -32768 and NaN becomes 0 either way.
TEST(SampleFormatConverters, BestChoiceFollowsTheProcessorAnswer) {
    const float in[3] = {0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (bool disabled : {false, true}) {
        SetSimdDisabledForTesting(disabled);
        int16_t out[3] = {};
        AudioConvert_FloatLe_SignShortIntLe_Best(in, out, 3);
        EXPECT_EQ(out[0], 16384);
        EXPECT_EQ(out[1], -32768);
        EXPECT_EQ(out[2], 0);
    }
    // Leaves SIMD enabled for tests that run later in the same process.
    SetSimdDisabledForTesting(false);
}

} // namespace
