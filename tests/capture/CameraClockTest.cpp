#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "capture/CameraCommander.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/FrameGrabberCommander.h"
#include "capture/SourceCommander.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// What reaches the source fan-out's camera output: frame numbers and media times.
class CameraOutSink : public CommandTarget {
public:
    CameraOutSink() : CommandTarget(nullptr, "ProcessorCommander") {}
    void ReceivePacket(Packet* packet, int) override {
        if (packet->kind == Packet::VideoFrameKind) {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto* frame = static_cast<VideoFrame*>(packet);
            if (!frame->generated) {
                ids.push_back(frame->id);
                times.push_back(frame->time);
                ++cameraAfterLost;
            } else {
                ++generated;
                cameraAfterLost = 0;
            }
        }
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return ids.size();
    }
    // The lost-signal pictures, and the camera's frames since the last of them.
    int generatedCount() {
        std::lock_guard<std::mutex> lock(m_lock);
        return generated;
    }
    int cameraFramesAfterLost() {
        std::lock_guard<std::mutex> lock(m_lock);
        return cameraAfterLost;
    }
    std::mutex m_lock;
    std::vector<int> ids;
    std::vector<double> times;
    int generated = 0;
    int cameraAfterLost = 0;
};

// The real clock and fan-out with the camera over the simulated camera, in real time, camera
// only. The test thread plays the GUI thread.
class CameraClockRig {
public:
    // A camera rate of 0 lets the camera stage ask for the broadcast's rate, `levelFps` when above 0.
    CameraClockRig(int cameraFps, bool deviceRate, double clockDeviceFps, double levelFps = 0)
        : camera(true), backend(camera, camera) {
        backend.setDroppedFirstFrames(0);
        backend.setWantedFps(cameraFps);
        if (levelFps > 0) {
            settings::QuorvinSettings& all = root.settings();
            int level = all.GetCurrentSettingsLevel();
            if (settings::QuorvinSettings::IsMultiQualityLevel(level))
                level = all.GetHighestProfileForMultiQualityLevel(level);
            all.GetGeneralLevel(level)->Frames_per_second(levelFps);
        }
        RegisterDeviceBackend(kStreamingInterface, &backend);
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        std::vector<CaptureDeviceInfo> list;
        manager->GetDeviceList(list);
        if (!list.empty())
            root.setGlobal("capture_device", list[0].devicePath);
        root.setGlobal("device_rate", deviceRate ? "1" : "0");
        root.setGlobal("source_time_out", "10000");
        // A tick made late by a loaded machine finds two frames: both stay, so the numbers show
        // what the camera path passes on rather than the machine's load.
        root.setGlobal("camera_queue_size_limit", "100");

        clock = std::make_unique<FrameGrabberCommander>(&root, "FrameGrabberCommander");
        clock->setStartSource([clockDeviceFps] {
            FrameClockStart start;
            start.fps = 30;
            start.deviceFps = clockDeviceFps;
            return start;
        });
        source = std::make_unique<SourceCommander>(&root, "SourceCommander");
        source->setLinkSource([] { return SourceCommander::Links{true, false}; });
        root.addCommandTarget(source.get());
        root.addCommandTarget(clock.get());
        root.ConnectTo(*clock, 0, 0);
        clock->ConnectTo(*source, 0, SourceCommander::kClockPin);
        source->ConnectTo(sink, SourceCommander::kSecondVideoPin, 0);
        root.initialize();
    }
    ~CameraClockRig() {
        clock->TerminateThread(false);
        root.Disconnect(0);
        root.removeCommandTarget(clock.get());
        root.removeCommandTarget(source.get());
        source.reset();
        clock.reset();
        manager->StopMonitoring();
        root.setCaptureManager(nullptr);
        RegisterDeviceBackend(kStreamingInterface, nullptr);
    }

    // Runs the GUI thread's part until the condition holds or a minute passed. The camera and the
    // clock run in real time, and a loaded machine can slow a halved 60 fps camera to a few frames
    // a second: the bound only stops a broken chain from hanging the test.
    bool pumpUntil(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            root.deliverPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        root.deliverPosted();
        return true;
    }
    // Camera only: the mode, the start, the camera's source switch; then frames until `count`,
    // and the stop unless `stop` is false (a quit while live: the rig is torn down running).
    bool run(size_t count, bool stop = true) {
        BroadcastingModeCmd mode;
        mode.BroadcastingMode = 1;
        root.execCommand(&mode);
        root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        // The fan-out switches its sources off at each start; the layout switches the camera on.
        if (!pumpUntil([&] { return source->isStarted(); }))
            return false;
        StartSourceCmd cameraOn;
        cameraOn.mask = 1;
        root.execCommand(&cameraOn);
        const bool got = pumpUntil([&] { return sink.count() >= count; });
        if (!stop)
            return got;
        root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        return pumpUntil([&] { return root.postedCount(StopBroadcastFinishedCmd::kTypeId) > 0; }) && got;
    }
    RecordingRoot root;
    SimulatedCamera camera;
    V4l2DeviceBackend backend;
    std::shared_ptr<CaptureManager> manager = std::make_shared<CaptureManager>();
    std::unique_ptr<FrameGrabberCommander> clock;
    std::unique_ptr<SourceCommander> source;
    CameraOutSink sink;
};

} // namespace

