#include "support/media/MediaClip.h"

#include <gtest/gtest.h>

// The shared clip is what the recording tests are built on: check that it has the shape they rely on.
TEST(MediaClip, HoldsKeyedAvccVideoAndRawAac) {
    struct Case {
        int num, den;
        int frames;
    } cases[] = {{30, 1, 90}, {30000, 1001, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        const testmedia::MediaClip& clip = testmedia::mediaClip(c.num, c.den);
        ASSERT_TRUE(clip.ok()) << clip.error;
        EXPECT_EQ(clip.width, 320);
        EXPECT_EQ(clip.height, 240);
        ASSERT_GE(clip.avcc.size(), 7u);
        EXPECT_EQ(clip.avcc[0], 1);
        EXPECT_EQ(clip.sps[0] & 0x1f, 7);
        EXPECT_EQ(clip.pps[0] & 0x1f, 8);
        ASSERT_NEAR(int(clip.video.size()), c.frames, 1);
        EXPECT_TRUE(clip.video[0].key);
        EXPECT_EQ(clip.video[0].ptsMs, 0);
        int keys = 0;
        for (size_t i = 0; i < clip.video.size(); ++i) {
            const testmedia::VideoAccessUnit& au = clip.video[i];
            keys += au.key;
            EXPECT_EQ(au.pts, au.dts) << "no B-frames, frame " << i;
            // The first NAL length covers no more than the access unit.
            ASSERT_GE(au.data.size(), 5u);
            size_t first =
                size_t(au.data[0]) << 24 | size_t(au.data[1]) << 16 | size_t(au.data[2]) << 8 | au.data[3];
            EXPECT_LE(first + 4, au.data.size());
        }
        EXPECT_EQ(keys, 3); // one a second
        EXPECT_NEAR(clip.video[1].ptsMs, 1000.0 * c.den / c.num, 1e-6);

        EXPECT_EQ(clip.sampleRate, 44100);
        EXPECT_EQ(clip.channels, 1);
        // AAC LC, 44100 Hz, one channel; the encoder may add an extension after the first two bytes.
        ASSERT_GE(clip.audioSpecificConfig.size(), 2u);
        EXPECT_EQ(clip.audioSpecificConfig[0], 0x12);
        EXPECT_EQ(clip.audioSpecificConfig[1], 0x08);
        ASSERT_GT(clip.audio.size(), 100u);
        EXPECT_EQ(clip.audio[0].samplePosition, 0);
        EXPECT_EQ(clip.audio[1].samplePosition, 1024);
        EXPECT_EQ(clip.audio[1].sampleCount, 1024);
    }
}
