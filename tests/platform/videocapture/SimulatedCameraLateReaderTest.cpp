#include "platform/videocapture/SimulatedCamera.h"
#include "platform/videocapture/V4l2Camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

// A reader that keeps its first picture 400 ms finds, as with a driver, the pictures taken into its
// other buffers meanwhile and then a gap: the pictures it had no buffer for are dropped and counted,
// and every picture carries the monotonic time it was taken, however late it was read.
TEST(SimulatedCamera, ALateReaderGetsItsBuffersThenAGapNotABacklog) {
    SimulatedCamera camera;
    V4l2Camera reader(camera, SimulatedCamera::kNode);
    reader.setDroppedFirstFrames(0);
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.negotiate(640, 480, 30.0));

    struct Got {
        int64_t timeUs;
        int droppedBefore;
        int64_t readUs;
    };
    std::mutex lock;
    std::condition_variable more;
    std::vector<Got> got;
    ASSERT_TRUE(reader.start([&](const V4l2Picture& picture) {
        bool first = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            got.push_back({picture.timeUs, picture.droppedBefore, monotonicUs()});
            first = got.size() == 1;
        }
        more.notify_all();
        if (first)
            std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the late reader
    }));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(more.wait_for(hold, std::chrono::seconds(30), [&] { return got.size() >= 12; }));
    }
    reader.stop();

    std::lock_guard<std::mutex> hold(lock);
    // Pictures 1 to 3 waited in the three other buffers; the next came after a gap.
    for (size_t k = 1; k <= 3; ++k)
        EXPECT_EQ(got[k].droppedBefore, 0) << k;
    EXPECT_GE(got[4].droppedBefore, 5);
    int64_t sequence = 0;
    int handedDrops = 0;
    for (size_t k = 1; k < got.size(); ++k) {
        sequence += 1 + got[k].droppedBefore;
        handedDrops += got[k].droppedBefore;
        // Taken at the camera's pace from the first: picture n at n/30 s.
        EXPECT_NEAR(double(got[k].timeUs - got[0].timeUs), double(sequence * 1000000 / 30), 1.0) << k;
        EXPECT_LE(got[k].timeUs, got[k].readUs) << k;
    }
    EXPECT_LT(got[0].readUs - got[0].timeUs, 2000000) << "on the monotonic clock";
    EXPECT_GE(camera.droppedPictures(), reader.droppedByDevice());
    EXPECT_GE(reader.droppedByDevice(), handedDrops);
    EXPECT_GT(handedDrops, 0);
}
