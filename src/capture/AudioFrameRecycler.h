#pragma once

#include "Control/PacketMemoryAllocator.h"

#include <atomic>
#include <cstddef>

class AudioFrame;

// The frames of one audio input, each made in one block together with its sample buffer, and the
// blocks used again: a frame deleted by whoever holds it (on any thread) gives its block back once
// its buffer has been given back too, and the next frame of the input is made in the block given
// back last. So from one buffer to the next the same memory is touched, and no heap call is made in
// the steady state.
//
// The frames behave as any others: they are deleted through Packet, their buffers may be shared or
// replaced, and the recycler is their buffers' allocator. Buffers drawn from it by others
// (AllocateMemory, to copy a frame) come from the fallback, the root's packet memory the input
// uses, or from the heap. The recycler lives until its owner has let go and the last of its frames
// and buffers is back, so a frame may outlive the input that made it.
//
// Threads: the owner makes frames on one thread at a time (a device's thread); frames, buffers and
// the owner's release come back on any thread.
class AudioFrameRecycler final : public PacketMemoryAllocator {
public:
    // Blocks kept for reuse; more that come back go to the heap.
    static constexpr int kMaxSpareBlocks = 8;

    // A new recycler, held by the caller until release().
    static AudioFrameRecycler* create();
    // The owner lets go; the recycler goes once its last frame is back.
    void release();

    // A new frame whose buffer holds `bytes` bytes (length set, content not), the caller owning it as
    // any new frame; null when no memory came back. Owner only.
    AudioFrame* take(unsigned int bytes);
    // Where copies drawn from the frames' allocator come from; null: the heap. Owner only.
    void setFallback(PacketMemoryAllocator* fallback) { m_fallback.store(fallback, std::memory_order_relaxed); }

    // A buffer from the fallback (or the heap), named with the allocator it goes back to.
    MemoryBlock AllocateMemory(unsigned int size) override;
    // A frame's own buffer coming back.
    void ReleaseMemory(char* data) override;

    // Blocks waiting for reuse, and blocks whose frame or buffer is still out (while the owner holds
    // the recycler); for tests.
    int spareBlocks() const { return m_spare.load(std::memory_order_relaxed); }
    int blocksOut() const { return m_refs.load(std::memory_order_relaxed) - 1; }

private:
    struct Block;
    class Frame;

    AudioFrameRecycler() = default;
    ~AudioFrameRecycler() override;

    // A frame or a buffer of the block let go; the last of the two gives the block back.
    void drop(Block* block);
    Block* takeSpare(unsigned int bytes);
    void giveBack(Block* block);
    void unref();

    // The owner and every block out hold a count.
    std::atomic<int> m_refs{1};
    // Blocks given back, most recent first; any thread pushes, the owner takes the whole list.
    std::atomic<Block*> m_returned{nullptr};
    // The owner's part of the spare blocks, most recent first.
    Block* m_local = nullptr;
    std::atomic<int> m_spare{0};
    std::atomic<PacketMemoryAllocator*> m_fallback{nullptr};
};
