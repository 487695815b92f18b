// The IPP encoder stage: how many instances, how the frames are spread over them and what the
// distributor keeps of the announcements.
#include "IppRig.h"

#include "Control/h264ippFrame.h"
#include "h264vsofts/H264EncoderCommanderInternal.h"
#include "h264vsofts/h264ippDecoder.h"
#include "h264vsofts/h264ippEncoder.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(H264EncoderCommander, InstanceCountAndFrameRateCodes) {
    EXPECT_EQ(H264EncoderCommander::InstanceCountFor(4, true), 3);
    EXPECT_EQ(H264EncoderCommander::InstanceCountFor(4, false), 1);
    EXPECT_EQ(H264EncoderCommander::InstanceCountFor(1, true), 1);
    const std::pair<int, int> codes[] = {{10, 1}, {15, 1}, {24, 2}, {25, 3}, {26, 0}, {30, 0},
                                         {31, 6}, {50, 6}, {51, 7}, {60, 7}, {61, 8}};
    for (const auto& [fps, code] : codes)
        EXPECT_EQ(H264EncoderCommanderInternal::FrameRateCode(fps), code) << fps;
    const std::pair<int, int> back[] = {{1, 15}, {2, 24}, {3, 25}, {0, 30}, {4, 30}, {6, 50}, {7, 60}, {8, 60}, {9, 0}};
    for (const auto& [code, fps] : back)
        EXPECT_EQ(H264EncoderCommanderInternal::FramesPerSecondOf(code), fps) << code;
}

TEST(H264EncoderCommander, HeaderIsCutAt512Bytes) {
    IppRig rig(1, 64, 48, 25);
    std::vector<uint8_t> long_(600, 7);
    AVCHeaderCmd header;
    header.header = long_.data();
    header.length = 600;
    rig.ipp.execCommand(&header);
    EXPECT_EQ(rig.ipp.avcHeader().size(), 512u);
}

// At 25 fps a run is 25 frames: frames 1-25 on instance 0, 26 on instance 1 with a key frame, 51 on
// instance 2, 76 back on instance 0; each run begins with a key frame and the frames leave in order.
TEST(H264EncoderCommander, RunsOfFrameRateFramesOverTheInstances) {
    for (int instances : {3, 1}) {
        SCOPED_TRACE(instances);
        IppRig rig(instances, 64, 48, 25);
        std::vector<std::vector<int>> seen(static_cast<size_t>(instances)); // frame numbers by instance
        for (int k = 0; k < instances; ++k)
            rig.ipp.instance(k).setBeforeEncode(
                [&seen, k](const VideoFrame& frame) { seen[size_t(k)].push_back(frame.id); });
        rig.start();
        EXPECT_EQ(rig.ipp.frameRate(), 25);
        constexpr int kFrames = 100;
        for (int i = 0; i < kFrames; ++i) {
            rig.send(i);
            // One frame at a time, so each instance's queue stays short and the runs keep their turns.
            ASSERT_TRUE(rig.sink.waitForFrames(size_t(i + 1)));
        }
        rig.stop();
        ASSERT_TRUE(rig.sink.waitForStops(1));

        const auto frames = rig.sink.frames();
        ASSERT_EQ(frames.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(frames[size_t(i)].id, i);
            EXPECT_EQ(frames[size_t(i)].format, VideoFrame::H264IPP);
            EXPECT_EQ(frames[size_t(i)].key, instances == 3 ? i % 25 == 0 : i == 0) << "frame " << i;
        }
        if (instances == 3) {
            const auto range = [](int from, int to) {
                std::vector<int> r;
                for (int i = from; i < to; ++i)
                    r.push_back(i);
                return r;
            };
            std::vector<int> first = range(0, 25), back = range(75, 100);
            first.insert(first.end(), back.begin(), back.end());
            EXPECT_EQ(seen[0], first);
            EXPECT_EQ(seen[1], range(25, 50));
            EXPECT_EQ(seen[2], range(50, 75));
        }
        const auto announced = rig.root.videoAnnouncements();
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].avcc, rig.ipp.avcHeader());
        EXPECT_GT(announced[0].avcc.size(), 11u);
        EXPECT_EQ(announced[0].avcc[0], 1);
    }
}

