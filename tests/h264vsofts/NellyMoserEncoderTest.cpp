/*
 * Feeds sample buffers to the encoder and checks the intermediate results it exposes after Encode:
 * coefficients against a directly computed transform, band indices for silence, and bit counts
 * against the budget. WriteBits is tested alone on a small buffer. Random input comes from engines
 * with fixed seeds, so a failure repeats with the same standard library.
 */
#include "h264vsofts/NellyMoserEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<int16_t> randomSamples(std::mt19937& random, int amplitude) {
    // The amplitude must not exceed 32767, or the cast to int16_t below would change values.
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<int16_t> samples(NellyMoserEncoder::kInputSamples);
    for (auto& s : samples)
        s = int16_t(sample(random));
    return samples;
}

TEST(NellyMoserEncoder, CoefficientsAreTheWindowedMdct) {
    std::mt19937 random(3);
    const auto samples = randomSamples(random, 20000);
    NellyMoserEncoder encoder;
    uint8_t block[64];
    encoder.Encode(samples.data(), block);
    const double pi = std::numbers::pi;
    for (int set = 0; set < 2; ++set) {
        double worst = 0;
        for (int k = 0; k < 128; ++k) {
            double sum = 0;
            // Set 0 covers samples 0 to 255 and set 1 samples 128 to 383, so the windows overlap
            // by half. The shift of 64 is half the 128 coefficients, as in the usual MDCT, and the
            // division by 8 matches the encoder's scale.
            for (int n = 0; n < 256; ++n)
                sum += std::sin((n + 0.5) * pi / 256) * samples[size_t(set * 128 + n)] *
                       std::cos(pi / 128 * (n + 0.5 + 64) * (k + 0.5));
            worst = std::max(worst, std::fabs(sum / 8 - encoder.coefficients(set)[k]));
        }
        // Single precision on values of some ten thousands.
        EXPECT_LT(worst, 0.05) << "set " << set;
    }
}

TEST(NellyMoserEncoder, SilenceTakesTheFirstIndices) {
    const std::vector<int16_t> silence(NellyMoserEncoder::kInputSamples, 0);
    NellyMoserEncoder encoder;
    uint8_t block[64];
    encoder.Encode(silence.data(), block);
    for (int band = 0; band < NellyMoserEncoder::kBands; ++band)
        EXPECT_EQ(encoder.bandIndices()[band], 0) << band;
    for (int b : {0, 1, 2})
        EXPECT_EQ(block[b], 0) << b;
}

TEST(NellyMoserEncoder, NeverMoreThan198BitsASet) {
    std::mt19937 random(11);
    NellyMoserEncoder encoder;
    uint8_t block[64];
    int exact = 0;
    for (int round = 0; round < 300; ++round) {
        // Quiet, medium and full-scale noise take turns, so one encoder meets sudden changes of
        // level.
        const auto samples = randomSamples(random, round % 3 == 0 ? 300 : round % 3 == 1 ? 8000 : 32767);
        encoder.Encode(samples.data(), block);
        const int* bits = encoder.bitCounts();
        const int total = std::accumulate(bits, bits + NellyMoserEncoder::kFilledPositions, 0);
        EXPECT_LE(total, NellyMoserEncoder::kSetBits) << round;
        exact += total == NellyMoserEncoder::kSetBits;
        for (int i = 0; i < NellyMoserEncoder::kFilledPositions; ++i) {
            EXPECT_GE(bits[i], 0);
            EXPECT_LE(bits[i], 6);
        }
    }
    // The search reaches the budget itself for most blocks, not only by the final cut.
    EXPECT_GT(exact, 100);
}

TEST(NellyMoserEncoder, FieldsArePackedLowBitFirst) {
    uint8_t buffer[4] = {};
    int position = 0;
    // The value 5 fills bits 0 to 5. The low two bits of 3 then land in bits 6 and 7, giving 0x05
    // + 0xC0 = 0xC5, and its three zero bits open the next byte.
    NellyMoserEncoder::WriteBits(buffer, position, 6, 5);
    NellyMoserEncoder::WriteBits(buffer, position, 5, 3);
    EXPECT_EQ(buffer[0], 0xC5);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(position, 11);
    // Starts at bit 11, so five ones fill bits 3 to 7 of byte 1: 0xF8.
    NellyMoserEncoder::WriteBits(buffer, position, 5, 0x1f);
    EXPECT_EQ(buffer[1], 0xf8);
    EXPECT_EQ(position, 16);
}

} // namespace
