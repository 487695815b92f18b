#include "CameraBench.h"

#include <gtest/gtest.h>

#include <thread>

// Capture threads deliver and the clock picks while the GUI thread starts, stops, restarts and
// destroys the records, as it does when a handshake's wait ran out. Run under ThreadSanitizer.
TEST(CameraThreads, DeliveriesAndPicksMeetRecordChangesSafely) {
    CameraBench bench;
    bench.root.setGlobal("camera_queue_size_limit", "3");
    bench.start();
    bench.tick();
    // From here the main thread alone plays the GUI thread.
    bench.guiAnswers = false;

    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (int i = 0; !done.load(); ++i) {
            bench.add(i, i % 2);
            bench.backend.deliver();
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });
    std::thread clock([&] {
        for (int i = 0; !done.load(); ++i)
            bench.tick(i % 3 == 0, i % 5 == 0, i % 7 == 0 ? 0.5 : 0.0);
    });

    StartCameraPacketInMainThreadCmd start;
    StopCameraPacketInMainThreadCmd stop;
    DeviceStateEventCmd unplugged;
    unplugged.path = ScriptedCameraBackend::pathOf(bench.backend.devices[0]);
    unplugged.state = 1;
    DeviceStateEventCmd back = unplugged;
    back.state = 0;
    for (int round = 0; round < 40; ++round) {
        bench.camera->execCommand(&start);
        bench.camera->execCommand(&unplugged);
        bench.root.deliverPosted();
        bench.camera->execCommand(&back);
        bench.camera->execCommand(&stop);
        bench.root.deliverPosted();
    }
    done = true;
    capture.join();
    clock.join();
    bench.guiAnswers = true;
    bench.stop();
    EXPECT_TRUE(bench.camera->devices().empty());
    EXPECT_EQ(bench.camera->state(), 0);
}
