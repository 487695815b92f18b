#include "GrabberRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Device threads deliver and a clock ticks while the GUI thread keeps replacing the recorder mix:
// every frame is sent once or dropped by the queue bound, and nothing is used after it is freed.
TEST(AudioGrabberThreads, DevicesDeliverAndTheClockTicksWhileTheGuiReplacesTheRecorder) {
    GrabberRig rig;
    rig.inputs = {GrabberRig::input("a"), GrabberRig::input("b", 103)};
    rig.grabber->initialize();
    rig.grabber->setCameraIndex(0);
    AudioGrabberCommander::Timing timing;
    timing.silenceAfterMs = 0; // silence at every empty tick: the tick asks the mix each time
    rig.grabber->setTiming(timing);

    constexpr int kProducers = 3;
    constexpr int kFramesEach = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kFramesEach; ++i)
                rig.grabber->AddPacket(GrabberRig::frame(1000 + i, 48, 48000, 2, AudioSourceKind::CaptureInput,
                                                         int16_t(p + 1)));
        });
    }
    std::thread clockThread([&] {
        double at = 1000;
        while (!stop.load()) {
            at += 1;
            rig.tick(at);
            ++ticks;
        }
    });
    for (int round = 0; round < 30; ++round) {
        auto renew = std::make_unique<AudioGrabberStartForSettingCmd>();
        renew->flags[1] = round % 2 == 0;
        rig.root.execCommand(renew.get());
        rig.root.execCommand(std::make_unique<SelectedDeviceChangedCmd>().get());
        rig.root.deliverPosted();
    }
    for (auto& producer : producers)
        producer.join();
    while (rig.grabber->queueSize() > 0)
        std::this_thread::yield();
    stop = true;
    clockThread.join();

    int real = 0;
    for (const auto& frame : rig.output.takeFrames())
        real += frame->sourceType == AudioSourceKind::CaptureInput ? 1 : 0;
    EXPECT_EQ(real, kProducers * kFramesEach);
    EXPECT_GT(ticks.load(), 0);
}

} // namespace
