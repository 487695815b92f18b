/*
 * Checks what the gain routines do to single samples: rounding, limiting, silence and unusual
 * gains. The 16-bit table sets the floating-point results beside those of the plain and SSE2
 * fixed-point routines, so that their intended differences are written down next to each other.
 * The other formats are given as raw bytes, which tests byte order together with the arithmetic.
 * In-place routines run on copies, so the table rows stay unchanged.
 */
#include "audio/AudioConvertVolume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The value is passed by copy, so the routine can work in place without touching the caller's
// sample.
int16_t gain16(VolumeInSameRoutine routine, int16_t value, float gain) {
    routine(&value, 1, gain);
    return value;
}

TEST(Gain, SixteenBitTable) {
    struct Case {
        const char* name;
        int16_t in;
        float gain;
        // Floating point truncates toward zero and the fixed-point shift rounds down: -3 * 1.5 =
        // -4.5 becomes -4 or -5. In these rows the SSE2 fixed-point result equals the plain one
        // for gains up to 1 and the floating one above 1, which is why it has its own column.
        int16_t floating, fixed, fixedSse2;
    } cases[] = {
        {"half of -32768", -32768, 0.5f, -16384, -16384, -16384},
        {"half of 1", 1, 0.5f, 0, 0, 0},
        {"half of -1: truncation against arithmetic shift", -1, 0.5f, 0, -1, -1},
        {"double limits upward", 20000, 2.0f, 32767, 32767, 32767},
        {"double limits downward", -20000, 2.0f, -32768, -32768, -32768},
        {"gain 200 acts as 128 in fixed point", 100, 200.0f, 20000, 12800, 20000},
        {"silence", 12345, 0.0f, 0, 0, 0},
        {"0.75 of full scale", 32767, 0.75f, 24575, 24575, 24575},
        {"1.5 of -3 rounds each way", -3, 1.5f, -4, -5, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gain16(AudioConvert_VolumeSame_SignShortIntLe, c.in, c.gain), c.floating);
        // The SSE2 exact routine shares the floating column: unlike the fast pair, it may not
        // differ from its plain counterpart.
        EXPECT_EQ(gain16(AudioConvert_VolumeSame_SignShortIntLeSse2, c.in, c.gain), c.floating);
        EXPECT_EQ(gain16(AudioConvert_VolumeSameFast_SignShortIntLe, c.in, c.gain), c.fixed);
        EXPECT_EQ(gain16(AudioConvert_VolumeSameFast_SignShortIntLeSse2, c.in, c.gain), c.fixedSse2);
        int16_t out = 0;
        AudioConvert_Volume_SignShortIntLe(&c.in, 1, &out, c.gain);
        EXPECT_EQ(out, c.floating);
        AudioConvert_VolumeFast_SignShortIntLe(&c.in, 1, &out, c.gain);
        EXPECT_EQ(out, c.fixed);
    }
}

TEST(Gain, OtherFormats) {
    struct Case {
        const char* name;
        VolumeInSameRoutine routine;
        std::vector<uint8_t> in;
        float gain;
        // Unsigned bytes are scaled around 128: 250 is 122, doubled 244, limited to 127 and stored
        // as 255, while 0 is -128, halved to -64 and stored as 64. Little-endian 00 00 80 is
        // -8388608, and half of it is stored as 00 00 C0. Floats may exceed 1: 1.0 times 4 stays
        // 4.0.
        std::vector<uint8_t> out;
    } cases[] = {
        {"u8 250 doubled limits", AudioConvert_VolumeSame_UnsignByte, {250}, 2.0f, {255}},
        {"u8 0 halved", AudioConvert_VolumeSame_UnsignByte, {0}, 0.5f, {64}},
        {"u8 silence at gain 0", AudioConvert_VolumeSame_UnsignByte, {17}, 0.0f, {128}},
        {"u8 fixed 250 doubled", AudioConvert_VolumeSameFast_UnsignByte, {250}, 2.0f, {255}},
        {"u8 fixed 0 halved", AudioConvert_VolumeSameFast_UnsignByte, {0}, 0.5f, {64}},
        {"u8 fixed silence", AudioConvert_VolumeSameFast_UnsignByte, {3}, 0.0f, {128}},
        {"s8 fixed -100 doubled", AudioConvert_VolumeSameFast_SignByte, {uint8_t(-100)}, 2.0f, {0x80}},
        {"s8 fixed huge gain", AudioConvert_VolumeSameFast_SignByte, {1}, 1e6f, {127}},
        {"s16 be doubled", AudioConvert_VolumeSame_SignShortIntBe, {0x4E, 0x20}, 2.0f, {0x7F, 0xFF}},
        {"s24 le halved", AudioConvert_VolumeSame_SignInt24Le, {0x00, 0x00, 0x80}, 0.5f, {0x00, 0x00, 0xC0}},
        {"s24 be limited", AudioConvert_VolumeSame_SignInt24Be, {0x40, 0x00, 0x00}, 3.0f, {0x7F, 0xFF, 0xFF}},
        {"s32 le limited", AudioConvert_VolumeSame_SignInt32Le, {0, 0, 0, 0x80}, 2.0f, {0, 0, 0, 0x80}},
        {"s32 be doubled", AudioConvert_VolumeSame_SignInt32Be, {0, 0, 1, 0}, 2.0f, {0, 0, 2, 0}},
        {"float le not limited",
         AudioConvert_VolumeSame_FloatLe,
         {0, 0, 0x80, 0x3F},
         4.0f,
         {0, 0, 0x80, 0x40}},
        {"float be halved", AudioConvert_VolumeSame_FloatBe, {0x3F, 0x80, 0, 0}, 0.5f, {0x3F, 0, 0, 0}},
        {"float le sse2", AudioConvert_VolumeSame_FloatLeSse2, {0, 0, 0x80, 0x3F}, -1.0f, {0, 0, 0x80, 0xBF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer = c.in;
        // The count is in samples, not bytes, so 1 covers one to four bytes depending on the
        // format.
        c.routine(buffer.data(), 1, c.gain);
        EXPECT_EQ(buffer, c.out);
    }
}

TEST(Gain, ZeroCountAndNanGainsStayInRange) {
    int16_t value = 1234;
    AudioConvert_VolumeSame_SignShortIntLe(&value, 0, 3.0f);
    EXPECT_EQ(value, 1234);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (VolumeInSameRoutine routine :
         {AudioConvert_VolumeSame_SignShortIntLe, AudioConvert_VolumeSame_SignShortIntLeSse2}) {
        int16_t v = 1000;
        routine(&v, 1, nan);
        EXPECT_EQ(v, 0); // a NaN product is silence
    }
    int16_t fixed = 1000;
    // With the gain held at 128, as in the table above, 1000 * 128 = 128000 is limited to 32767. A
    // NaN gain is thus silent in the floating routines but loud in this one.
    AudioConvert_VolumeSameFast_SignShortIntLe(&fixed, 1, nan);
    EXPECT_EQ(fixed, 32767); // acts as the largest gain
}

} // namespace
