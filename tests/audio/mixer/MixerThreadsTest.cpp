#include "MixerRig.h"

#include "audio/AudioQueuePlayer.h"
#include "platform/audiodevices/OutputClock.h"
#include "platform/audiodevices/SimulatedOutputQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

// Threads meeting in the mixer and the player; the assertions hold on any build, ThreadSanitizer
// builds also check the locking.
namespace {

// Counts the mixed frames of the current run and checks that they tile: each starts where the last
// ended or later, never inside it.
class TilingCollector : public CommandTarget {
public:
    TilingCollector() : CommandTarget(nullptr, "Tiling") {}
    void ReceivePacket(Packet* packet, int) override {
        std::unique_ptr<Packet> owned(packet);
        auto* frame = dynamic_cast<AudioFrame*>(packet);
        if (!frame)
            return;
        std::lock_guard<std::mutex> hold(m_mutex);
        if (frame->samplePosition < m_next)
            ++overlaps;
        m_next = frame->samplePosition + frame->sampleCount;
        ++frames;
    }
    void ReceiveCommandPacket(Packet* packet, int) override {
        std::unique_ptr<Packet> owned(packet);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_next = 0; // a start or a stop: positions count from 0 again
    }
    std::mutex m_mutex;
    int64_t m_next = 0;
    int overlaps = 0;
    int frames = 0;
};

TEST(MixerThreads, FlushesFromTheClockThreadWhileTheChainMixes) {
    RecordingRoot root;
    root.setGlobal("AudioAddNoise", "true");
    MixerCommander mixer(&root, "MixerCommander");
    CommandTarget chain(nullptr, "chain");
    TilingCollector out;
    chain.ConnectTo(mixer, 1, 1);
    mixer.ConnectTo(out, 1, 1);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        AudioMixerFlushCmd flush;
        while (!done)
            mixer.execCommand(&flush);
    });
    for (int cycle = 0; cycle < 1000; ++cycle) {
        chain.SendPacket(new CommandPacket(CommandPacket::Start), 1);
        EnableAudioDeviceMixerCmd enable;
        enable.sourceId = 0;
        mixer.execCommand(&enable);
        for (int k = 0; k < 6; ++k)
            chain.SendPacket(MixerRig::frame(0, k * 1024 * 1000.0 / 44100, 1024, 100), 1);
        chain.SendPacket(new CommandPacket(CommandPacket::Stop), 1);
    }
    done = true;
    clock.join();
    EXPECT_EQ(out.overlaps, 0);
    EXPECT_GT(out.frames, 100);
}

TEST(MixerThreads, PlayAndClockReadsMeetTheQueueCallbacks) {
    // The clock moves a buffer on before each buffer is played, so the queue thread calls back
    // while this thread plays and the reader reads. The test moves the clock itself and waits for
    // the callbacks that are due, so its pace is that of the callbacks, whatever the load.
    auto clock = OutputClock::manual(0.0);
    SimulatedOutputQueue* queue = nullptr; // the player's, from Create to Destroy
    AudioQueuePlayer::Timing timing;
    timing.now = [clock] { return clock->now(); };
    timing.sleepMs = [clock, &queue](double ms) {
        clock->advance(ms);
        if (queue)
            queue->waitIdle();
    };
    AudioQueuePlayer player(
        [clock, &queue] {
            auto made = std::make_unique<SimulatedOutputQueue>(clock);
            queue = made.get();
            return made;
        },
        timing);
    ASSERT_TRUE(player.Create(44100, 2, 16));
    ASSERT_NE(queue, nullptr);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        double sum = 0;
        while (!done) {
            sum += player.PlayingTimeStamp() + player.BufferedDuration();
            std::this_thread::yield();
        }
        EXPECT_TRUE(std::isfinite(sum));
    });
    constexpr double kBufferMs = 1014 * 1000.0 / 44100; // 4056 bytes
    std::vector<uint8_t> samples(4056, 0);
    // Moves the clock on until no more than 120 ms wait; false when the callbacks do not come.
    auto drain = [&] {
        for (int ms = 0; player.BufferedDuration() > 120.0; ++ms) {
            if (ms > 200 || !queue->waitIdle())
                return false;
            clock->advance(1.0);
        }
        return true;
    };
    int stalledAt = -1;
    for (int k = 0; k < 3000 && stalledAt < 0; ++k) {
        clock->advance(kBufferMs);
        if (drain())
            player.PlayAudio(samples.data(), int(samples.size()), k * kBufferMs);
        else
            stalledAt = k;
    }
    done = true;
    reader.join();
    EXPECT_EQ(stalledAt, -1) << "the queue stopped calling back, " << player.BufferedDuration()
                             << " ms waiting";
    player.Destroy();
    queue = nullptr;
    EXPECT_EQ(player.enqueuedCount(), 0);
    EXPECT_LE(player.allocatedBufferCount(), 12);
}

} // namespace
