// Packet buffers from the shared pools against plain new[] / delete[], on 1 and 4 threads.
// Each iteration takes one buffer, touches it and gives it back, as a stage does per frame.

#include "Control/GlobalMemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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

void BM_PoolAllocateRelease(benchmark::State& state) {
    const auto size = unsigned(state.range(0));
    GlobalMemoryAllocator& shared = pools();
    for (auto _ : state) {
        const MemoryBlock block = shared.AllocateMemory(size);
        block.data[0] = 1;
        block.data[size - 1] = 2;
        benchmark::DoNotOptimize(block.data);
        block.allocator->ReleaseMemory(block.data);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolAllocateRelease)->Apply(frameSizes);

void BM_NewDelete(benchmark::State& state) {
    const auto size = size_t(state.range(0));
    for (auto _ : state) {
        char* data = new char[size];
        data[0] = 1;
        data[size - 1] = 2;
        benchmark::DoNotOptimize(data);
        delete[] data;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewDelete)->Apply(frameSizes);

} // namespace

BENCHMARK_MAIN();
