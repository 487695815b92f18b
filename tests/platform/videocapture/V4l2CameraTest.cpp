/*
 * Drives V4l2Camera against a fake driver, from opening and choosing a format to streaming and
 * unplugging. A test describes a node with its formats and, where needed, intervals or busy opens,
 * then opens the camera and negotiates. The streaming tests go on to script a list of frames, wait
 * until the driver has handed them out, and stop the camera before they look at what the callback
 * stored. The choice of a frame interval is also tested alone, as a function of the offered
 * intervals and the wanted rate.
 */
#include "platform/videocapture/V4l2Camera.h"
#include "Control/LogCapture.h" // tests/Control
#include "platform/videocapture/FrameRateChoice.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using Frame = FakeUvcDriver::Frame;

// What the callback keeps of a picture: the values and the two edge bytes, not the data pointer,
// so nothing depends on the buffer once the callback returns. The edge bytes show the fill value
// of the scripted frame, which tells the frames apart.
struct Seen {
    int width, height, size, bytesPerRow, format;
    int64_t timeUs;
    uint8_t first, last;
};

class V4l2CameraTest : public ::testing::Test {
protected:
    // busyOpens is how many opens the node answers as busy before one succeeds.
    void addCamera(std::vector<FakeUvcDriver::Format> formats, int busyOpens = 0) {
        FakeUvcDriver::Node node;
        node.formats = std::move(formats);
        node.busyOpens = busyOpens;
        driver.addNode("/dev/video0", node);
    }
    bool startStreaming(V4l2Camera& camera, int w, int h) {
        camera.setDroppedFirstFrames(0);
        // The chain keeps the needed order of open, negotiate and start, and stops at the first
        // step that fails. No first frames are dropped, so the scripted frames can be counted
        // exactly.
        return camera.open() && camera.negotiate(w, h, 30.0) && camera.start([this](const V4l2Picture& p) {
                   std::lock_guard<std::mutex> lock(mutex);
                   // Reading the last byte needs a picture of at least one byte.
                   seen.push_back({p.width, p.height, p.size, p.bytesPerRow, p.format, p.timeUs, p.data[0],
                                   p.data[p.size - 1]});
               });
    }

    // Fixture members outlive the cameras, which are locals of the test bodies and whose callback
    // writes into seen.
    FakeUvcDriver driver;
    std::mutex mutex;
    std::vector<Seen> seen;
};

const FakeUvcDriver::Format kYuyv{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}};

