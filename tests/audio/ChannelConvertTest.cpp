/*
 * Checks channel folding and spreading, the change between planar and interleaved layout, and the
 * addition of dither noise, all on small buffers with results worked out by hand. A shared helper
 * sends one 16-bit frame through the channel converter and returns the output for comparison with
 * a table row. The tests that cover both the plain and the SSE2 path switch a shared flag, and
 * they end by enabling SIMD again because later tests read the same state.
 */
#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertChannels.h"
#include "audio/AudioConvertDither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CF = ChannelFormat;

// The output starts at -7, so a rule that writes nothing can be told from one that writes 0. The
// call passes 2 bytes per sample and one frame, and the source channel count is the size of the
// frame.
std::vector<int16_t> convert(CF from, const std::vector<int16_t>& frame, CF to, int toChannels) {
    const int channels = int(frame.size());
    std::vector<int16_t> out(size_t(toChannels), int16_t(-7));
    AudioConvertChannelCount(from, channels, frame.data(), 2, 1, to, toChannels, out.data());
    return out;
}

// Every rule on one frame, on the plain and the SSE2 paths (which agree except for the average).
TEST(ChannelConversion, Rules) {
    struct Case {
        const char* name;
        CF from;
        std::vector<int16_t> in;
        CF to;
        int toChannels;
        // Folding adds channels: 5.1 to stereo gives 100 + 300 + 400 + 500 = 1300 and 200 + 300 +
        // 400 + 600 = 1500, so channels 2 and 3 reach both sides. Six to four gives 1 + 5, 2 + 6
        // and then 3 + 4 twice. Going up, mono is repeated and stereo alternates.
        std::vector<int16_t> out;
    } cases[] = {
        {"stereo sum", CF::Stereo, {1000, 3000}, CF::MonoSum, 1, {4000}},
        {"stereo average", CF::Stereo, {1000, 3000}, CF::MonoAverage, 1, {2000}},
        {"stereo left", CF::Stereo, {1000, 3000}, CF::MonoLeft, 1, {1000}},
        {"stereo right", CF::Stereo, {1000, 3000}, CF::MonoRight, 1, {3000}},
        {"stereo sum limited", CF::Stereo, {30000, 30000}, CF::MonoSum, 1, {32767}},
        {"stereo to a non-mono code writes nothing", CF::Stereo, {1, 2}, CF::Stereo, 1, {-7}},
        {"5.1 to stereo", CF::Surround51, {100, 200, 300, 400, 500, 600}, CF::Stereo, 2, {1300, 1500}},
        {"quadro to stereo", CF::Quadro, {100, 200, 300, 400}, CF::Stereo, 2, {400, 600}},
        {"three to stereo by the masks", CF::Three, {100, 200, 300}, CF::Stereo, 2, {400, 500}},
        {"mono to six", CF::MonoSum, {9}, CF::Surround51, 6, {9, 9, 9, 9, 9, 9}},
        {"mono to stereo", CF::MonoSum, {-5}, CF::Stereo, 2, {-5, -5}},
        {"stereo to six", CF::Stereo, {1, 2}, CF::Surround51, 6, {1, 2, 1, 2, 1, 2}},
        {"six to four by side", CF::Surround51, {1, 2, 3, 4, 5, 6}, CF::Quadro, 4, {6, 8, 7, 7}},
        {"six to one whatever the mode", CF::Surround51, {1, 2, 3, 4, 5, 6}, CF::MonoRight, 1, {6}},
        {"three to four copies the table's source", CF::Three, {1, 2, 3}, CF::Quadro, 4, {1, 2, 3, 2}},
        {"eight to 5.1 limits every sum",
         CF::Eight,
         {30000, 30000, 0, 0, 30000, 30000, 0, 0},
         CF::Surround51,
         6,
         {32767, 32767, 0, 0, 32767, 32767}},
    };
    for (bool disabled : {true, false}) {
        SetSimdDisabledForTesting(disabled);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (disabled ? " (plain)" : " (SSE2)"));
            // A mismatch here is not fatal, so the loops run on and the flag is set back below
            // even when a row fails.
            EXPECT_EQ(convert(c.from, c.in, c.to, c.toChannels), c.out);
        }
    }
    SetSimdDisabledForTesting(false);
}

TEST(ChannelConversion, AveragesRoundAsTheirRulesSay) {
    const int16_t frame[2] = {-3, 0};
    int16_t plain = 0, universal = 0, simd = 0;
    AudioConvert_Stereo_MonoAvg_SignShortIntLe(frame, 2, &plain, 1, 1);
    AudioConvert_Universal_MonoAvg_SignShortIntLe(frame, 2, &universal, 1, 1);
    AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(frame, 2, &simd, 1, 1);
    EXPECT_EQ(plain, -2);     // arithmetic shift
    EXPECT_EQ(universal, -1); // division toward zero
    EXPECT_EQ(simd, -2);      // (-3 >> 1) + (0 >> 1)
    // Halving before adding loses both low bits: (1 >> 1) + (1 >> 1) = 0, while (1 + 1) >> 1 = 1.
    // Pairs of odd samples therefore come out one step lower on the SSE2 path.
    const int16_t odd[2] = {1, 1};
    AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(odd, 2, &simd, 1, 1);
    EXPECT_EQ(simd, 0); // one below the plain average of 1
}

