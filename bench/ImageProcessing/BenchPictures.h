/*
 * Fills test pictures with repeatable random bytes and registers benchmarks that report their
 * speed in Mpix/s. The caller's body owns the timing loop: the registered lambda calls it first
 * and only then reads the iteration count, because that count is final only once the loop has
 * ended. Bodies are copied into the lambda, since they run after the registering function has
 * returned.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct FrameSize {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline const FrameSize kBenchSizes[] = {{1280, 720}, {1920, 1080}};

// The fixed default seed gives each variant the same input, so their times compare. Pass another
// seed when two pictures must differ.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed = 1) {
    std::vector<uint8_t> bytes(count);
    std::mt19937 gen(seed);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(gen());
    }
    return bytes;
}

// Registers one benchmark "<family>/<variant>/<size>" per size that reports megapixels per second.
template <class Body> void RegisterPerSize(const std::string& family, const std::string& variant, Body body) {
    for (const FrameSize& size : kBenchSizes) {
        benchmark::RegisterBenchmark((family + "/" + variant + "/" + size.name()).c_str(),
                                     [body, size](benchmark::State& state) {
                                         body(state, size.width, size.height);
                                         // One 1280x720 run counts as 0.9216 Mpix, and the library
                                         // divides the sum by the elapsed time. The cast comes
                                         // first so that the product is formed in double.
                                         state.counters["Mpix/s"] =
                                             benchmark::Counter(static_cast<double>(size.width) *
                                                                    size.height * state.iterations() / 1e6,
                                                                benchmark::Counter::kIsRate);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
    }
}

// Registers "<family>/<variant>/<label>" for one fixed job that handles `pixels` pixels per run.
template <class Body>
void RegisterJob(const std::string& family, const std::string& variant, const std::string& label,
                 double pixels, Body body) {
    benchmark::RegisterBenchmark((family + "/" + variant + "/" + label).c_str(),
                                 [body, pixels](benchmark::State& state) {
                                     body(state);
                                     state.counters["Mpix/s"] = benchmark::Counter(
                                         pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
}