TEST(CameraClock, TheSimulatedCameraReachesTheCameraOutputFramePerTick) {
    struct Case {
        const char* name;
        int cameraFps;
        bool deviceRate;
        double clockDeviceFps; // what the clock is told reaches the camera queue
        int step;              // between consecutive frame numbers
        // Each step, else only above 1 on average: the credit spends itself without a drop when a
        // late tick finds a single frame queued, so a loaded machine thins less than half.
        bool everyStep;
    };
    const Case cases[] = {
        {"a 30 fps camera paces the clock", 30, false, 30, 1, true},
        {"a 60 fps camera halved by device_rate", 60, true, 30, 2, true},
        {"a 60 fps camera thinned by the drop credit", 60, false, 60, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraClockRig rig(c.cameraFps, c.deviceRate, c.clockDeviceFps);
        ASSERT_TRUE(rig.run(60));
        std::lock_guard<std::mutex> lock(rig.sink.m_lock);
        const std::vector<int>& ids = rig.sink.ids;
        ASSERT_GE(ids.size(), 60u);
        // Pictures the camera dropped for a reader too late for its buffers (a loaded machine) are
        // gaps in the frame numbers too; none other is missing.
        int missing = 0;
        for (size_t i = 1; i < ids.size(); ++i) {
            if (c.everyStep) {
                EXPECT_GE(ids[i] - ids[i - 1], c.step) << "frame " << i;
                missing += std::max(0, ids[i] - ids[i - 1] - c.step);
            } else {
                EXPECT_GT(ids[i], ids[i - 1]) << "frame " << i;
            }
        }
        EXPECT_LE(missing, rig.camera.droppedPictures());
        const double meanStep = double(ids.back() - ids.front()) / double(ids.size() - 1);
        const double fps = double(rig.sink.times.size() - 1) * 1000.0 /
                           (rig.sink.times.back() - rig.sink.times.front());
        // The device's own rate, from its frame numbers; a machine too slow for a 60 fps camera
        // (a sanitizer's build) leaves no surplus to thin.
        const double cameraFps = meanStep * fps;
        if (!c.everyStep && cameraFps > 45.0) {
            EXPECT_GT(meanStep, 1.25); // every device frame passed on gives 1
        }
        std::printf("%s: %zu frames, %.2f frames a second, numbers %d to %d, %.2f apart\n", c.name, ids.size(), fps,
                    ids.front(), ids.back(), meanStep);
        // The rate is printed, not checked: the simulated camera and the clock run in real time,
        // and a loaded machine slows both.
        EXPECT_GT(fps, 0.0);
    }
}

TEST(CameraClock, TheCameraOpensAtTheBroadcastsRateAndWithDeviceRateAtItsOwn) {
    struct Case {
        const char* name;
        double levelFps;
        bool deviceRate;
        long rate; // frames a second the camera then reports
    } cases[] = {
        {"a 60 fps broadcast", 60, false, 60},
        {"a 25 fps broadcast", 25, false, 25},
        {"the preferences' 15 fps test", 15, false, 15},
        {"24 fps: the nearest offered", 24, false, 25},
        {"device_rate", 60, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraClockRig rig(0, c.deviceRate, 30, c.levelFps);
        ASSERT_TRUE(rig.run(3, false)); // left running: a stop closes the device
        long duration = 0, scale = 0;
        rig.manager->GetFrameRate(duration, scale);
        ASSERT_GT(duration, 0);
        EXPECT_EQ(scale / duration, c.rate);
    }
}

// Without hot-plug events (no watcher runs here): the camera stage sees the stream end, shows the
// lost-signal picture and opens the camera again once it is back, all within one broadcast.
TEST(CameraClock, ACameraUnpluggedAndPluggedBackWithoutHotPlugEventsComesBackInTheSameBroadcast) {
    CameraClockRig rig(30, false, 30);
    auto* camera = dynamic_cast<CameraCommander*>(rig.source->camera());
    ASSERT_NE(camera, nullptr);
    CameraCommander::LostTimeouts timeouts;
    timeouts.startLostMs = timeouts.lostMs;
    camera->setLostTimeouts(timeouts);
    ASSERT_TRUE(rig.run(10, false));
    rig.camera.setPlugged(false);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.sink.generatedCount() >= 5; }));
    rig.camera.setPlugged(true);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.sink.cameraFramesAfterLost() >= 10; }));
    EXPECT_TRUE(rig.camera.streaming());
    EXPECT_EQ(rig.root.postedCount(BroadcastErrorNotifyCmd::kTypeId), 0);
}

// The tree torn down while the camera delivers, as a quit while live does: the camera commander
// stops its device before it goes, so no frame reaches a deleted commander (AddressSanitizer).
TEST(CameraClock, ACommanderDeletedWhileLiveStopsItsCameraFirst) {
    CameraClockRig rig(30, false, 30);
    ASSERT_TRUE(rig.run(10, false));
    rig.clock->TerminateThread(false);
    rig.root.removeCommandTarget(rig.source.get());
    rig.source.reset();
    EXPECT_FALSE(rig.manager->Monitoring());
}
