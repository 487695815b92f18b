// Packet buffers from the shared pools against plain new[] / delete[], on 1 and 4 threads.
// Each thread keeps a few buffers in flight, as the queue between two stages does: every
// iteration takes a new buffer, writes one byte of each of its pages (a stage fills the whole
// frame) and gives back the buffer taken four iterations earlier.

#include "Control/GlobalMemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <array>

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

} // namespace

BENCHMARK_MAIN();
