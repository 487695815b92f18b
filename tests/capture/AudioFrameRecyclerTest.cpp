#include "Control/AudioFrame.h"
#include "capture/AudioFrameRecycler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds the recycler as a device handler does, letting go at the end of the test.
struct RecyclerOwner {
    AudioFrameRecycler* recycler = AudioFrameRecycler::create();
    ~RecyclerOwner() { recycler->release(); }
};

TEST(AudioFrameRecycler, TheNextFrameIsMadeInTheMemoryTheLastOneGaveBack) {
    RecyclerOwner owner;
    AudioFrameRecycler& recycler = *owner.recycler;
    AudioFrame* first = recycler.take(3840);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length, 3840u);
    EXPECT_EQ(first->allocator, &recycler);
    EXPECT_FALSE(first->ownsAllocator());
    EXPECT_EQ(first->kind, Packet::AudioFrameKind);
    std::memset(first->data, 0x5a, first->length); // the whole buffer is writable (ASan)
    first->gain = 0.25;
    first->text1 = "from the last frame";
    const void* frameMemory = first;
    char* const samples = first->data;
    EXPECT_EQ(recycler.blocksOut(), 1);
    delete static_cast<Packet*>(first); // as consumers delete
    EXPECT_EQ(recycler.blocksOut(), 0);
    EXPECT_EQ(recycler.spareBlocks(), 1);

    // Same memory, and a frame as new.
    std::unique_ptr<AudioFrame> second(recycler.take(3000));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<const void*>(second.get()), frameMemory);
    EXPECT_EQ(second->data, samples);
    EXPECT_EQ(second->length, 3000u);
    EXPECT_EQ(second->gain, 1.0);
    EXPECT_TRUE(second->text1.empty());
    EXPECT_EQ(second->sampleFormat, SampleFormat::Invalid);
    second.reset();

    // A longer buffer than the block holds: a new block, the small one goes to the heap.
    std::unique_ptr<AudioFrame> longer(recycler.take(16384));
    ASSERT_NE(longer, nullptr);
    EXPECT_NE(longer->data, samples);
    std::memset(longer->data, 0, longer->length);
    EXPECT_EQ(recycler.spareBlocks(), 0);
    EXPECT_EQ(recycler.take(0), nullptr);
}

TEST(AudioFrameRecycler, ABlockComesBackOnlyWhenItsFrameAndItsBufferAreBothGone) {
    RecyclerOwner owner;
    AudioFrameRecycler& recycler = *owner.recycler;

    // The buffer shared with another packet outlives the frame: the block stays out.
    AudioFrame* frame = recycler.take(64);
    std::memset(frame->data, 7, 64);
    Packet sharer;
    ASSERT_TRUE(sharer.shareBufferOf(*frame));
    delete frame;
    EXPECT_EQ(recycler.blocksOut(), 1);
    std::unique_ptr<AudioFrame> next(recycler.take(64));
    EXPECT_NE(next->data, sharer.data);
    std::memset(next->data, 9, 64);
    EXPECT_EQ(sharer.data[0], 7);
    EXPECT_EQ(sharer.data[63], 7);
    next.reset();
    sharer.allocate(8, nullptr); // the shared buffer is given back
    EXPECT_EQ(recycler.blocksOut(), 0);

    // A frame given another buffer gives its own back at once, and its block when deleted.
    std::unique_ptr<AudioFrame> replaced(recycler.take(64));
    ASSERT_TRUE(replaced->allocate(32, nullptr));
    EXPECT_EQ(recycler.blocksOut(), 1);
    replaced.reset();
    EXPECT_EQ(recycler.blocksOut(), 0);

    // What others draw from the frames' allocator is theirs, from the heap without a fallback.
    AudioFrame* source = recycler.take(64);
    std::unique_ptr<AudioFrame> copy(source->Copy(64, source->allocator));
    EXPECT_EQ(copy->allocator, &PacketMemoryAllocator::heap());
    delete source;
    std::memset(copy->data, 1, 64);
}

TEST(AudioFrameRecycler, KeepsABoundedNumberOfSpareBlocks) {
    RecyclerOwner owner;
    std::vector<std::unique_ptr<AudioFrame>> out;
    for (int i = 0; i < 3 * AudioFrameRecycler::kMaxSpareBlocks; ++i)
        out.emplace_back(owner.recycler->take(512));
    out.clear();
    EXPECT_EQ(owner.recycler->spareBlocks(), AudioFrameRecycler::kMaxSpareBlocks);
    EXPECT_EQ(owner.recycler->blocksOut(), 0);
}

// A device thread makes frames, two consumers delete them, and the owner lets go while frames are
// still queued: every block comes back and the last one takes the recycler with it (ASan reports a
// leak or a use after free otherwise; tsan a race).
TEST(AudioFrameRecycler, FramesDeletedOnOtherThreadsOutliveTheOwner) {
    AudioFrameRecycler* recycler = AudioFrameRecycler::create();
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Packet*> queue;
    bool done = false;
    constexpr int kFrames = 4000;

    auto consume = [&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(mutex);
            ready.wait(hold, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            Packet* packet = queue.front();
            queue.pop_front();
            hold.unlock();
            EXPECT_EQ(static_cast<unsigned char>(packet->data[packet->length - 1]), packet->length % 251);
            delete packet;
        }
    };
    std::thread first(consume);
    std::thread second(consume);
    std::thread device([&] {
        for (int i = 0; i < kFrames; ++i) {
            const unsigned int bytes = 1000 + unsigned(i % 3) * 1500;
            AudioFrame* frame = recycler->take(bytes);
            ASSERT_NE(frame, nullptr);
            std::memset(frame->data, int(bytes % 251), bytes);
            std::lock_guard<std::mutex> hold(mutex);
            queue.push_back(frame);
            ready.notify_one();
        }
        recycler->release();
        std::lock_guard<std::mutex> hold(mutex);
        done = true;
        ready.notify_all();
    });
    device.join();
    first.join();
    second.join();
    EXPECT_TRUE(queue.empty());
}

} // namespace
