#include "capture/AudioFrameRecycler.h"

#include "Control/AudioFrame.h"

#include <cstdint>
#include <new>

namespace {

constexpr std::align_val_t kBlockAlignment{64};
// Buffers grow in steps of this, so that a fragment a little longer than the last fits.
constexpr unsigned int kCapacityStep = 1024;

} // namespace

// One frame and its buffer in one allocation: this header, the frame, then `capacity` bytes.
struct AudioFrameRecycler::Block {
    AudioFrameRecycler* owner = nullptr;
    Block* next = nullptr;
    // The frame and its buffer while out: 2, then 1, then 0 when the block goes back.
    std::atomic<int> holds{0};
    unsigned int capacity = 0;
    alignas(64) unsigned char frame[sizeof(AudioFrame)];

    char* samples() { return reinterpret_cast<char*>(this + 1); }
    static Block* ofSamples(char* data) { return reinterpret_cast<Block*>(data) - 1; }
    static Block* ofFrame(void* frame) {
        return reinterpret_cast<Block*>(static_cast<unsigned char*>(frame) - offsetof(Block, frame));
    }
};

// An AudioFrame in every respect but where its memory comes from and goes back to: deleting it
// through any base runs this class's operator delete, which gives the block back.
class AudioFrameRecycler::Frame final : public AudioFrame {
public:
    static void* operator new(std::size_t, Block* block) { return block->frame; }
    // Only reached if the constructor threw (it does not).
    static void operator delete(void* frame, Block*) { release(frame); }
    static void operator delete(void* frame) { release(frame); }

private:
    static void release(void* frame) {
        Block* block = Block::ofFrame(frame);
        block->owner->drop(block);
    }
};

AudioFrameRecycler* AudioFrameRecycler::create() {
    return new AudioFrameRecycler;
}

AudioFrameRecycler::~AudioFrameRecycler() {
    auto freeList = [](Block* block) {
        while (block) {
            Block* next = block->next;
            block->~Block();
            ::operator delete(block, kBlockAlignment);
            block = next;
        }
    };
    freeList(m_local);
    freeList(m_returned.load(std::memory_order_acquire));
}

void AudioFrameRecycler::release() {
    unref();
}

void AudioFrameRecycler::unref() {
    // acq_rel: whoever deletes sees every block pushed and every write of the owner.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

AudioFrameRecycler::Block* AudioFrameRecycler::takeSpare(unsigned int bytes) {
    for (;;) {
        if (!m_local)
            m_local = m_returned.exchange(nullptr, std::memory_order_acquire);
        Block* block = m_local;
        if (!block)
            return nullptr;
        m_local = block->next;
        m_spare.fetch_sub(1, std::memory_order_relaxed);
        if (block->capacity >= bytes)
            return block;
        // Too small for this input's buffers now: the heap takes it.
        block->~Block();
        ::operator delete(block, kBlockAlignment);
    }
}

AudioFrame* AudioFrameRecycler::take(unsigned int bytes) {
    static_assert(sizeof(Frame) == sizeof(AudioFrame) && alignof(Frame) <= alignof(Block));
    static_assert(sizeof(Block) % alignof(Block) == 0, "the samples start aligned after the header");
    if (bytes == 0)
        return nullptr;
    Block* block = takeSpare(bytes);
    if (!block) {
        const unsigned int capacity = (bytes + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
        void* memory = ::operator new(sizeof(Block) + capacity, kBlockAlignment, std::nothrow);
        if (!memory)
            return nullptr;
        block = new (memory) Block;
        block->owner = this;
        block->capacity = capacity;
    }
    block->holds.store(2, std::memory_order_relaxed);
    m_refs.fetch_add(1, std::memory_order_relaxed);
    auto* frame = new (block) Frame;
    frame->data = block->samples();
    frame->length = bytes;
    frame->allocator = this;
    return frame;
}

MemoryBlock AudioFrameRecycler::AllocateMemory(unsigned int size) {
    PacketMemoryAllocator* fallback = m_fallback.load(std::memory_order_relaxed);
    return (fallback ? *fallback : PacketMemoryAllocator::heap()).AllocateMemory(size);
}

void AudioFrameRecycler::ReleaseMemory(char* data) {
    if (data)
        drop(Block::ofSamples(data));
}

void AudioFrameRecycler::drop(Block* block) {
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    giveBack(block);
    unref();
}

void AudioFrameRecycler::giveBack(Block* block) {
    // The count may pass the bound by a block or two when several threads give back at once.
    if (m_spare.load(std::memory_order_relaxed) >= kMaxSpareBlocks) {
        block->~Block();
        ::operator delete(block, kBlockAlignment);
        return;
    }
    m_spare.fetch_add(1, std::memory_order_relaxed);
    Block* head = m_returned.load(std::memory_order_relaxed);
    do {
        block->next = head;
    } while (!m_returned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}
