/*
 * Drives one capture from a scripted fake camera while three test threads work at once: one hands
 * the driver batches of pictures, one sends hot-plug notices and reads resolution and frame rate,
 * and the test's own thread keeps swapping the frame target. The feeder's flag ends the swapping
 * loop, both threads are joined, and a last batch is scripted just before the stop. The backend is
 * registered globally, so it is registered before the manager selects a device and unregistered
 * after the manager is gone.
 */
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureRecordingSink.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "support/root/RecordingRoot.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class OneCamera : public VideoNodeDirectory {
public:
    std::vector<Node> nodes() override { return {{"/dev/video0", 1133, 2081}}; }
};

// Pictures arrive on the camera's poll thread while the GUI side moves the frame target, a
// hot-plug notice lands and the capture stops: meant for the tsan preset, and checked for
// crashes and leaks under the others.
TEST(CaptureManagerRaceTest, PicturesRaceTheFrameTargetNoticesAndTheStop) {
    FakeUvcDriver driver;
    FakeUvcDriver::Node camera;
    camera.card = "Race Camera";
    camera.formats = {{V4L2_PIX_FMT_YUYV, {{320, 240}}}};
    driver.addNode("/dev/video0", camera);
    OneCamera directory;
    V4l2DeviceBackend backend(driver, directory);
    backend.setDroppedFirstFrames(0);
    RegisterDeviceBackend(kStreamingInterface, &backend);
    RecordingRoot root;
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    {
        CaptureManager manager;
        manager.setRoot(&root);
        manager.SelectDevice("MacDevice://UVC Camera VendorID_1133 ProductID_2081:Race Camera");
        manager.PickMediaType(320, 240, 30.0);
        manager.SetVideoAllocator(&sink, 0);
        manager.StartMonitoring();
        ASSERT_TRUE(manager.Monitoring());

        auto frames = [](int round) {
            std::vector<FakeUvcDriver::Frame> list;
            // Times keep rising across batches: round 0 ends at 9 * 33333 = 299997 and round 1
            // starts at 10 * 33333 = 333330.
            for (int i = 0; i < 10; ++i)
                list.push_back({-1, uint8_t(i), int64_t(round * 10 + i) * 33333, false, 0, 0, false, false, {}});
            return list;
        };
        std::atomic<bool> fed{false};
        std::thread feeder([&] {
            for (int round = 0; round < 20; ++round) {
                driver.script(frames(round));
                // Waiting here keeps the next script from replacing a batch that the camera thread
                // is still reading.
                driver.waitUntilConsumed();
            }
            fed = true;
        });
        std::thread notices([&] {
            const std::vector<DeviceNameInfo> came{{"my_empty", "Other Camera", ""}};
            for (int i = 0; i < 50; ++i) {
                MacCaptureManager::DeviceConnectedNotification(came, {}, &root);
                long width = 0, height = 0, duration = 0, scale = 0;
                manager.GetResolution(width, height);
                manager.GetFrameRate(duration, scale);
            }
        });
        for (int i = 0; !fed.load(); ++i) {
            // Odd turns take the target away while pictures arrive, so how many reach the sink
            // depends on timing; the end of the test can ask only for more than none.
            manager.SetVideoAllocator(i % 2 ? nullptr : &sink, i % 2 ? -1 : 0);
            manager.IsMediaInterlaced();
        }
        feeder.join();
        notices.join();
        manager.SetVideoAllocator(&sink, 0);
        driver.script(frames(20)); // still arriving while the capture stops
        manager.StopMonitoring();
        EXPECT_FALSE(manager.Monitoring());
    }
    root.removeCommandTarget(&sink);
    RegisterDeviceBackend(kStreamingInterface, nullptr);
    EXPECT_EQ(root.postedOf<DeviceStateEventCmd>().size(), 50u);
    EXPECT_GT(sink.count(), 0u);
}

} // namespace
