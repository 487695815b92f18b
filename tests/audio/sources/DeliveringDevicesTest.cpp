#include "Control/AudioFrame.h"
#include "audio/AudioRecorderMix.h"
#include "capture/AudioInputBackend.h"
#include "capture/AudioInputDevice.h"
#include "platform/audiodevices/SimulatedToneDevice.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace {

// Simulated tone devices as the streaming interface's audio back end, each on its own thread and
// delivering as fast as it is read.
class ToneBackend : public AudioInputBackend {
public:
    ToneBackend() { RegisterAudioDeviceBackend(kStreamingInterface, this); }
    ~ToneBackend() override { RegisterAudioDeviceBackend(kStreamingInterface, nullptr); }
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType) override { return {}; }

protected:
    void openInput(AudioInputDevice& device, const DeviceOpenRequest&) override {
        device.open([](AudioInputCallbacks callbacks) {
            SimulatedToneDevice::Options options;
            options.bufferFrames = 96;
            options.waitUntil = [](SimulatedToneDevice::Clock::time_point) { std::this_thread::yield(); };
            return std::make_unique<SimulatedToneDevice>(options, std::move(callbacks));
        });
    }
};

// The audio grabber's place: counts the frames per source id and lets them go.
class CountingParent : public CommandTarget {
public:
    explicit CountingParent(CommandTarget* root) : CommandTarget(root, "CountingParent", false) {}
    void AddPacket(Packet* packet) override {
        auto* frame = static_cast<AudioFrame*>(packet);
        if (frame->sourceId >= 0 && frame->sourceId < 2)
            ++frames[frame->sourceId];
        delete frame;
    }
    std::atomic<int> frames[2] = {0, 0};
};

const AudioDeviceEntry* entryFor(const std::string& id) {
    static std::deque<AudioDeviceEntry> kept;
    kept.push_back({id, 101, id + "|" + id, id});
    return &kept.back();
}

// Two devices deliver on their own threads while the GUI thread creates, starts, changes, stops and
// deletes their sources and the clock thread asks isDeviceExists: every round ends, frames of both
// devices arrive, and nothing is left.
TEST(DeliveringDevices, SourcesComeAndGoWhileTwoDevicesDeliver) {
    RecordingRoot root;
    CountingParent parent(&root);
    ToneBackend backend;
    AudioRecorderMix mix;
    mix.Setparent(&parent);
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::thread clock([&] {
        while (!done) {
            int id = 0;
            mix.isDeviceExists(id);
            ++polls;
        }
    });
    for (int round = 0; round < 20; ++round) {
        mix.CreateAudioDevice(entryFor("a"), 0, 1.0, false, false)->Init();
        mix.CreateAudioDevice(entryFor("b"), 1, 1.0, false, false)->Init();
        ASSERT_TRUE(mix.Start());
        const int a = parent.frames[0], b = parent.frames[1];
        for (int wait = 0; wait < 100000 && (parent.frames[0] == a || parent.frames[1] == b); ++wait) {
            mix.SetVolumeBySourceId(-1, 0.5, true, round % 2 == 0);
            std::this_thread::yield();
        }
        mix.Stop();
        mix.DeleteAudioDevice(-1);
    }
    done = true;
    clock.join();
    EXPECT_GT(polls.load(), 0);
    EXPECT_GT(parent.frames[0].load(), 0);
    EXPECT_GT(parent.frames[1].load(), 0);
    EXPECT_EQ(mix.deviceCount(), 0u);
}

} // namespace