TEST_F(V4l2CameraTest, NegotiationPrefersYuyvThenUyvyThenNv12ThenMjpegAndTheNearestSizeOfTheSameAspect) {
    // In the first three cases the preferred format is listed last, so taking the first one
    // offered would fail. In the last case 640 x 480 has another aspect, and of the two 16:9 sizes
    // 960 is 320 away from 1280 while 1920 is 640 away.
    struct Case {
        std::vector<FakeUvcDriver::Format> formats;
        int w, h;
        uint32_t format;
        int gotW, gotH;
    } cases[] = {
        {{{V4L2_PIX_FMT_UYVY, {{1280, 720}}}, kYuyv}, 1280, 720, V4L2_PIX_FMT_YUYV, 1280, 720},
        {{{V4L2_PIX_FMT_NV12, {{1280, 720}}}, {V4L2_PIX_FMT_UYVY, {{1280, 720}}}}, 1280, 720, V4L2_PIX_FMT_UYVY, 1280,
         720},
        {{{V4L2_PIX_FMT_MJPEG, {{1280, 720}}}, {V4L2_PIX_FMT_NV12, {{1280, 720}}}}, 1280, 720, V4L2_PIX_FMT_NV12, 1280,
         720},
        {{{V4L2_PIX_FMT_MJPEG, {{1280, 720}}}}, 1280, 720, V4L2_PIX_FMT_MJPEG, 1280, 720},
        {{{V4L2_PIX_FMT_YUYV, {{640, 480}, {960, 540}, {1920, 1080}}}}, 1280, 720, V4L2_PIX_FMT_YUYV, 960, 540},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so that the node of the case before is not offered again.
        FakeUvcDriver fresh;
        FakeUvcDriver::Node node;
        node.formats = c.formats;
        fresh.addNode("/dev/video0", node);
        V4l2Camera camera(fresh, "/dev/video0");
        ASSERT_TRUE(camera.open());
        ASSERT_TRUE(camera.negotiate(c.w, c.h, 60.0));
        EXPECT_EQ(camera.pixelFormat(), c.format);
        EXPECT_EQ(camera.width(), c.gotW);
        EXPECT_EQ(camera.height(), c.gotH);
        // The rate is sent in thousandths, 60.0 as the denominator 60000, yet the interval
        // reported below is 1/60.
        EXPECT_EQ(fresh.lastRateDenominator(), 60000u);
        long numerator = 0, denominator = 0;
        camera.frameInterval(numerator, denominator);
        EXPECT_EQ(numerator, 1);
        EXPECT_EQ(denominator, 60);
    }
    FakeUvcDriver nothingUsable;
    // A raw Bayer format is none of the four the camera takes. Opening still succeeds, because the
    // formats are judged in negotiate().
    nothingUsable.addNode("/dev/video0", FakeUvcDriver::Node{"Bayer", {{V4L2_PIX_FMT_SGRBG8, {{640, 480}}}}, 0, false});
    V4l2Camera camera(nothingUsable, "/dev/video0");
    ASSERT_TRUE(camera.open());
    EXPECT_FALSE(camera.negotiate(640, 480, 30.0));
}

