/*
 * Checks which frames the convertor drops when it turns one frame rate into another, and how it
 * blends bytes. Frames carry their input number as id, so a list of ids shows exactly which ones
 * came through. Each Put assigns the next input frame to an output slot, and Get hands out at most
 * one frame per slot, deleting the surplus. The blending tests call static functions on plain byte
 * arrays and need no convertor state.
 */
#include "capture/FrameRateConvertor.h"

#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The raw pointer goes straight into Put, which takes ownership; a frame that Get returns belongs
// to the caller again.
VideoFrame* numbered(int id) {
    auto* frame = new VideoFrame;
    frame->id = id;
    return frame;
}

// The frame numbers handed out when one Get follows each Put.
std::vector<int> putGetPairs(FrameRateConvertor& convertor, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        convertor.Put(numbered(i));
        // Null means that this frame's slot was already served, so its number is left out.
        if (std::unique_ptr<VideoFrame> frame{convertor.Get()})
            out.push_back(frame->id);
        // Holds for dropped frames too: Get removes them from the queue even when it returns null.
        EXPECT_EQ(convertor.queuedCount(), 0) << "after frame " << i;
    }
    return out;
}

} // namespace

// Rates are given as duration over scale, in seconds per frame. At 250/30000 in and 1000/30000
// out, frame 5 falls into slot 5 * 250 / 1000 = 1, which frame 4 already took.
TEST(FrameRateConvertor, KeepsTheFirstFrameOfEachOutputPeriod) {
    struct Case {
        const char* name;
        int inDuration, inScale, outDuration, outScale;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"59.94 to 29.97 keeps the even frames", 1001, 60000, 2002, 60000, {0, 2, 4, 6, 8}},
        {"equal rates keep every frame", 1000, 30000, 1000, 30000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"120 to 30 keeps one in four", 250, 30000, 1000, 30000, {0, 4, 8}},
        {"50 to 25", 1000, 50000, 2000, 50000, {0, 2, 4, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRateConvertor convertor;
        ASSERT_TRUE(convertor.Initialize(c.inDuration, c.inScale, c.outDuration, c.outScale));
        EXPECT_EQ(putGetPairs(convertor, 10), c.expected);
    }
}

TEST(FrameRateConvertor, FramesPutBeforeAGetAreSortedIntoTheirSlots) {
    FrameRateConvertor convertor;
    EXPECT_EQ(convertor.Get(), nullptr) << "an empty queue answers nothing";
    ASSERT_TRUE(convertor.Initialize(1000, 30000, 2000, 30000));
    for (int i = 0; i < 3; ++i)
        convertor.Put(numbered(i));
    EXPECT_EQ(convertor.GetNearestCopy(), nullptr);

    std::unique_ptr<VideoFrame> first{convertor.Get()};
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 0);
    // Frame 1 is still queued here; only the next Get discards it on its way to frame 2.
    EXPECT_EQ(convertor.queuedCount(), 2);

    std::unique_ptr<VideoFrame> second{convertor.Get()};
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 2) << "frame 1 shares frame 0's slot and is deleted";
    EXPECT_EQ(convertor.Get(), nullptr);
}

TEST(FrameRateConvertor, ReinitialisingRestartsTheSlotsAndKeepsTheQueue) {
    FrameRateConvertor convertor;
    ASSERT_TRUE(convertor.Initialize(1000, 60000, 2000, 60000));
    EXPECT_EQ(putGetPairs(convertor, 4), (std::vector<int>{0, 2}));
    // The fifth Put since Initialize has index 4, and two inputs share a slot, so this frame gets
    // slot 2.
    convertor.Put(numbered(50));
    ASSERT_TRUE(convertor.Initialize(1000, 60000, 2000, 60000));
    std::unique_ptr<VideoFrame> left{convertor.Get()};
    ASSERT_TRUE(left) << "the frame left from before goes out against the fresh slot count";
    EXPECT_EQ(left->id, 50);
    // It took its old slot (2) with it: the new frames go out from slot 3 on.
    EXPECT_EQ(putGetPairs(convertor, 8), (std::vector<int>{6}));
}

TEST(FrameRateConvertor, RefusesRatesThatWouldDivideByZero) {
    FrameRateConvertor convertor;
    for (const auto& rates : {std::vector<int>{1000, 30000, 0, 30000}, {1000, 0, 2000, 30000},
                              {-1, 30000, 2000, 30000}, {1000, 30000, 2000, -5}})
        EXPECT_FALSE(convertor.Initialize(rates[0], rates[1], rates[2], rates[3]));
    EXPECT_EQ(putGetPairs(convertor, 3), (std::vector<int>{0, 1, 2})) << "the default rates stand";
}

TEST(FrameRateConvertor, MixesBytesWithWeightsScaledTo255) {
    struct Case {
        float dstWeight, srcWeight;
        uint8_t dst, src, expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 255, 255, 253}, // 127 and 127
        {1.5f, 0.0f, 200, 10, 199},  // 255: (200 * 255) >> 8
        {-0.2f, 1.0f, 200, 100, 99}, // 0 and 255
        {0.0f, 0.0f, 77, 88, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dstWeight << "/" << c.srcWeight);
        uint8_t dst[2][3];
        uint8_t src[2][3];
        std::fill(&dst[0][0], &dst[0][0] + 6, c.dst);
        std::fill(&src[0][0], &src[0][0] + 6, c.src);
        FrameRateConvertor::MixFrames(&dst[0][0], 0, 2, 3, &src[0][0], c.dstWeight, c.srcWeight);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ((&dst[0][0])[i], c.expected) << "byte " << i;
    }
    uint8_t a = 10, b = 250;
    // These weights are already integers and add up to 256, so the shift by 8 loses nothing: (10 *
    // 128 + 250 * 128) >> 8 = 130.
    FrameRateConvertor::MixFramesSee(&a, &b, 1, 1, 128, 128);
    EXPECT_EQ(a, 130) << "128 and 128 average exactly";
}
