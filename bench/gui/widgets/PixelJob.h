/*
 * Wraps a benchmark body so that its run also reports how many million pixels it handled per
 * second.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <QSize>

#include <functional>
#include <string>

// Registers "<family>/<variant>/<width>x<height>" with an "Mpix/s" counter for the RatioReporter:
// each iteration counts as size's pixels times timesPerIteration.
inline void pixelJob(const std::string& family, const std::string& variant, QSize size, double timesPerIteration,
                     std::function<void(benchmark::State&)> body, benchmark::TimeUnit unit, double minTime) {
    const double pixels = double(size.width()) * size.height() * timesPerIteration;
    benchmark::RegisterBenchmark(
        (family + "/" + variant + "/" + std::to_string(size.width()) + "x" + std::to_string(size.height()))
            .c_str(),
        [body, pixels](benchmark::State& state) {
            // The body runs first because state.iterations() is only final once its loop has
            // ended.
            body(state);
            // kIsRate divides by the elapsed time: 396x246 is 97416 pixels, so 1000 iterations in
            // one second give about 97.4.
            state.counters["Mpix/s"] =
                benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
        })
        ->Unit(unit)
        ->MinTime(minTime);
}
