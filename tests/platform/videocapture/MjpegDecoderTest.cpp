/*
 * Holds the motion JPEG decoder against FFmpeg's decode of the same still, then feeds it broken
 * input, and at last runs it inside a camera on a fake driver. JPEG samples are full range and the
 * decoder's output is studio range, so the reference samples pass through studioLuma and
 * studioChroma before they are compared. The stills are made by FfmpegStill at run time, and an
 * empty result ends the test with its error text.
 */
#include "platform/videocapture/MjpegDecoder.h"
#include "platform/videocapture/V4l2Camera.h"
#include "support/videocapture/FakeUvcDriver.h"
#include "support/videocapture/FfmpegStill.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// Largest difference between our samples and FFmpeg's full-range samples mapped to studio range.
int worstDifference(const uint8_t* ours, const uint8_t* theirs, size_t count, size_t ourStep, size_t theirStep,
                    uint8_t (*map)(uint8_t)) {
    // The steps allow for interleaved samples: in YUYV luma is every second byte and each chroma
    // every fourth, while in a plane the step is 1.
    int worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(int(ours[i * ourStep]) - int(map(theirs[i * theirStep]))));
    return worst;
}

TEST(MjpegDecoderTest, PicturesEqualFfmpegsDecodeMappedToStudioRange) {
    struct Case {
        const char* sampling;
        MjpegDecoder::Layout layout;
    } cases[] = {{"yuvj422p", MjpegDecoder::Layout::Yuyv}, {"yuvj420p", MjpegDecoder::Layout::Planar420}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampling);
        std::string error;
        const std::vector<uint8_t> jpeg = FfmpegStill::jpeg(kW, kH, c.sampling, error);
        ASSERT_FALSE(jpeg.empty()) << error;
        // The planes follow one another as Y, U, V. A chroma plane has half as many samples as
        // luma in 4:2:2 and a quarter in 4:2:0.
        const std::vector<uint8_t> planes = FfmpegStill::decode(jpeg, c.sampling, error);
        const std::vector<uint8_t> packed = FfmpegStill::decode(jpeg, "yuyv422", error);
        ASSERT_FALSE(planes.empty() || packed.empty()) << error;

        MjpegDecoder decoder;
        MjpegDecoder::Output out;
        ASSERT_TRUE(decoder.decode(jpeg.data(), int(jpeg.size()), kW, kH, out));
        EXPECT_EQ(out.layout, c.layout);
        const size_t luma = size_t(kW) * kH;
        const uint8_t* u = planes.data() + luma;
        if (c.layout == MjpegDecoder::Layout::Yuyv) {
            ASSERT_EQ(out.size, kW * kH * 2);
            EXPECT_EQ(out.bytesPerRow, kW * 2);
            EXPECT_EQ(worstDifference(out.data, planes.data(), luma, 2, 1, MjpegDecoder::studioLuma), 0);
            // A YUYV group is Y, U, Y, V, so U starts at byte 1 and V at byte 3, both with step 4.
            // The reference V plane starts luma / 2 = 38400 samples after U.
            EXPECT_EQ(worstDifference(out.data + 1, u, luma / 2, 4, 1, MjpegDecoder::studioChroma), 0);
            EXPECT_EQ(worstDifference(out.data + 3, u + luma / 2, luma / 2, 4, 1, MjpegDecoder::studioChroma), 0);
            // FFmpeg's own conversion to studio-range YUYV rounds its own way: within one step.
            int worst = 0;
            for (size_t i = 0; i < packed.size(); ++i)
                worst = std::max(worst, std::abs(int(out.data[i]) - int(packed[i])));
            EXPECT_LE(worst, 1);
        } else {
            // 76800 luma samples and two chroma planes of 19200 make 115200 bytes.
            ASSERT_EQ(out.size, int(luma * 3 / 2));
            EXPECT_EQ(worstDifference(out.data, planes.data(), luma, 1, 1, MjpegDecoder::studioLuma), 0);
            // U and V lie back to back in the same order on both sides, so one run of luma / 2
            // samples covers them both.
            EXPECT_EQ(worstDifference(out.data + luma, u, luma / 2, 1, 1, MjpegDecoder::studioChroma), 0);
        }
    }
}

TEST(MjpegDecoderTest, DamagedOrMismatchedPicturesAreRefused) {
    std::string error;
    const std::vector<uint8_t> jpeg = FfmpegStill::jpeg(kW, kH, "yuvj422p", error);
    ASSERT_FALSE(jpeg.empty()) << error;
    MjpegDecoder decoder;
    MjpegDecoder::Output out;
    // Bytes of one repeated value hold no JPEG start marker.
    const std::vector<uint8_t> noise(4000, 0x5a);
    EXPECT_FALSE(decoder.decode(noise.data(), int(noise.size()), kW, kH, out));
    // The buffer itself stays whole and just the length is short, so the decoder has to keep to
    // the length it is given.
    EXPECT_FALSE(decoder.decode(jpeg.data(), 200, kW, kH, out)) << "a cut picture";
    // The picture is sound, but it is 320 x 240 and the caller asks for another size.
    EXPECT_FALSE(decoder.decode(jpeg.data(), int(jpeg.size()), 640, 480, out)) << "not the negotiated size";
    EXPECT_FALSE(decoder.decode(nullptr, 0, kW, kH, out));
    EXPECT_TRUE(decoder.decode(jpeg.data(), int(jpeg.size()), kW, kH, out)) << "still decodes after refusals";
}

TEST(MjpegDecoderTest, AMotionJpegCameraDeliversDecodedPicturesAndDropsDamagedOnes) {
    std::string error;
    const std::vector<uint8_t> jpeg = FfmpegStill::jpeg(kW, kH, "yuvj420p", error);
    ASSERT_FALSE(jpeg.empty()) << error;
    FakeUvcDriver driver;
    driver.addNode("/dev/video0", FakeUvcDriver::Node{"Jpeg", {{V4L2_PIX_FMT_MJPEG, {{kW, kH}}}}, 0, false});
    V4l2Camera camera(driver, "/dev/video0");
    // Otherwise the camera could discard the scripted pictures as the first ones after a start.
    camera.setDroppedFirstFrames(0);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.negotiate(kW, kH, 30.0));
    EXPECT_EQ(camera.pixelFormat(), uint32_t(V4L2_PIX_FMT_MJPEG));
    // Guards the list while the callback fills it. The checks read it without the lock, which
    // relies on stop() having ended the callbacks.
    std::mutex lock;
    std::vector<std::pair<int, int64_t>> seen; // format, time
    ASSERT_TRUE(camera.start([&](const V4l2Picture& p) {
        std::lock_guard<std::mutex> guard(lock);
        seen.emplace_back(p.format, p.timeUs);
    }));
    FakeUvcDriver::Frame good;
    good.payload = jpeg;
    good.timeUs = 10;
    // The three frames differ in their times, so 10 and 30 arriving without 20 shows that the cut
    // one was dropped and that the stream went on after it.
    FakeUvcDriver::Frame cut = good;
    cut.payload.resize(100);
    cut.timeUs = 20;
    FakeUvcDriver::Frame later = good;
    later.timeUs = 30;
    driver.script({good, cut, later});
    // Without this wait stop() could come before the camera has read the whole script.
    driver.waitUntilConsumed();
    camera.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(5, int64_t(10))); // YUV12
    EXPECT_EQ(seen[1].second, 30);
}

} // namespace
