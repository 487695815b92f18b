// Threaded paths of the cards and boxes: ThreadSanitizer builds run these to keep them clean.
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/BlackMagicH264DeviceEnumerator.h"
#include "CaptureBlackMagic/CardTestRig.h"
#include "Control/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The card delivers while this thread keeps flipping m_AudioGrabbing, so the delivery path meets
// concurrent writes to the flag that decides whether audio is passed on.
TEST(CardThreading, SixtyFramesASecondWhileAudioGrabbingToggles) {
    RecordingRoot root;
    CardFrameLog log(&root);
    root.addCommandTarget(&log);
    ScopedSimulatedDriver driver(
        "card Sim Card\n  video SDI\n  modes hp60\n  channels 2\n  speed 0\n  frames 300\n");
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    AppendBlackMagicDevices(devices, CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
    CaptureDevBase& device = *devices.at(0);
    connectDevice(device, log, true);
    ASSERT_TRUE(
        device.SetMediaType(std::make_shared<BlackMagicMediaType>(FourCC("hp60"), bmdFormat8BitYUV, 0)));
    ASSERT_TRUE(device.Start());
    for (int i = 0; log.videoCount() < 300 && i < 1000000; ++i) {
        // The flag is shared with the delivery path, so it is changed only under the audio lock,
        // taken anew on each pass so that delivery can get in between.
        std::lock_guard<Mutex> lock(device.m_AudioLock);
        device.m_AudioGrabbing = (i % 2) == 0;
    }
    ASSERT_TRUE(log.waitForVideo(300));
    device.Stop();
    // The card sends one audio packet per frame, and those that meet a cleared flag are not
    // delivered. How many get through depends on timing, so only the upper limit of 300 can be
    // checked.
    EXPECT_LE(log.audio().size(), 300u);
    // The devices are released before the log they deliver into is unhooked and destroyed.
    devices.clear();
    root.removeCommandTarget(&log);
}

TEST(CardThreading, PlugAndUnplugCyclesAgainstListReaders) {
    RecordingRoot root;
    auto sim = std::make_unique<SimulatedCardDriver>(
        SimulatedCardScenario::parse("box Sim Box\n  mode Hi59\nbox Sim Box\n  mode Hi59\n  absent\n"));
    // The raw pointer stays valid after the move, because ownership passes on but the object stays
    // the same. It may be used until the null driver is installed at the end.
    SimulatedCardDriver* driver = sim.get();
    CardDriver::install(std::move(sim));
    {
        // The inner block destroys the registry while its driver is still installed.
        BlackMagicH264DeviceEnumerator registry(&root);
        std::atomic<bool> done{false};
        std::atomic<size_t> reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 2; ++r)
            readers.emplace_back([&] {
                while (!done) {
                    for (const auto& device : registry.devices())
                        EXPECT_EQ(device->GetId().rfind("BMStreaming://Sim Box [", 0), 0u);
                    ++reads;
                }
            });
        for (int cycle = 0; cycle < 1000; ++cycle) {
            // Every cycle brings two state changes, so 1000 cycles make 2000; the box present from
            // the start adds one, which gives the 2001 awaited below.
            driver->plugBox(1);
            driver->unplugBox(1);
        }
        // Every notice delivered: the second box's last removal is the last state posted.
        EXPECT_TRUE(waitUntil([&] { return root.postedOf<DeviceStateEventCmd>().size() >= 2001; }));
        // Readers run until all notices are in, so they overlap with the whole series. They use
        // the registry and the counters by reference and must be joined before this block ends.
        done = true;
        for (std::thread& t : readers)
            t.join();
        EXPECT_GT(reads.load(), 0u);
        EXPECT_EQ(registry.devices().size(), 1u);
        const auto states = root.postedOf<DeviceStateEventCmd>();
        EXPECT_EQ(states.back().path, "BMStreaming://Sim Box [1]");
        EXPECT_EQ(states.back().state, 1);
    }
    CardDriver::install(nullptr);
}

} // namespace
