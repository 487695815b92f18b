/*
 * Runs the AAC and H.264 encoders on small synthetic input and checks what comes out: header bits,
 * frame positions, key pictures and refusals. Both are used the same way: open, put in one block
 * or picture, take output until there is none, and flush at the end. A failed open gives an empty
 * pointer and reports the reason through its last argument.
 */
#include "platform/codec/AacEncoder.h"
#include "platform/codec/H264Encoder.h"

#include <gtest/gtest.h>

#include <vector>

// The bits are 5 for the object type, 4 for the rate index, 4 for the channels and 3 zeros. For
// 44100 Hz stereo that is 00010 0100 0010 000, or 0x12 0x10.
TEST(AacEncoder, AudioSpecificConfigBits) {
    struct Case {
        int rate, channels;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {44100, 2, {0x12, 0x10}},
        {48000, 2, {0x11, 0x90}},
        {22050, 1, {0x13, 0x88}},
        // Outside the table: index 15, then the rate in 24 bits.
        {12345, 2, {0x17, 0x80, 0x18, 0x1C, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AacEncoder::AudioSpecificConfig(c.rate, c.channels), c.bytes);
    }
}

// The native encoder's first frame is its priming frame and every frame comes one block late; the
// positions say so, and the flush gives the frame of the last block.
TEST(AacEncoder, FramePositionsCarryThePrimingAndTheDelay) {
    std::string error;
    auto encoder = AacEncoder::Open(44100, 2, 128000, error);
    ASSERT_TRUE(encoder) << error;
    // A block holds kFrameSamples for each of the two channels, hence the factor 2.
    std::vector<int16_t> block(2 * AacEncoder::kFrameSamples, 1000);
    std::vector<int64_t> positions;
    AacEncoder::Frame frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(encoder->PutBlock(block.data()));
        // Draining in a loop makes no assumption about how many frames a block yields; the first
        // blocks need not give exactly one each.
        while (encoder->GetFrame(frame))
            positions.push_back(frame.position);
    }
    ASSERT_TRUE(encoder->SetFlush());
    while (encoder->GetFrame(frame))
        positions.push_back(frame.position);
    // The four blocks start at 0, 1024, 2048 and 3072; the priming frame before them makes five
    // positions.
    EXPECT_EQ(positions, (std::vector<int64_t>{-1024, 0, 1024, 2048, 3072}));
}

TEST(AacEncoder, RefusedFormatsGiveNoEncoder) {
    // Each entry has one bad value. The rate 12345 is refused here although AudioSpecificConfig
    // can describe it, so a describable format is not always an encodable one.
    for (auto [rate, channels, bits] : {std::tuple{12345, 2, 128000}, {44100, 0, 128000}, {44100, 2, 0}}) {
        std::string error;
        EXPECT_FALSE(AacEncoder::Open(rate, channels, bits, error));
        EXPECT_FALSE(error.empty());
    }
}

namespace {

// Settings shared by the H.264 tests. A key interval of 100 is far longer than the eight pictures
// encoded below, so a second IDR there can only come from a request.
EncoderSettings smallStream() {
    EncoderSettings settings;
    settings.input_width = 160;
    settings.input_height = 96;
    settings.rc_kbps = 200;
    settings.rc_max_kbps = 260;
    settings.gop_keyframes = 100;
    settings.gop_num_units = 150000;
    settings.gop_time_scale = 9000000;
    settings.mt_disable = 1;
    return settings;
}

// Empties the encoder's output after a call. The tests look at the units before they hand over
// another picture.
std::vector<H264Encoder::Nal> drain(H264Encoder& encoder) {
    std::vector<H264Encoder::Nal> nals;
    H264Encoder::Nal nal;
    while (encoder.GetNal(nal))
        nals.push_back(nal);
    return nals;
}

} // namespace

