// Packet buffers from the shared pools against plain new[] / delete[], on 1 and 4 threads.
// Each thread keeps a few buffers in flight, as the queue between two stages does: every
// iteration takes a new buffer, writes one byte of each of its pages (a stage fills the whole
// frame) and gives back the buffer taken four iterations earlier.

#include "Control/GlobalMemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr size_t kInFlight = 4;
constexpr size_t kPage = 4096;

GlobalMemoryAllocator& pools() {
    static GlobalMemoryAllocator shared;
    return shared;
}

// 4 KiB (an audio block), 640x480 and 1280x720 at two bytes per pixel, 1920x1080 at four.
void frameSizes(benchmark::internal::Benchmark* bench) {
    for (int size : {4096, 614400, 1843200, 8294400})
        bench->Arg(size);
    bench->Threads(1)->Threads(4)->UseRealTime();
}

void touchPages(char* data, size_t size) {
    for (size_t offset = 0; offset < size; offset += kPage)
        data[offset] = 1;
    benchmark::DoNotOptimize(data);
}

void BM_PoolAllocateRelease(benchmark::State& state) {
    const auto size = size_t(state.range(0));
    GlobalMemoryAllocator& shared = pools();
    std::array<MemoryBlock, kInFlight> ring{};
    size_t next = 0;
    for (auto _ : state) {
        MemoryBlock& slot = ring[next++ % kInFlight];
        if (slot.data)
            slot.allocator->ReleaseMemory(slot.data);
        slot = shared.AllocateMemory(unsigned(size));
        touchPages(slot.data, size);
    }
    for (MemoryBlock& slot : ring) {
        if (slot.data)
            slot.allocator->ReleaseMemory(slot.data);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolAllocateRelease)->Apply(frameSizes);

void BM_NewDelete(benchmark::State& state) {
    const auto size = size_t(state.range(0));
    std::array<char*, kInFlight> ring{};
    size_t next = 0;
    for (auto _ : state) {
        char*& slot = ring[next++ % kInFlight];
        delete[] slot;
        slot = new char[size];
        touchPages(slot, size);
    }
    for (char* slot : ring)
        delete[] slot;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewDelete)->Apply(frameSizes);

// The way packet buffers really travel: taken and filled on one thread, handed over through a
// small ring, read and given back on another. The argument pairs are the frame size and the
// number of producer/consumer pairs (2 or 4 threads in all).
template <typename Source> void handOver(benchmark::State& state, Source& source) {
    const auto size = size_t(state.range(0));
    const int pairs = int(state.range(1));
    constexpr int kFramesPerPair = 4000;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int p = 0; p < pairs; ++p) {
            auto ring = std::make_shared<std::array<std::atomic<char*>, kInFlight>>();
            for (auto& slot : *ring)
                slot.store(nullptr);
            threads.emplace_back([&source, ring, size] {
                for (int i = 0; i < kFramesPerPair; ++i) {
                    std::atomic<char*>& slot = (*ring)[size_t(i) % kInFlight];
                    while (slot.load(std::memory_order_acquire))
                        std::this_thread::yield();
                    char* data = source.take(size);
                    touchPages(data, size);
                    slot.store(data, std::memory_order_release);
                }
            });
            threads.emplace_back([&source, ring, size] {
                for (int i = 0; i < kFramesPerPair; ++i) {
                    std::atomic<char*>& slot = (*ring)[size_t(i) % kInFlight];
                    char* data;
                    while (!(data = slot.load(std::memory_order_acquire)))
                        std::this_thread::yield();
                    benchmark::DoNotOptimize(data[size - 1]);
                    slot.store(nullptr, std::memory_order_release);
                    source.give(data);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * pairs * kFramesPerPair);
}

struct PoolSource {
    char* take(size_t size) {
        const MemoryBlock block = pools().AllocateMemory(unsigned(size));
        return block.data;
    }
    // Every size used here comes from one pool, which takes its blocks back directly.
    void give(char* data) { pools().pool(poolIndex).ReleaseMemory(data); }
    int poolIndex;
};

struct HeapSource {
    char* take(size_t size) { return new char[size]; }
    void give(char* data) { delete[] data; }
};

void handOverSizes(benchmark::internal::Benchmark* bench) {
    for (int size : {614400, 1843200, 8294400})
        for (int pairs : {1, 2})
            bench->Args({size, pairs});
    bench->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_PoolHandOver(benchmark::State& state) {
    PoolSource source{GlobalMemoryAllocator::poolIndexFor(unsigned(state.range(0)))};
    handOver(state, source);
}
BENCHMARK(BM_PoolHandOver)->Apply(handOverSizes);

void BM_NewDeleteHandOver(benchmark::State& state) {
    HeapSource source;
    handOver(state, source);
}
BENCHMARK(BM_NewDeleteHandOver)->Apply(handOverSizes);

} // namespace

BENCHMARK_MAIN();
