/*
 * Checks the lookup tables behind sample format conversion and gain: which routine sits in which
 * cell for each combination of fast mode and SIMD. Format numbers 0 to 9 index the tables, so the
 * tests use plain integers and cast them where the interface wants the enum. Routines are compared
 * by address, which shows the choice made at initialisation without running them. A last test runs
 * conversions through a context to pin down copying and empty calls.
 */
#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertContext.h"
#include "audio/AudioFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast also lets the tables below ask about values outside the valid range, such as -1 and
// 255.
SampleFormat F(int value) {
    return SampleFormat(value);
}

// Value 10 is an end marker that still reports 32 bits, while 11, -1 and 255 report 0. A width
// above 0 is therefore no proof that a format is valid.
TEST(AudioFormat, NamesWidthsAndGenericFormats) {
    struct Case {
        int format;
        const char* name;
        int bits;
    } cases[] = {{0, "8bit Unsigned", 8},   {1, "8bit Signed", 8},     {2, "16bit Le", 16},
                 {3, "16bit Be", 16},       {4, "24bit Le", 24},       {5, "24bit Be", 24},
                 {6, "32bit Le", 32},       {7, "32bit Be", 32},       {8, "32bit Float Le", 32},
                 {9, "32bit Float Be", 32}, {10, "Invalid (Max)", 32}, {11, "Invalid", 0},
                 {-1, "Invalid", 0},        {255, "Invalid", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_STREQ(AudioFormatString(F(c.format)), c.name);
        EXPECT_EQ(AudioFormatBits(F(c.format)), c.bits);
    }
    // A width without a format of its own yields 10, and 32 bits yields the integer format 6, not
    // the float format 8. Since 10 itself reports 32 bits, a caller has to compare the result with
    // 10 to notice the failure.
    struct Generic {
        int bits, format;
    } generic[] = {{8, 0}, {16, 2}, {24, 4}, {32, 6}, {20, 10}, {0, 10}, {64, 10}};
    for (const Generic& g : generic)
        EXPECT_EQ(AudioFormatByBitsGeneric(g.bits), F(g.format)) << g.bits;
}

TEST(AudioConvertContext, TablesHoldThePlainRoutinesWithNoSimdAndTheTwinsOtherwise) {
    // The flag must be cleared first, because the processor check and the second context below
    // both rely on SIMD being enabled.
    SetSimdDisabledForTesting(false);
    ASSERT_TRUE(SSE2Support()) << "this test expects an SSE2 processor";
    const auto plain = AudioConvertInit(true, true);
    const auto simd = AudioConvertInit(true, false);
    // Lists the 18 source and destination pairs that have an SSE2 routine. The pair 2 to 3 expects
    // the routine named for the opposite direction: swapping the two bytes of a sample is its own
    // inverse, so one routine serves both.
    struct Twin {
        int s, d;
        SampleConverter plain, simd;
    } twins[] = {
        {0, 2, AudioConvert_UnsignByte_SignShortIntLe, AudioConvert_UnsignByte_SignShortIntLeSse2},
        {0, 3, AudioConvert_UnsignByte_SignShortIntBe, AudioConvert_UnsignByte_SignShortIntBeSse2},
        {1, 0, AudioConvert_SignByte_UnsignByte, AudioConvert_SignByte_UnsignByteSse2},
        {1, 2, AudioConvert_SignByte_SignShortIntLe, AudioConvert_SignByte_SignShortIntLeSse2},
        {1, 3, AudioConvert_SignByte_SignShortIntBe, AudioConvert_SignByte_SignShortIntBeSse2},
        {2, 0, AudioConvert_SignShortIntLe_UnsignByte, AudioConvert_SignShortIntLe_UnsignByteSse2},
        {2, 3, AudioConvert_SignShortIntLe_SignShortIntBe, AudioConvert_SignShortIntBe_SignShortIntLeSse2},
        {3, 2, AudioConvert_SignShortIntBe_SignShortIntLe, AudioConvert_SignShortIntBe_SignShortIntLeSse2},
        {6, 2, AudioConvert_SignInt32Le_SignShortIntLe, AudioConvert_SignInt32Le_SignShortIntLeSse2},
        {7, 2, AudioConvert_SignInt32Be_SignShortIntLe, AudioConvert_SignInt32Be_SignShortIntLeSse2},
        {8, 0, AudioConvert_FloatLe_UnsignByte, AudioConvert_FloatLe_UnsignByteSse2},
        {8, 1, AudioConvert_FloatLe_SignByte, AudioConvert_FloatLe_SignByteSse2},
        {8, 2, AudioConvert_FloatLe_SignShortIntLe, AudioConvert_FloatLe_SignShortIntLeSse2},
        {8, 3, AudioConvert_FloatLe_SignShortIntBe, AudioConvert_FloatLe_SignShortIntBeSse2},
        {9, 0, AudioConvert_FloatBe_UnsignByte, AudioConvert_FloatBe_UnsignByteSse2},
        {9, 1, AudioConvert_FloatBe_SignByte, AudioConvert_FloatBe_SignByteSse2},
        {9, 2, AudioConvert_FloatBe_SignShortIntLe, AudioConvert_FloatBe_SignShortIntLeSse2},
        {9, 3, AudioConvert_FloatBe_SignShortIntBe, AudioConvert_FloatBe_SignShortIntBeSse2},
    };
    int simdCells = 0;
    for (int s = 0; s < 10; ++s) {
        for (int d = 0; d < 10; ++d) {
            SCOPED_TRACE(std::to_string(s) + "->" + std::to_string(d));
            const SampleConverter p = plain->sampleFormatTable[s][d];
            const SampleConverter v = simd->sampleFormatTable[s][d];
            // All 100 cells must be filled, the ten same-format ones included.
            EXPECT_NE(p, AudioConvert_Null);
            const Twin* twin = nullptr;
            for (const Twin& t : twins)
                if (t.s == s && t.d == d)
                    twin = &t;
            if (twin) {
                EXPECT_EQ(p, twin->plain);
                EXPECT_EQ(v, twin->simd);
                ++simdCells;
            } else {
                // A pair that is not listed must hold the same routine in both tables, so a newly
                // added SSE2 routine fails here until it gets a row above.
                EXPECT_EQ(v, p);
            }
        }
    }
    // Catches mistakes in the list itself: a duplicated pair or one outside 0 to 9 would leave the
    // count below 18.
    EXPECT_EQ(simdCells, 18);
    // The loop only compares the two tables for unlisted pairs, so the same wrong routine in both
    // would pass it. These two cells are checked by name.
    EXPECT_EQ(plain->sampleFormatTable[2][8], AudioConvert_SignShortIntLe_FloatLe);
    EXPECT_EQ(plain->sampleFormatTable[6][7], AudioConvert_SignInt32Le_SignInt32Be);
}

TEST(AudioConvertContext, GainTablesFollowSimdAndFastMode) {
    struct Case {
        bool fast, noSimd;
        // The digit in each member name is the format index that it is compared with below. Fast
        // mode changes formats 0 and 2. Format 8 uses its SSE2 routine only in exact mode with
        // SIMD; in fast mode it falls back to the plain one. Format 3 is the same in all four
        // rows.
        VolumeRoutine volume2, volume8;
        VolumeInSameRoutine same0, same2, same3, same8;
    } cases[] = {
        {false, true, AudioConvert_Volume_SignShortIntLe, AudioConvert_Volume_FloatLe,
         AudioConvert_VolumeSame_UnsignByte, AudioConvert_VolumeSame_SignShortIntLe,
         AudioConvert_VolumeSame_SignShortIntBe, AudioConvert_VolumeSame_FloatLe},
        {true, true, AudioConvert_VolumeFast_SignShortIntLe, AudioConvert_Volume_FloatLe,
         AudioConvert_VolumeSameFast_UnsignByte, AudioConvert_VolumeSameFast_SignShortIntLe,
         AudioConvert_VolumeSame_SignShortIntBe, AudioConvert_VolumeSame_FloatLe},
        {false, false, AudioConvert_Volume_SignShortIntLeSse2, AudioConvert_Volume_FloatLeSse2,
         AudioConvert_VolumeSame_UnsignByte, AudioConvert_VolumeSame_SignShortIntLeSse2,
         AudioConvert_VolumeSame_SignShortIntBe, AudioConvert_VolumeSame_FloatLeSse2},
        {true, false, AudioConvert_VolumeFast_SignShortIntLeSse2, AudioConvert_Volume_FloatLe,
         AudioConvert_VolumeSameFast_UnsignByte, AudioConvert_VolumeSameFast_SignShortIntLeSse2,
         AudioConvert_VolumeSame_SignShortIntBe, AudioConvert_VolumeSame_FloatLe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fast ? "fast" : "exact") + (c.noSimd ? " plain" : " simd"));
        const auto context = AudioConvertInit(c.fast, c.noSimd);
        EXPECT_EQ(context->volumeTable[2], c.volume2);
        EXPECT_EQ(context->volumeTable[8], c.volume8);
        EXPECT_EQ(context->volumeInSameTable[0], c.same0);
        EXPECT_EQ(context->volumeInSameTable[2], c.same2);
        EXPECT_EQ(context->volumeInSameTable[3], c.same3);
        EXPECT_EQ(context->volumeInSameTable[8], c.same8);
        // Formats 4 and 9 must keep one routine whatever the two switches say, so they need no
        // column in the table.
        EXPECT_EQ(context->volumeTable[4], AudioConvert_Volume_SignInt24Le);
        EXPECT_EQ(context->volumeInSameTable[9], AudioConvert_VolumeSame_FloatBe);
    }
}

TEST(AudioConvertContext, SameFormatCopiesAndZeroCountWritesNothing) {
    const auto context = AudioConvertInit(true, false);
    for (int f = 0; f < 10; ++f) {
        SCOPED_TRACE(f);
        // 48 bytes divide evenly by sample widths of 1, 2, 3 and 4, so each format fills the whole
        // buffer and the comparison leaves no remainder out.
        std::vector<uint8_t> source(48), out(48, 0xEE);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 37 + 11);
        AudioConvertSampleFormat(*context, F(f), F(f), source.data(), out.data(),
                                 48 / AudioFormatBytes(F(f)));
        EXPECT_EQ(out, source);
        std::vector<uint8_t> untouched(8, 0xEE);
        // With a count of 0 neither a real conversion nor, when the format is 8, the copy may
        // touch the output; the 0xEE bytes would show a write.
        AudioConvertSampleFormat(*context, F(8), F(f), source.data(), untouched.data(), 0);
        EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xEE));
    }
}

} // namespace
