/*
 * Checks three small parts of H.264 streaming against bytes and numbers worked out by hand: the
 * decoder configuration record built from an SPS and a PPS, the bitrate of a byte count over a
 * time window, and access units in which each NAL unit follows its 4-byte big-endian length.
 */
#include "h264vsofts/StreamAnnouncements.h"
#include "h264vsofts/AccessUnitAssembler.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(AvcDecoderConfigurationRecord, TwelveByteSpsAndFourBytePpsMakeTwentySevenBytes) {
    std::vector<uint8_t> sps(12);
    std::iota(sps.begin(), sps.end(), uint8_t(0x67));
    sps[1] = 100; // profile_idc
    sps[2] = 0x0C;
    sps[3] = 51; // level_idc
    const std::vector<uint8_t> pps = {0x68, 0xEE, 0x3C, 0x80};

    const std::vector<uint8_t> record = AvcDecoderConfigurationRecord(sps.data(), 12, pps.data(), 4);

    // 6 leading bytes, 2 + 12 for the SPS, 1 for the PPS count and 2 + 4 for the PPS make 27.
    ASSERT_EQ(record.size(), 27u);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 100); // copied from the SPS unchanged, whatever the profile
    EXPECT_EQ(record[2], 0x0C);
    EXPECT_EQ(record[3], 51);
    // Six reserved ones and the value 3, which means 4-byte NAL lengths; the next byte is three
    // reserved ones and a count of one SPS.
    EXPECT_EQ(record[4], 0xFF);
    EXPECT_EQ(record[5], 0xE1);
    EXPECT_EQ(record[6], 0x00);
    EXPECT_EQ(record[7], 0x0C);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 8, record.begin() + 20), sps);
    EXPECT_EQ(record[20], 1);
    EXPECT_EQ(record[21], 0x00);
    EXPECT_EQ(record[22], 0x04);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 23, record.end()), pps);
}

TEST(AvcDecoderConfigurationRecord, ParameterSetsTooShortGiveNoRecord) {
    // The record takes SPS bytes 1 to 3, and an SPS of three bytes ends before the level at index
    // 3.
    const uint8_t sps[3] = {0x67, 66, 0};
    const uint8_t pps[1] = {0x68};
    EXPECT_TRUE(AvcDecoderConfigurationRecord(sps, 3, pps, 1).empty());
    EXPECT_TRUE(AvcDecoderConfigurationRecord(nullptr, 12, pps, 1).empty());
}

// Bytes times 8 over milliseconds gives kbit/s directly: 450000 * 8 / 3600 = 1000. A window of 0
// answers 0, where a division would have no result.
TEST(BitrateKbps, WindowsOfTheEncoders) {
    struct Case {
        const char* name;
        int64_t bytes;
        double windowMs;
        int32_t kbps;
    } cases[] = {
        {"video window", 450000, 3600, 1000},
        {"audio window: 216 frames of 372 bytes", 216 * 372, 5015.5, 128},
        {"truncated, not rounded", 999, 8, 999},
        {"empty window", 1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitrateKbps(c.bytes, c.windowMs), c.kbps);
    }
}

TEST(AccessUnitAssembler, SeiAndSliceMakeOneLengthPrefixedUnit) {
    std::vector<uint8_t> sei(7, 0x06);
    std::vector<uint8_t> slice(1000, 0x41);
    AccessUnitAssembler assembler;
    assembler.append(sei.data(), 7);
    // finish adds the last NAL unit and closes the access unit: 4 + 7 + 4 + 1000 = 1015 bytes. The
    // second length, 1000, reads 0x03E8.
    const size_t size = assembler.finish(slice.data(), 1000);

    ASSERT_EQ(size, 1015u);
    const uint8_t* unit = assembler.data();
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + 4), (std::vector<uint8_t>{0, 0, 0, 7}));
    EXPECT_EQ(std::vector<uint8_t>(unit + 4, unit + 11), sei);
    EXPECT_EQ(std::vector<uint8_t>(unit + 11, unit + 15), (std::vector<uint8_t>{0, 0, 0x03, 0xE8}));
    EXPECT_EQ(std::vector<uint8_t>(unit + 15, unit + 1015), slice);

    // The next unit starts empty: a lone slice is only itself with its length.
    const size_t alone = assembler.finish(slice.data(), 10);
    EXPECT_EQ(alone, 14u);
    EXPECT_EQ(assembler.pendingSize(), 0u);
}
