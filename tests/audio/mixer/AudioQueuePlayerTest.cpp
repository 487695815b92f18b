/*
 * Drives AudioQueuePlayer against a simulated output queue and checks buffer sizes, the playing
 * time stamp, buffer reuse, shutdown and logged errors. Time moves when a test calls advance or
 * when the player sleeps through the injected sleepMs; both then wait for the queue to go idle, so
 * its callbacks are done before the next check. The player builds its queue through the rig's
 * factory, and the rig's `queue` pointer is null until that has happened and again after the queue
 * is destroyed.
 */
#include "audio/AudioQueuePlayer.h"
#include "platform/audiodevices/OutputClock.h"
#include "platform/audiodevices/SimulatedOutputQueue.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The player over the simulated output on a manual clock at 44100 Hz stereo (176.4 bytes per ms).
namespace {

// 44100 samples * 2 channels * 2 bytes / 1000 ms.
constexpr double kBytesPerMs = 176.4;
// 1014 sample frames of 4 bytes make 4056 bytes, slightly less than the 23 ms by which the tests
// step their stamps.
constexpr int kFrame23 = 1014 * 4; // 22.993 ms

// Forgets itself in the rig when the player lets it go.
class TrackedQueue : public SimulatedOutputQueue {
public:
    TrackedQueue(std::shared_ptr<OutputClock> clock, SimulatedOutputQueue::Options options,
                 SimulatedOutputQueue*& slot)
        : SimulatedOutputQueue(std::move(clock), options), m_slot(slot) {
        m_slot = this;
    }
    // Clearing the slot lets sleepMs test `queue` before using it, even when the player sleeps
    // after letting its queue go.
    ~TrackedQueue() override { m_slot = nullptr; }

private:
    SimulatedOutputQueue*& m_slot;
};

struct PlayerRig {
    RecordingRoot logs; // the program log, read back by logCount
    std::shared_ptr<OutputClock> clock = OutputClock::manual(1000.0);
    SimulatedOutputQueue* queue = nullptr; // the player's
    int sleeps = 0;
    std::vector<uint8_t> silence = std::vector<uint8_t>(1 << 16, 0);
    std::unique_ptr<AudioQueuePlayer> player;

    PlayerRig() : PlayerRig(SimulatedOutputQueue::Options()) {}
    explicit PlayerRig(SimulatedOutputQueue::Options options) {
        AudioQueuePlayer::Timing timing;
        timing.now = [this] { return clock->now(); };
        // A sleep moves the manual clock instead of blocking, so buffers play out while the player
        // waits, and the count shows how many steps it took.
        timing.sleepMs = [this](double ms) {
            ++sleeps;
            clock->advance(ms);
            if (queue)
                queue->waitIdle();
        };
        // `options` is copied because the factory may run after this constructor returns; `queue`
        // is passed as the slot the new queue writes itself into.
        player = std::make_unique<AudioQueuePlayer>(
            [this, options] {
                return std::make_unique<TrackedQueue>(clock, options, queue);
            },
            timing);
    }
    // The player's callbacks use the clock, the counter and the queue slot, so it has to go while
    // those members are alive.
    ~PlayerRig() { player.reset(); }

