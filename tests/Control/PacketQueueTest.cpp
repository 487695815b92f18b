/*
 * Checks a queue that owns raw packet pointers and adds a unit to a shared semaphore for a packet
 * added. Frames that count their live instances fill it, so a deleted, lost or handed-over packet
 * shows in that count as well as in the queue's size. What FrontPop returns belongs to the test,
 * while packets left in the queue are deleted when teardown destroys it.
 */
#include "Control/PacketQueue.h"
#include "Control/Semaphore.h"
#include "RuntimeFixtures.h"

#include <gtest/gtest.h>

namespace {

class PacketQueueTest : public ::testing::Test {
protected:
    void SetUp() override { TrackedFrame::live.store(0); }
    void TearDown() override {
        // Packets still queued are deleted by the queue's destructor, so it must run before the
        // count is read.
        queue_.reset();
        EXPECT_EQ(TrackedFrame::live.load(), 0) << "destroying the queue deletes what it still holds";
    }

    int semaphoreUnits() {
        int units = 0;
        // A zero wait takes a unit only if one is there, so this empties the semaphore and a
        // second call would give 0.
        while (semaphore->tryAcquire(0))
            ++units;
        return units;
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> result;
        queue.Lock();
        for (Packet* packet : queue.GetPacketQueueUnsafe())
            result.push_back(packet->id);
        queue.Unlock();
        return result;
    }

    std::shared_ptr<Semaphore> semaphore = std::make_shared<Semaphore>(0);
    // Members are built in the order written, so the semaphore comes before the queue that takes
    // it.
    std::unique_ptr<PacketQueue> queue_ = std::make_unique<PacketQueue>(semaphore);
    PacketQueue& queue = *queue_;
};

TEST_F(PacketQueueTest, FirstInFirstOut) {
    EXPECT_EQ(queue.Front(), nullptr);
    EXPECT_EQ(queue.FrontPop(), nullptr);
    EXPECT_TRUE(queue.Empty());
    for (int i = 1; i <= 3; ++i)
        queue.Add(new TrackedFrame(i));
    EXPECT_EQ(queue.Size(), 3);
    EXPECT_EQ(queue.Front()->id, 1);
    std::unique_ptr<Packet> first(queue.FrontPop());
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(queue.Front()->id, 2);
    EXPECT_EQ(queue.Size(), 2);
}

TEST_F(PacketQueueTest, ClearDeletesButKeepsTheWakeUps) {
    for (int i = 0; i < 3; ++i)
        queue.Add(new TrackedFrame(i));
    queue.Clear();
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_TRUE(queue.Empty());
    // The units outlive their packets: three adds leave 3 with an empty queue, so whoever waits on
    // the semaphore must accept waking to no packet.
    EXPECT_EQ(semaphoreUnits(), 3);
}

TEST_F(PacketQueueTest, EraseRandomSparesCommandPackets) {
    queue.Add(new CommandPacket(CommandPacket::Start));
    EXPECT_EQ(queue.EraseRandom(5), 0);
    EXPECT_EQ(queue.Size(), 1);
    queue.Clear();

    for (int i = 1; i <= 4; ++i)
        queue.Add(new TrackedFrame(i));
    const int erased = queue.EraseRandom(4);
    EXPECT_GE(erased, 1);
    EXPECT_LE(erased, 4);
    EXPECT_EQ(queue.Size(), 4 - erased);
    EXPECT_EQ(TrackedFrame::live.load(), 4 - erased);
    const std::vector<int32_t> left = ids();
    EXPECT_TRUE(std::is_sorted(left.begin(), left.end())) << "the remaining frames keep their order";

    // Mixed: only the frames can go.
    queue.Clear();
    queue.Add(new CommandPacket(CommandPacket::Stop));
    queue.Add(new TrackedFrame(7));
    queue.Add(new CommandPacket(CommandPacket::FrameTick));
    EXPECT_LE(queue.EraseRandom(100), 1);
    EXPECT_EQ(TrackedFrame::live.load(), 0) << "100 attempts find the one frame";
    EXPECT_EQ(queue.Size(), 2);

    // Without a count any packet may go.
    EXPECT_EQ(queue.EraseRandom(), 1);
    EXPECT_EQ(queue.EraseRandom(), 1);
    EXPECT_EQ(queue.EraseRandom(), 0);
}

TEST_F(PacketQueueTest, EraseRemovesOnlyThatPacket) {
    TrackedFrame outsider(99);
    queue.Add(new TrackedFrame(1));
    Packet* second = new TrackedFrame(2);
    queue.Add(second);
    queue.Add(new TrackedFrame(3));
    // This frame lives on the stack and must not be deleted by the queue; an unknown pointer is
    // refused and the size stays 3.
    EXPECT_FALSE(queue.Erase(&outsider));
    EXPECT_EQ(queue.Size(), 3);
    EXPECT_TRUE(queue.Erase(second));
    EXPECT_EQ(ids(), (std::vector<int32_t>{1, 3}));
}

} // namespace
