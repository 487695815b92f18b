/*
 * Checks the H.264 stream description against streams the real encoder writes. A picture is
 * encoded and its SPS is picked out and parsed, then the same SPS is wrapped in an avcC record and
 * parsed again, so that both ways in must agree on size and label. Damaged or foreign bytes must
 * give no result.
 */
#include "platform/codec/AvcSequenceInfo.h"
#include "platform/codec/AvcConfigurationRecord.h"
#include "platform/codec/H264Encoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The SPS the encoder writes for one picture of the given size, profile and level.
std::vector<uint8_t> encodedSps(int width, int height, int profile, int level) {
    EncoderSettings settings;
    settings.input_width = width;
    settings.input_height = height;
    settings.profile_idc = profile;
    settings.level_idc = level;
    settings.mt_disable = 1;
    int error = 0;
    auto encoder = H264Encoder::Open(settings, error);
    if (!encoder)
        return {};
    // One luma byte for each pixel and two quarter-size chroma planes make the 3 / 2: 1280x720
    // needs 1382400 bytes.
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 100);
    if (encoder->SetFrame(picture.data(), picture.size(), 0, false) != 0)
        return {};
    H264Encoder::Nal nal;
    // The low five bits of a NAL unit's first byte are its type, and 7 is an SPS. The bytes are
    // copied because the encoder ends with this function.
    while (encoder->GetNal(nal))
        if ((nal.data[0] & 0x1F) == 7)
            return std::vector<uint8_t>(nal.data, nal.data + nal.size);
    return {};
}

} // namespace

// Sizes that are not whole macroblocks come back from their cropping, and the label names the
// stream's own profile and level.
TEST(AvcSequenceInfo, ReadsSizeProfileAndLevelOfEncodedStreams) {
    // The label is profile, constraint flags and level in hex: 100 and 51 give 64 and 33.
    struct Case {
        int width, height, profile, level;
        const char* label;
    } cases[] = {
        {1280, 720, 100, 51, "avc1.640033"},
        {856, 480, 77, 31, "avc1.4D401F"},
        {426, 238, 66, 21, "avc1.42C015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> sps = encodedSps(c.width, c.height, c.profile, c.level);
        ASSERT_FALSE(sps.empty());
        const auto info = AvcSequenceInfo::FromSps(sps.data(), sps.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->CodecsLabel(), c.label);

        // The PPS need not match the stream: size and label are expected from the SPS alone.
        const uint8_t pps[] = {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};
        const std::vector<uint8_t> avcc = AvcDecoderConfigurationRecord(sps.data(), int(sps.size()), pps, 6);
        const auto fromRecord = AvcSequenceInfo::FromAvcc(avcc.data(), avcc.size());
        ASSERT_TRUE(fromRecord);
        EXPECT_EQ(fromRecord->width, c.width);
        EXPECT_EQ(fromRecord->CodecsLabel(), c.label);

        EXPECT_FALSE(AvcSequenceInfo::FromSps(sps.data(), 6)) << "cut short before its size";
    }
    const uint8_t notSps[] = {0x68, 0xEB, 0xE3, 0xCB};
    EXPECT_FALSE(AvcSequenceInfo::FromSps(notSps, sizeof notSps));
    // The record announces an SPS of 40 bytes (0, 40) but ends after its first one.
    const uint8_t shortRecord[] = {1, 0x64, 0, 0x33, 0xFF, 0xE1, 0, 40, 0x67};
    EXPECT_FALSE(AvcSequenceInfo::FromAvcc(shortRecord, sizeof shortRecord));
}
