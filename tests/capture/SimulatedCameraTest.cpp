#include "capture/CaptureManager.h"
#include "capture/CaptureRecordingSink.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "support/root/RecordingRoot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Reads the number burned in at the picture's top left (white 5 x 7 digits of `scale` pixels).
int burnedNumber(const uint8_t* yuyv, int width, int height) {
    static constexpr uint8_t kDigits[10][7] = {
        {0x70, 0x88, 0x98, 0xa8, 0xc8, 0x88, 0x70}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70},
        {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xf8}, {0xf8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70},
        {0x10, 0x30, 0x50, 0x90, 0xf8, 0x10, 0x10}, {0xf8, 0x80, 0xf0, 0x08, 0x08, 0x88, 0x70},
        {0x30, 0x40, 0x80, 0xf0, 0x88, 0x88, 0x70}, {0xf8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40},
        {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60},
    };
    const int scale = std::max(2, height / 60);
    int value = 0;
    for (int d = 0; d < 8; ++d) {
        int found = -1;
        for (int digit = 0; digit < 10 && found < 0; ++digit) {
            bool all = true;
            for (int row = 0; row < 7 && all; ++row) {
                for (int col = 0; col < 5 && all; ++col) {
                    const int x = scale * 2 + d * 6 * scale + col * scale + scale / 2;
                    const int y = scale * 2 + row * scale + scale / 2;
                    const bool lit = yuyv[size_t(y) * size_t(width) * 2 + size_t(x) * 2] > 128;
                    all = lit == bool(kDigits[digit][row] & (0x80 >> col));
                }
            }
            if (all)
                found = digit;
        }
        if (found < 0)
            return d == 0 ? -1 : value;
        value = value * 10 + found;
    }
    return value;
}

// The simulated camera as the streaming back end while the rig lives, and a recording root.
struct SimulatedRig {
    SimulatedRig() { RegisterDeviceBackend(kStreamingInterface, &backend); }
    ~SimulatedRig() { RegisterDeviceBackend(kStreamingInterface, nullptr); }
    SimulatedCamera camera{false};
    V4l2DeviceBackend backend{camera, camera};
    RecordingRoot root;
};

TEST(SimulatedCamera, ThroughTheCaptureLayerToARecordingTarget) {
    SimulatedRig rig;
    RecordingRoot& root = rig.root;
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    {
        CaptureManager manager;
        manager.setRoot(&root);
        std::vector<CaptureDeviceInfo> list;
        manager.GetDeviceList(list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].devicePath, std::string("MacDevice://my_empty:") + SimulatedCamera::kCard);
        manager.SelectDevice(list[0].devicePath);
        manager.PickMediaType(640, 480, 30.0);
        manager.SetVideoAllocator(&sink, 0);
        manager.StartMonitoring();
        ASSERT_TRUE(manager.Monitoring());
        // Unpaced frames come as fast as they are taken; wait for them, bounded.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sink.count() < 100 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        manager.StopMonitoring();
    }
    ASSERT_GE(sink.count(), 100u);

    const std::string dump = root.folder() + "frames.yuyv";
    {
        std::ofstream out(dump, std::ios::binary);
        for (size_t i = 0; i < 100; ++i) {
            const VideoFrame& frame = sink.video(i);
            ASSERT_EQ(frame.width, 640);
            ASSERT_EQ(frame.length, 640u * 480 * 2);
            out.write(frame.data, std::streamsize(frame.length));
        }
    }
    // The 24 first frames after the start were dropped: the first passed on shows 24.
    EXPECT_EQ(burnedNumber(reinterpret_cast<const uint8_t*>(sink.video(0).data), 640, 480), 24);
    EXPECT_EQ(burnedNumber(reinterpret_cast<const uint8_t*>(sink.video(99).data), 640, 480), 123);
    QImage luma(640, 480, QImage::Format_Grayscale8);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            luma.scanLine(y)[x] = uint8_t(sink.video(0).data[size_t(y) * 1280 + size_t(x) * 2]);
    EXPECT_TRUE(luma.save(QString::fromStdString(root.folder() + "first.png")));

    const std::string command = "ffprobe -v error -f rawvideo -pixel_format yuyv422 -video_size 640x480 "
                                "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                                dump;
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char answer[64] = {};
    const size_t read = fread(answer, 1, sizeof answer - 1, probe);
    pclose(probe);
    EXPECT_EQ(std::stoi(std::string(answer, read)), 100);
    root.removeCommandTarget(&sink);
}

// The camera's thread delivers while the GUI thread starts and stops monitoring again and again,
// with another target each run: every run gets frames and only its own (quiet under ThreadSanitizer).
TEST(SimulatedCamera, MonitoringStartsAndStopsWhileTheCameraDelivers) {
    SimulatedRig rig;
    RecordingRoot& root = rig.root;
    CaptureRecordingSink first(&root);
    CaptureRecordingSink second(&root);
    CaptureRecordingSink* sinks[2] = {&first, &second};
    {
        CaptureManager manager;
        manager.setRoot(&root);
        std::vector<CaptureDeviceInfo> list;
        manager.GetDeviceList(list);
        ASSERT_EQ(list.size(), 1u);
        manager.SelectDevice(list[0].devicePath);
        manager.PickMediaType(320, 240, 30.0);
        for (int round = 0; round < 6; ++round) {
            CaptureRecordingSink& sink = *sinks[round % 2];
            const size_t before = sink.count();
            manager.SetVideoAllocator(&sink, 0);
            manager.StartMonitoring();
            ASSERT_TRUE(manager.Monitoring());
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (sink.count() < before + 3 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            manager.StopMonitoring();
            EXPECT_GE(sink.count(), before + 3) << round;
            const size_t other = sinks[(round + 1) % 2]->count();
            std::this_thread::yield();
            EXPECT_EQ(sinks[(round + 1) % 2]->count(), other) << "a stopped run's target gets nothing";
        }
    }
}

} // namespace