// Without an encoder (after a settings query) each frame is answered with a placeholder, which
// keeps the order and does not leave the stage.
TEST(H264EncoderCommander, PlaceholdersKeepTheOrderAndStayInside) {
    IppRig rig(2, 64, 48, 25);
    rig.start();
    for (int i = 0; i < 30; ++i)
        rig.send(i);
    ASSERT_TRUE(rig.sink.waitForFrames(30));
    auto query = videoSettings<TryToApplyVideoSettingsCmd>(64, 48, 25, 5, 0);
    rig.ipp.execCommand(&query);
    EXPECT_TRUE(query.handled);
    EXPECT_EQ(query.outVideoBitrate, 16);
    EXPECT_EQ(query.outKeyFramesEvery, 1);
    for (int i = 30; i < 60; ++i)
        rig.send(i);
    rig.stop();
    ASSERT_TRUE(rig.sink.waitForStops(1));
    EXPECT_FALSE(rig.ipp.instance(0).hasEncoder());
    const auto frames = rig.sink.frames();
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].id, int(i));
    EXPECT_EQ(rig.ipp.waitingFrames(), 0u);
}

// The wrappers over the library: a short buffer is told the size it needs and the same picture comes
// with the next call; the cached AVC header opens the decoder, which gives the pictures back.
TEST(IppWrappers, EncodeRetryHeaderCacheAndDecode) {
    h264ippEncoder encoder;
    h264ippEncoderParameters parameters;
    encoder.InitParametersByDefault(parameters);
    parameters.encoder.input_width = parameters.encoder.frame_width = 64;
    parameters.encoder.input_height = parameters.encoder.frame_height = 48;
    ASSERT_EQ(encoder.Create(parameters), 0);
    EXPECT_GE(encoder.GetNumCores(), 1);
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 100);

    std::vector<unsigned char> small(8);
    h264ippFrame frame;
    frame.ippData = small.data();
    frame.ippSize = int(small.size());
    EXPECT_EQ(encoder.Encode(picture.data(), int(picture.size()), frame), int(H264IPP_BUFFER_TOO_SMALL));
    const int needed = frame.ippSize;
    ASSERT_GT(needed, 8);
    unsigned char* cached = nullptr;
    int cachedLength = -1;
    encoder.GetAVCHeader(&cached, &cachedLength);
    EXPECT_EQ(cachedLength, 0);
    std::vector<unsigned char> big(static_cast<size_t>(needed));
    frame.ippData = big.data();
    frame.ippSize = needed;
    ASSERT_EQ(encoder.Encode(nullptr, 0, frame), 0); // the held picture, not a new one
    EXPECT_EQ(frame.ippSize, needed);
    ASSERT_NE(frame.ippWords[0], frame.ippWords[2]);
    EXPECT_EQ(big[4] & 0x1F, 7); // the SPS leads
    encoder.GetAVCHeader(&cached, &cachedLength);
    ASSERT_GT(cachedLength, 11);
    const std::vector<unsigned char> header(cached, cached + cachedLength);

    h264ippDecoder decoder;
    ASSERT_EQ(decoder.Create(header.data(), int(header.size())), 0);
    std::vector<unsigned char> out(picture.size());
    int pictures = 0;
    const auto decode = [&](const unsigned char* data, int length, int capacity) {
        int w = 0, h = 0, bytes = capacity;
        EXPECT_EQ(decoder.Decode(data, length, out.data(), w, h, bytes), 0);
        if (w > 0) {
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 48);
            EXPECT_EQ(bytes, int(picture.size()));
            ++pictures;
        }
    };
    // The key frame without its parameter sets: the header gave them.
    const int skip = int(frame.ippWords[1] - frame.ippWords[0] + 1) + int(frame.ippWords[3] - frame.ippWords[2] + 1);
    decode(big.data() + skip, needed - skip, int(out.size()));
    for (int i = 0; i < 5; ++i) {
        std::vector<unsigned char> buffer(picture.size() * 4);
        h264ippFrame next;
        next.ippData = buffer.data();
        next.ippSize = int(buffer.size());
        ASSERT_EQ(encoder.Encode(picture.data(), int(picture.size()), next), 0);
        EXPECT_EQ(next.ippWords[0], next.ippWords[2]);
        decode(buffer.data(), next.ippSize, int(out.size()));
    }
    EXPECT_GE(pictures, 4);
    EXPECT_NEAR(out[0], 100, 2);
    int w = 0, h = 0, bytes = 0;
    decoder.GetParams(w, h, bytes);
    EXPECT_EQ(bytes, int(picture.size()));
    encoder.Release();
    EXPECT_NE(encoder.Encode(picture.data(), int(picture.size()), frame), 0);
}