TEST(ChannelConversion, EqualCountsCopyWideSamples) {
    // Four frames of two 3-byte samples make 24 bytes. They are numbered from 1, so none equals
    // the 0 that the output starts with.
    std::vector<uint8_t> in(4 * 3 * 2), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i + 1);
    AudioConvertChannelCount(CF::Stereo, 2, in.data(), 3, 4, CF::Stereo, 2, out.data());
    EXPECT_EQ(out, in);
}

TEST(ChannelConversion, SimpleFormFoldsWithoutCodes) {
    const int16_t quadro[4] = {100, 200, 300, 400}, six[6] = {100, 200, 300, 400, 500, 600};
    const int16_t stereo[2] = {20000, 20000};
    int16_t out[2] = {};
    // Without a code the left side is 100 + 300 + 400 = 800, whereas the Quadro code gives 100 +
    // 300 = 400 for the same frame. The two entry points are not interchangeable for four
    // channels.
    AudioConvertChannelCountSimple(4, quadro, 2, 1, 2, out);
    EXPECT_EQ(out[0], 800); // masks: channels 2 and 3 stand for the centre positions
    EXPECT_EQ(out[1], 900);
    AudioConvertChannelCountSimple(6, six, 2, 1, 2, out);
    EXPECT_EQ(out[0], 1300);
    // One output channel means the limited sum, not the average: 20000 + 20000 = 40000 becomes
    // 32767.
    AudioConvertChannelCountSimple(2, stereo, 2, 1, 1, out);
    EXPECT_EQ(out[0], 32767);
}

TEST(Interleaving, PlanesToFramesAndBack) {
    const int16_t planes[6] = {1, 2, 3, 4, 5, 6};
    int16_t frames[6] = {};
    // After the buffers come 2 channels, 3 frames, 6 bytes from one plane to the next and 16 bits
    // per sample.
    AudioConvert_PlanarToPacket(planes, frames, 2, 3, 6, 16);
    EXPECT_EQ(std::vector<int16_t>(frames, frames + 6), (std::vector<int16_t>{1, 4, 2, 5, 3, 6}));
    int16_t back[6] = {};
    AudioConvert_PacketToPlanar(frames, back, 2, 3, 6, 16);
    EXPECT_EQ(std::vector<int16_t>(back, back + 6), std::vector<int16_t>(planes, planes + 6));

    // 24-bit planes with a gap after each, and a width that is not one of the four.
    const uint8_t wide[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    uint8_t packed[12] = {};
    // Planes lie 8 bytes apart but hold only 6 bytes of samples, so the second one must be found
    // by the distance, not by frames times width.
    AudioConvert_PlanarToPacket(wide, packed, 2, 2, 8, 24);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 12),
              (std::vector<uint8_t>{1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}));
    uint8_t untouched[4] = {9, 9, 9, 9};
    AudioConvert_PlanarToPacket(wide, untouched, 2, 1, 8, 20);
    EXPECT_EQ(untouched[0], 9);
}

TEST(Dither, ReachesEveryValueWithinOneStep) {
    int minusOnes = 0, zeros = 0, plusOnes = 0;
    for (int i = 0; i < kNoiseTableSize; ++i) {
        minusOnes += Noise_16le[i] == -1;
        zeros += Noise_16le[i] == 0;
        plusOnes += Noise_16le[i] == 1;
    }
    // The three counts add up to 4096, about a third for each value, so a changed table entry
    // shows up here.
    EXPECT_EQ(minusOnes, 1352);
    EXPECT_EQ(zeros, 1347);
    EXPECT_EQ(plusOnes, 1397);

    for (bool disabled : {true, false}) {
        SetSimdDisabledForTesting(disabled);
        for (int count : {0, 1, 7, 13, 64, 4099}) {
            SCOPED_TRACE(std::to_string(count) + (disabled ? " plain" : " SSE2"));
            // Only the last value is at full scale, so every position, tail included, must move
            // away from 0 somewhere over a few draws; none moves by more than one step.
            std::vector<bool> touched(size_t(count), false);
            // About a third of the noise values are 0, so a single draw may leave a position
            // unchanged; over 40 draws that becomes very unlikely.
            for (int draw = 0; draw < 40; ++draw) {
                std::vector<int16_t> zeros(size_t(count), 0);
                AudioConvert_AddNoise_16le(zeros.data(), count);
                for (int i = 0; i < count; ++i) {
                    ASSERT_LE(std::abs(zeros[size_t(i)]), 1);
                    touched[size_t(i)] = touched[size_t(i)] || zeros[size_t(i)] != 0;
                }
            }
            EXPECT_EQ(std::count(touched.begin(), touched.end(), false), 0);
            // Noise of +1 on 32767 must be limited; wrapping would give -32768 and fail the lower
            // bound.
            std::vector<int16_t> loud(size_t(count), 32767);
            AudioConvert_AddNoise_16le(loud.data(), count);
            for (int16_t v : loud)
                EXPECT_GE(v, 32766);
        }
    }
    SetSimdDisabledForTesting(false);
}

} // namespace
