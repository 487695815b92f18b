/*
 * Feeds frames through a multi-quality stage and checks which renditions reach a recorder behind
 * it. A chain object chooses the settings level, puts an encoder double and the stage under one
 * root and sends the start; the tests then push frames into pin 0 and read what the recorder kept.
 * Packet memory and changed profile settings are put in place before the start, because the
 * profile list is read after it.
 */
#include "Commanders/MultiQualityCommander.h"
#include "Control/GlobalMemoryAllocator.h"
#include "StageRig.h"

#include <gtest/gtest.h>

namespace {

// The root is declared first and so destroyed last: the encoder, the stage and the recorder hold
// its address.
struct QualityChain {
    // The start is left out on purpose: a test can still change single profile settings between
    // construction and start().
    explicit QualityChain(int level, bool parallel = false) {
        root.all().SetCurrentSettingsLevel(level);
        root.setGlobal("parallel_stream", parallel ? "true" : "false");
        root.addCommandTarget(&encoder);
        root.addCommandTarget(&stage);
    }
    // The recorder is connected before the start goes in. Whatever the start leaves there is
    // cleared, so the tests count frames from zero.
    void start() {
        stage.ConnectTo(recorder, 0, 0);
        sendCode(stage, CommandPacket::Start);
        recorder.events.clear();
        recorder.frames.clear();
    }
    StageRoot root;
    EncoderOfferDouble encoder{&root};
    MultiQualityCommander stage{&root};
    StageRecorder recorder{&root};
};

// The defaulted comparison lets a whole size be checked at once, alone or inside a vector of
// pairs.
struct Size {
    int width, height;
    bool operator==(const Size&) const = default;
};

TEST(MultiQualityCommander, ProfilesAreTheEncodersCorrectedAnswers) {
    QualityChain chain(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    chain.start();
    EXPECT_TRUE(chain.stage.isMultiMode());
    // One offer for each of the three levels.
    EXPECT_EQ(chain.encoder.offers, 3);
    std::vector<std::pair<int, Size>> profiles;
    for (const ProfileInfo& profile : chain.stage.profiles())
        profiles.push_back({profile.profileId, {profile.width, profile.height}});
    // 854 x 480 is not a multiple of 4 wide: the encoder raises the width by 2 and keeps the height.
    EXPECT_EQ(profiles, (std::vector<std::pair<int, Size>>{{settings::LEVEL_HIGH, {1280, 720}},
                                                           {settings::LEVEL_MEDIUM, {856, 480}},
                                                           {settings::LEVEL_MOBILE, {424, 240}}}));
    // Index 2 is the mobile profile, the last in profile order.
    EXPECT_DOUBLE_EQ(chain.stage.profiles()[2].frameRate, 15.0);
}

// The frame itself leaves first, so the largest rendition starts encoding before the smaller ones'
// copies are converted; the copies follow in profile order.
TEST(MultiQualityCommander, TheFrameItselfThenScaledCopiesInProfileOrder) {
    // Declared before the chain so that it is destroyed after it: frames still held by the
    // recorder may own blocks from this memory.
    GlobalMemoryAllocator memory;
    QualityChain chain(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    chain.root.setPacketMemory(&memory);
    chain.start();
    VideoFrame* frame = makeFrame(VideoFrame::RGB32, 1280, 720, 123, 0x40);
    frame->id = 77;
    chain.stage.ReceivePacket(frame, 0);

    // An assertion, not an expectation: the loop below indexes three frames.
    ASSERT_EQ(chain.recorder.frames.size(), 3u);
    struct Expected {
        int profile;
        Size size;
        bool unscaled;
        int aspect;
    };
    // The aspect class follows the corrected size, not the configured one. 856 / 480 is 1.783,
    // within 0.01 of 1.778, so medium keeps class 2 in spite of the raised width.
    const Expected expected[] = {
        {settings::LEVEL_HIGH, {1280, 720}, true, 2},
        {settings::LEVEL_MEDIUM, {856, 480}, false, 2},
        {settings::LEVEL_MOBILE, {424, 240}, false, 0}}; // 1.767 is not within 0.01 of 16:9
    for (size_t i = 0; i < 3; ++i) {
        const VideoFrame& out = *chain.recorder.frames[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(out.profileId, expected[i].profile);
        EXPECT_EQ((Size{out.width, out.height}), expected[i].size);
        EXPECT_EQ(out.unscaled, expected[i].unscaled);
        EXPECT_EQ(out.aspectClass, expected[i].aspect);
        // Rows are packed without padding at 4 bytes a pixel: 856 wide gives 3424 bytes a line and
        // 3424 * 480 = 1643520 in all.
        EXPECT_EQ(out.bytesPerLine, out.width * 4);
        EXPECT_EQ(out.length, unsigned(out.width * out.height * 4));
        EXPECT_EQ(out.time, 123);
        EXPECT_EQ(out.id, 77);
        EXPECT_EQ(out.format, VideoFrame::RGB32);
        // The copies come from the program's packet memory; the frame itself keeps its own buffer.
        EXPECT_EQ(out.ownsAllocator(), expected[i].unscaled);
        // A flat picture stays flat (the profiles keep 16:9 within 0.02, so there are no bands).
        const size_t centre = (size_t(out.height / 2) * out.width + out.width / 2) * 4;
        // The cast comes first because char may be signed. The margin of 2 leaves room for
        // rounding in the scaler.
        EXPECT_NEAR(static_cast<unsigned char>(out.data[centre]), 0x40, 2);
    }
}

// With two profiles matching the frame, medium comes out first and high follows as a copy of the
// same size, also marked unscaled. Mobile keeps its place at the end.
TEST(MultiQualityCommander, TwoProfilesOfTheFramesSizeEachGetAFrame) {
    QualityChain chain(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    // Medium is raised from 854 x 480 to the frame's own size, which high already has.
    chain.root.setGeneral(settings::LEVEL_MEDIUM, "widget_width", "1280");
    chain.root.setGeneral(settings::LEVEL_MEDIUM, "widget_height", "720");
    chain.start();
    chain.stage.ReceivePacket(makeFrame(VideoFrame::YUV12, 1280, 720, 0, 0x33), 0);

    ASSERT_EQ(chain.recorder.frames.size(), 3u);
    EXPECT_EQ(chain.recorder.frames[0]->profileId, settings::LEVEL_MEDIUM);
    EXPECT_TRUE(chain.recorder.frames[0]->unscaled);
    const VideoFrame& copy = *chain.recorder.frames[1];
    EXPECT_EQ(copy.profileId, settings::LEVEL_HIGH);
    EXPECT_TRUE(copy.unscaled);
    // Planar 4:2:0 takes 12 bits a pixel, so 1280 * 720 * 3 / 2 = 1382400 bytes. The last of them
    // lies in the chroma part, so a copy that ended after the luma would show in the next check.
    EXPECT_EQ(copy.length, 1280u * 720 * 3 / 2);
    EXPECT_EQ(static_cast<unsigned char>(copy.data[copy.length - 1]), 0x33);
    EXPECT_EQ(chain.recorder.frames[2]->profileId, settings::LEVEL_MOBILE);
}

// Multi mode needs both a level with several profiles and parallel streams switched off; each case
// breaks one of the two conditions.
TEST(MultiQualityCommander, PassesFramesUnchangedOutsideMultiMode) {
    struct Case {
        const char* name;
        int level;
        bool parallel;
    };
    for (const Case& c : {Case{"single level", settings::LEVEL_HIGH, false},
                          Case{"parallel streams", settings::LEVEL_HIGH_MEDIUM_MOBILE, true}}) {
        SCOPED_TRACE(c.name);
        QualityChain chain(c.level, c.parallel);
        chain.start();
        EXPECT_FALSE(chain.stage.isMultiMode());
        chain.stage.ReceivePacket(makeFrame(VideoFrame::RGB32, 1280, 720), 0);
        ASSERT_EQ(chain.recorder.frames.size(), 1u);
        EXPECT_EQ(chain.recorder.frames[0]->profileId, Packet::kNoProfile);
        EXPECT_TRUE(chain.recorder.frames[0]->unscaled);
    }
}

// Three kinds of bad input: a profile without width is left out of the list, a frame shorter than
// its size is dropped, and a format that can't be scaled passes on without a profile.
TEST(MultiQualityCommander, BadFramesAndProfilesAreNotCopied) {
    QualityChain chain(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    chain.root.setGeneral(settings::LEVEL_MOBILE, "widget_width", "0"); // a broken level file
    chain.start();
    EXPECT_EQ(chain.stage.profiles().size(), 2u);

    VideoFrame* shortFrame = makeFrame(VideoFrame::RGB32, 1280, 720);
    // One byte less than 1280 * 720 * 4 is enough for the frame to be refused.
    shortFrame->length -= 1;
    chain.stage.ReceivePacket(shortFrame, 0);
    EXPECT_TRUE(chain.recorder.frames.empty()); // dropped before any read

    chain.stage.ReceivePacket(makeFrame(VideoFrame::UYVY, 1280, 720), 0);
    ASSERT_EQ(chain.recorder.frames.size(), 1u); // a format the scaler has no rows for passes on
    EXPECT_EQ(chain.recorder.frames[0]->profileId, Packet::kNoProfile);
    // Neither the dropped frame nor the passed one made the stage post a message to the root.
    EXPECT_TRUE(chain.root.postedTypes().empty());
}

TEST(MultiQualityCommander, DeletesFramesOutsideTheBroadcast) {
    QualityChain chain(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    // Connected before the start, so that a frame let through too early would be recorded.
    chain.stage.ConnectTo(chain.recorder, 0, 0);
    chain.stage.ReceivePacket(makeFrame(VideoFrame::RGB32, 64, 36), 0);
    chain.start();
    // Here the stop arrives as a command through the root, not as a packet on the pin.
    StopBroadcastCmd stop;
    chain.root.execCommand(&stop);
    chain.stage.ReceivePacket(makeFrame(VideoFrame::RGB32, 64, 36), 0);
    EXPECT_TRUE(chain.recorder.frames.empty());
}

} // namespace