TEST_F(V4l2CameraTest, TheRateAskedIsTheOfferedOneNearestTheBroadcastsAndARefusalLeavesTheDevicesOwn) {
    using Intervals = std::vector<std::pair<uint32_t, uint32_t>>;
    const Intervals common{{1, 60}, {1, 30}, {1, 15}};
    // Nearness is measured in frames a second: 25 is 5 away from 30 and 10 from 15, so 1/30 is
    // asked; 50 is 10 away from 60 and 20 from 30, so 1/60 is. A rate of 0 sends no request at
    // all. With no list the request is 1000/25000, and the camera reports the 1/30 that the device
    // runs at, without a log line.
    struct Case {
        const char* name;
        Intervals offered;
        bool refuses;
        double fps;
        std::vector<std::pair<uint32_t, uint32_t>> asked; // every VIDIOC_S_PARM
        long numerator, denominator;                     // the interval the camera then reports
        const char* logged;                              // a part of the one log line, or null
    } cases[] = {
        {"60 offered", common, false, 60.0, {{1, 60}}, 1, 60, nullptr},
        {"15 offered", common, false, 15.0, {{1, 15}}, 1, 15, nullptr},
        {"25 not offered: 30", common, false, 25.0, {{1, 30}}, 1, 30, "offers no 25.00 frames a second"},
        {"50 not offered: 60", common, false, 50.0, {{1, 60}}, 1, 60, "nearest is 60.00"},
        {"NTSC", {{1001, 30000}, {1001, 60000}}, false, 30.0, {{1001, 30000}}, 1001, 30000, nullptr},
        {"no list: the rate itself", {}, false, 25.0, {{1000, 25000}}, 1, 30, nullptr},
        {"refused", common, true, 60.0, {{1, 60}}, 1, 30, "refuses the rate of 60.00"},
        {"the device's own", common, false, 0.0, {}, 1, 30, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created ahead of the camera so that it is listening when negotiate() logs.
        LogCapture log;
        FakeUvcDriver fresh;
        FakeUvcDriver::Node node;
        node.formats = {kYuyv};
        node.intervals = c.offered;
        node.refusesRate = c.refuses;
        fresh.addNode("/dev/video0", node);
        V4l2Camera camera(fresh, "/dev/video0");
        ASSERT_TRUE(camera.open());
        ASSERT_TRUE(camera.negotiate(640, 480, c.fps)); // a refused rate is no failed open
        // The whole list is compared, so a repeated or needless request fails as well as a wrong
        // one.
        EXPECT_EQ(fresh.rateRequests(), c.asked);
        long numerator = 0, denominator = 0;
        camera.frameInterval(numerator, denominator);
        EXPECT_EQ(numerator, c.numerator);
        EXPECT_EQ(denominator, c.denominator);
        // Counts the lines about the rate whatever their wording: one when the wish was not met
        // from a list, none otherwise.
        int rateLines = 0;
        for (const std::string& line : log.messages())
            rateLines += line.find("frames a second") != std::string::npos;
        EXPECT_EQ(rateLines, c.logged ? 1 : 0);
        if (c.logged) {
            bool found = false;
            for (const std::string& line : log.messages())
                found = found || line.find(c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.logged;
        }
    }
}

TEST(FrameRateChoice, TheNearestOfferedRateTheFasterOfTwoAndInsideARangeTheRateItself) {
    // The first member is the list of single intervals, the other two the ends of a range. An
    // interval is seconds per frame, so the shortest one is the highest rate.
    const OfferedFrameIntervals discrete{{{1, 30}, {1, 20}}, {}, {}};
    const OfferedFrameIntervals ntsc{{{1, 30}, {1001, 30000}}, {}, {}};
    const OfferedFrameIntervals range{{}, {1, 60}, {1, 5}}; // shortest and longest interval
    // 30000/1001 is about 29.970, so 29.98 is 0.010 away from it and 0.020 from 30. The tie is 25,
    // which is 5 from both 20 and 30. Inside the range 25.0 becomes 1000/25000; outside it the
    // nearer end is taken, so 120 gives 1/60 and 2 gives 1/5.
    struct Case {
        const char* name;
        const OfferedFrameIntervals& offered;
        double fps;
        uint32_t numerator, denominator;
    } cases[] = {
        {"exact", discrete, 20.0, 1, 20},
        {"29.97 nearer than 30", ntsc, 29.98, 1001, 30000},
        {"a tie goes to the faster", discrete, 25.0, 1, 30},
        {"above every rate", discrete, 60.0, 1, 30},
        {"inside a range", range, 25.0, 1000, 25000},
        {"above a range", range, 120.0, 1, 60},
        {"below a range", range, 2.0, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameInterval chosen = ChooseFrameInterval(c.offered, c.fps);
        EXPECT_EQ(chosen.numerator, c.numerator);
        EXPECT_EQ(chosen.denominator, c.denominator);
    }
    // With nothing offered the rate itself is returned in thousandths, as it is inside a range.
    EXPECT_EQ(ChooseFrameInterval({}, 50.0).denominator, 50000u);
}

TEST_F(V4l2CameraTest, BusyIsTriedOnceMoreThenReported) {
    // One busy answer is used up by the first try, so the second one within the same open()
    // succeeds.
    addCamera({kYuyv}, 1);
    V4l2Camera retried(driver, "/dev/video0");
    EXPECT_TRUE(retried.open());
    EXPECT_EQ(retried.cardName(), "Fake UVC Camera");
    retried.close();
    FakeUvcDriver busy;
    // Two busy answers outlast both tries, and the error must be the busy one.
    busy.addNode("/dev/video0", FakeUvcDriver::Node{"Busy", {kYuyv}, 2, false});
    V4l2Camera refused(busy, "/dev/video0");
    EXPECT_FALSE(refused.open());
    EXPECT_EQ(refused.errorCode(), V4l2Camera::kErrorBusy);
    // The driver knows no such node, which has to be told apart from a busy one.
    V4l2Camera missing(driver, "/dev/video9");
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.errorCode(), V4l2Camera::kErrorOpen);
}

TEST_F(V4l2CameraTest, BuffersAreCheckedAgainstTheirOwnSizesAndASizeChangeRenegotiates) {
    addCamera({kYuyv});
    V4l2Camera camera(driver, "/dev/video0");
    ASSERT_TRUE(startStreaming(camera, 640, 480));
    // 614400 bytes, the least that a 640 x 480 YUYV picture may hold.
    const int full = 640 * 2 * 480;
    // Changes the size in mid-stream. The camera has to negotiate again and still deliver this
    // fill value, now as a picture of 1280 x 720.
    Frame resize;
    resize.sizeChange = true;
    resize.newWidth = 1280;
    resize.newHeight = 720;
    resize.fill = 9;
    resize.timeUs = 400;
    Frame badIndex;
    // Must give no picture and must not end the stream, since the resize comes after it.
    badIndex.badIndex = true;
    // The values are the bytes used, the fill and the time; -1 stands for the whole image. Of the
    // six frames those filled with 1, 4 and 9 arrive.
    driver.script({
        {-1, 1, 100},            // whole image
        {full + 4096, 2, 133},   // bytesused beyond the buffer: dropped
        {full - 1, 3, 166},      // below stride x height: dropped
        {full + 0, 4, 200},      // exactly stride x height
        badIndex,
        resize,
    });
    driver.waitUntilConsumed();
    camera.stop();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 1);
    EXPECT_EQ(seen[0].timeUs, 100);
    EXPECT_EQ(seen[1].first, 4);
    EXPECT_EQ(seen[1].size, full);
    EXPECT_EQ(seen[2].width, 1280);
    EXPECT_EQ(seen[2].bytesPerRow, 2560);
    EXPECT_EQ(seen[2].size, 2560 * 720);
    EXPECT_EQ(seen[2].last, 9);
    EXPECT_EQ(seen[2].format, 9); // YUVS422
    // Buffers from before and after the size change must all be unmapped once the camera has
    // stopped.
    EXPECT_EQ(driver.mapped(), 0);
    EXPECT_FALSE(driver.streaming());
}

TEST_F(V4l2CameraTest, Nv12IsRepackedIntoPlanarPlanes) {
    // A 4 x 2 NV12 picture has 8 luma bytes and 2 interleaved UV pairs. Planar it is 8 + 2 + 2, so
    // the size stays 12 and a luma row is 4 bytes.
    addCamera({{V4L2_PIX_FMT_NV12, {{4, 2}}}});
    V4l2Camera camera(driver, "/dev/video0");
    ASSERT_TRUE(startStreaming(camera, 4, 2));
    driver.script({{-1, 7, 0}});
    driver.waitUntilConsumed();
    camera.stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].format, 5); // YUV12
    EXPECT_EQ(seen[0].size, 12);
    EXPECT_EQ(seen[0].bytesPerRow, 4);
}

TEST_F(V4l2CameraTest, TheFirstFramesAfterAStartAreDroppedAndAnUnplugEndsTheStream) {
    addCamera({kYuyv});
    V4l2Camera camera(driver, "/dev/video0");
    // Of the 30 frames scripted below, numbers 0 to 23 are dropped and 24 to 29 remain, which
    // makes six, the first at 24 * 33333 = 799992.
    camera.setDroppedFirstFrames(24);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.negotiate(640, 480, 30));
    std::vector<int64_t> times;
    // The list has no lock, so it may be read only after stop().
    ASSERT_TRUE(camera.start([&](const V4l2Picture& p) { times.push_back(p.timeUs); }));
    std::vector<Frame> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back({-1, uint8_t(i), i * 33333});
    Frame unplug;
    unplug.unplug = true;
    frames.push_back(unplug);
    // Comes after the unplug and must never be delivered; a seventh time in the list would show
    // that it was.
    frames.push_back({-1, 0, 999});
    driver.script(frames);
    driver.waitUntilConsumed();
    camera.stop();
    ASSERT_EQ(times.size(), 6u);
    EXPECT_EQ(times.front(), 24 * 33333);
    EXPECT_TRUE(camera.unplugged());
}

} // namespace