// One picture in, one access unit out in the same call; a key request makes the next picture an IDR.
TEST(H264Encoder, EachPictureComesOutAtOnceAndKeyRequestsGiveIdr) {
    int error = 0;
    auto encoder = H264Encoder::Open(smallStream(), error);
    ASSERT_TRUE(encoder) << H264Encoder::ErrorText(error);
    std::vector<uint8_t> picture(160 * 96 * 3 / 2, 128);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // One changed byte makes each picture differ from the one before: byte 0 for the first,
        // byte 31 for the second, and so on.
        picture[size_t(i * 31) % picture.size()] ^= 0x55;
        ASSERT_EQ(encoder->SetFrame(picture.data(), picture.size(), int64_t(i) * 333333, i == 5), 0);
        const auto nals = drain(*encoder);
        ASSERT_FALSE(nals.empty());
        int ends = 0;
        bool idr = false;
        for (const auto& nal : nals) {
            EXPECT_EQ(nal.time, int64_t(i) * 333333);
            // A start code begins with zero bytes, so one left in place would read as type 0.
            EXPECT_NE(nal.data[0] & 0x1F, 0) << "a start code left in a NAL unit";
            ends += nal.endOfAccessUnit ? 1 : 0;
            // Type 5 is an IDR slice. Parameter sets may come before it in the same access unit,
            // so one such unit anywhere is enough.
            idr = idr || (nal.data[0] & 0x1F) == 5;
        }
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(nals.back().endOfAccessUnit);
        EXPECT_EQ(idr, i == 0 || i == 5);
        EXPECT_EQ(nals.back().key, i == 0 || i == 5);
    }
    // Each picture has already come out in its own call, so the flush must have nothing left to
    // give.
    ASSERT_EQ(encoder->SetFlush(), 0);
    EXPECT_TRUE(drain(*encoder).empty());
}

TEST(H264Encoder, RefusesWhatItCannotEncode) {
    int error = 0;
    EncoderSettings odd = smallStream();
    // An odd width cannot be halved for the chroma planes.
    odd.input_width = 161;
    EXPECT_FALSE(H264Encoder::Open(odd, error));
    EXPECT_EQ(error, H264Encoder::BadSettings);

    auto encoder = H264Encoder::Open(smallStream(), error);
    ASSERT_TRUE(encoder);
    // 160 * 96 bytes cover the luma plane only; a whole picture takes 23040.
    std::vector<uint8_t> tooShort(160 * 96);
    EXPECT_EQ(encoder->SetFrame(tooShort.data(), tooShort.size(), 0, false), H264Encoder::BadPicture);
}

// A multistream encoder: one stream per layer, each NAL unit tagged with its stream.
TEST(H264Encoder, MultistreamGivesOneAccessUnitPerStream) {
    EncoderSettings settings = smallStream();
    settings.input_width = 320;
    settings.input_height = 192;
    // The base stream is 80x48 and each layer doubles it, 160x96 and then 320x192, the size of the
    // input. Base plus two layers make the three streams expected below.
    settings.frame_width = 80;
    settings.frame_height = 48;
    settings.svc_multistream_mode = 1;
    settings.svc_num_layers = 2;
    settings.svc_layer[0] = {300, 390, 160, 96, 2, 2, 77, -1};
    settings.svc_layer[1] = {500, 650, 320, 192, 2, 2, 77, -1};
    int error = 0;
    auto encoder = H264Encoder::Open(settings, error);
    ASSERT_TRUE(encoder) << H264Encoder::ErrorText(error);
    EXPECT_EQ(encoder->streamCount(), 3);
    std::vector<uint8_t> picture(320 * 192 * 3 / 2, 90);
    ASSERT_EQ(encoder->SetFrame(picture.data(), picture.size(), 0, false), 0);
    // One counter for each stream, indexed by the unit's stream number, which must therefore stay
    // within 0 to 2.
    std::vector<int> ends(3, 0);
    for (const auto& nal : drain(*encoder))
        ends[size_t(nal.stream)] += nal.endOfAccessUnit ? 1 : 0;
    EXPECT_EQ(ends, (std::vector<int>{1, 1, 1}));
}