    bool create() { return player->Create(44100, 2, 16); }
    // `bytes` must not exceed the 65536 bytes of the silence buffer.
    void play(int bytes, double ts) { player->PlayAudio(silence.data(), bytes, ts); }
    void advance(double ms) {
        clock->advance(ms);
        // A failed ASSERT here leaves advance() but not the calling test, which carries on.
        ASSERT_TRUE(queue->waitIdle());
    }
    std::vector<int> playedLengths() {
        std::vector<int> lengths;
        for (const auto& played : queue->played())
            lengths.push_back(played.length);
        return lengths;
    }
};

TEST(AudioQueuePlayer, SplitsIntoBuffersOfAtMost40Ms) {
    PlayerRig rig;
    ASSERT_TRUE(rig.create());
    // 17640 / 176.4 = 100 ms. The four buffers of 4408, 4412, 4408 and 4412 bytes add up to 17640,
    // each about 25 ms long.
    rig.play(17640, 500.0); // 100 ms
    EXPECT_EQ(rig.queue->enqueuedTotal(), 4);
    EXPECT_DOUBLE_EQ(rig.player->PlayingTimeStamp(), 500.0);
    rig.advance(25.2); // past the first buffer's end, short of the second's
    EXPECT_NEAR(rig.player->PlayingTimeStamp(), 500.0 + 4408 / kBytesPerMs, 1e-6);
    rig.advance(25.2);
    // The second buffer is stamped ts + 25: half the frame's duration, not its own start.
    EXPECT_NEAR(rig.player->PlayingTimeStamp(), 525.0 + 4412 / kBytesPerMs, 1e-6);
    rig.advance(50.0);
    EXPECT_EQ(rig.playedLengths(), (std::vector<int>{4408, 4412, 4408, 4412}));
    EXPECT_NEAR(rig.player->PlayingTimeStamp(), 575.0 + 4412 / kBytesPerMs, 1e-6);
}

TEST(AudioQueuePlayer, StartsAtTheFourthBufferAndFollowsTheCallbacks) {
    PlayerRig rig;
    ASSERT_TRUE(rig.create());
    for (int k = 0; k < 3; ++k)
        rig.play(kFrame23, 2000.0 + k * 23.0);
    // Three buffers stay unsent however much time passes; the fourth call below sends all four at
    // once.
    rig.advance(100.0);
    EXPECT_EQ(rig.queue->enqueuedTotal(), 0);
    EXPECT_NEAR(rig.player->BufferedDuration(), 3 * kFrame23 / kBytesPerMs, 1e-6);

    rig.play(kFrame23, 2069.0);
    EXPECT_EQ(rig.queue->enqueuedTotal(), 4);
    EXPECT_DOUBLE_EQ(rig.player->PlayingTimeStamp(), 2000.0);
    rig.advance(10.0); // between callbacks the clock runs with the wall clock
    EXPECT_DOUBLE_EQ(rig.player->PlayingTimeStamp(), 2010.0);
    // 23 ms have passed but the buffer lasts 22.993 ms, so the expected stamp is 2022.993 and not
    // 2023.
    rig.advance(13.0); // the first buffer is back: the clock jumps to its end
    EXPECT_NEAR(rig.player->PlayingTimeStamp(), 2000.0 + kFrame23 / kBytesPerMs, 1e-6);
    EXPECT_NEAR(rig.player->BufferedDuration(), 3 * kFrame23 / kBytesPerMs, 1e-6);

    // Four buffers last 91.97 ms and 123 ms have passed by now, so the queue is empty.
    rig.advance(100.0); // run dry: the clock keeps going from its last anchor
    EXPECT_EQ(rig.player->enqueuedCount(), 0);
    const double dry = rig.player->PlayingTimeStamp();
    rig.advance(50.0);
    EXPECT_NEAR(rig.player->PlayingTimeStamp(), dry + 50.0, 1e-6);
    for (int k = 0; k < 4; ++k)
        rig.play(kFrame23, 5000.0 + k * 23.0);
    EXPECT_DOUBLE_EQ(rig.player->PlayingTimeStamp(), 5000.0); // re-anchored
}

TEST(AudioQueuePlayer, ReusesItsBuffersOnceWarm) {
    PlayerRig rig;
    ASSERT_TRUE(rig.create());
    int most = 0;
    for (int k = 0; k < 400; ++k) {
        rig.play(kFrame23, k * 23.0);
        // Each round plays slightly longer than the one buffer it feeds, so the backlog cannot
        // build up.
        rig.advance(23.0);
        most = std::max(most, rig.player->enqueuedCount());
        if (k == 20) {
            EXPECT_LE(rig.player->allocatedBufferCount(), 10);
        }
    }
    const int warm = rig.player->allocatedBufferCount();
    EXPECT_LE(warm, 10);
    for (int k = 400; k < 800; ++k) {
        rig.play(kFrame23, k * 23.0);
        rig.advance(23.0);
    }
    // The count after 400 rounds is the baseline: a single new allocation in the next 400 would
    // break the equality.
    EXPECT_EQ(rig.player->allocatedBufferCount(), warm);
    EXPECT_LE(most, 4);
    EXPECT_GE(rig.queue->played().size(), 790u);
}

TEST(AudioQueuePlayer, DestroyWaitsInSteps) {
    {
        PlayerRig rig; // never created: one step
        rig.player->Destroy();
        EXPECT_EQ(rig.sleeps, 1);
    }
    {
        PlayerRig rig; // four buffers of 23 ms in the queue: back within two steps
        ASSERT_TRUE(rig.create());
        // Sleeps made by create() must not count towards the steps of Destroy.
        rig.sleeps = 0;
        for (int k = 0; k < 4; ++k)
            rig.play(kFrame23, k * 23.0);
        rig.player->Destroy();
        EXPECT_EQ(rig.player->enqueuedCount(), 0);
        EXPECT_LE(rig.sleeps, 2);
    }
}

TEST(AudioQueuePlayer, AFailedOutputGivesItsBuffersBackAndTheClockHolds) {
    PlayerRig rig;
    ASSERT_TRUE(rig.create());
    for (int k = 0; k < 6; ++k)
        rig.play(kFrame23, 100.0 + k * 23.0);
    rig.advance(5.0);
    rig.queue->breakOutput();
    ASSERT_TRUE(rig.queue->waitIdle());
    EXPECT_EQ(rig.player->enqueuedCount(), 0);
    // 100 + 5 ms elapsed: buffers handed back by the failure do not move the clock to their ends
    // as played ones do.
    EXPECT_DOUBLE_EQ(rig.player->PlayingTimeStamp(), 105.0); // still from its first anchor
    rig.sleeps = 0;
    rig.player->Destroy();
    EXPECT_EQ(rig.sleeps, 1);
    EXPECT_EQ(rig.logs.logCount("AudioPlayMac: Destroy: Waiting for all buffers timeout"), 0);
}

TEST(AudioQueuePlayer, PlatformFailuresAreLoggedWithTheirCode) {
    struct Case {
        const char* name;
        SimulatedOutputQueue::Options options;
        bool created;
        const char* line;
        bool dropped; // nothing of the samples stays with the player
    } cases[] = {
        {"open", {-5, 0, 0}, false, "AudioPlayMac: Error AudioQueueNewOutput -5", true},
        {"start", {0, -6, 0}, false, "AudioPlayMac: Error AudioQueueStart -6", false},
        {"enqueue", {0, 0, -7}, true, "AudioPlayMac: Error AudioQueueEnqueueBuffer -7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(c.options);
        EXPECT_EQ(rig.create(), c.created);
        // Four buffers are enough to start sending, which brings out the enqueue error. In the
        // rows where Create fails, these calls also show that playing afterwards adds no second
        // error line.
        for (int k = 0; k < 4; ++k)
            rig.play(kFrame23, k * 23.0);
        EXPECT_EQ(rig.logs.logCount(c.line), 1);
        // After a failed start the samples may still be held by the player, so the empty checks do
        // not apply to that row.
        if (!c.dropped)
            continue;
        EXPECT_EQ(rig.player->enqueuedCount(), 0);
        EXPECT_EQ(rig.player->BufferedDuration(), 0.0);
    }
}

} // namespace
