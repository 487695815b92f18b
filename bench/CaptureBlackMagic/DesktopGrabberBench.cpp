// One desktop read (pointer and highlight drawn) per iteration at 1280x720, 1920x1080 and
// 3840x2160 under a private Xvfb, against ffmpeg's x11grab grabbing the same rectangle in the same
// run (its CPU from its rusage, with and without its start-up); MIT-SHM against XGetImage beside it.
// Prints the ratios at the end.

#include "platform/screen/DesktopGrabberX11.h"
#include "support/peers/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Started by main before the benchmarks run; both the reader and ffmpeg connect to its display.
XvfbServer g_xvfb;
// 48 x 48 pixels of 32 bits, all alike. The size passed to the reader along with this pointer has
// to match.
std::vector<uint32_t> g_highlight(48 * 48, 0x69FFF000u);

struct PerFrame {
    double wallMs = 0;
    double cpuMs = 0;
};
// Keyed by source and size, such as "ours 1920x1080" or "x11grab steady 1280x720". main builds the
// same strings for its table, and a key that was never filled yields zeros.
std::map<std::string, PerFrame> g_results;

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the same rectangle over and over and stores the time per frame. The reader and the buffer
// are made before the clocks start, so connecting is left out. The library may call this several
// times with growing iteration counts; each call overwrites the result, so the last and longest
// one stands.
void readDesktop(benchmark::State& state, bool sharedMemory, const char* key) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    DesktopGrabberX11 reader(true, g_highlight.data(), 48, 48, g_xvfb.display().c_str());
    if (!sharedMemory)
        reader.disableSharedMemory();
    std::vector<uint32_t> frame(size_t(width) * size_t(height));
    rusage before{};
    // Counts the calling thread only. The X server's work happens in another process and is
    // missing here, as it is from ffmpeg's usage, which keeps the two CPU figures comparable.
    getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        reader.GetDesktopData(frame.data(), 0, 0, width, height);
        benchmark::DoNotOptimize(frame.data());
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const double frames = double(state.iterations());
    PerFrame& result = g_results[std::string(key) + " " + std::to_string(width) + "x" + std::to_string(height)];
    result.wallMs = wall / frames;
    // CPU seconds to milliseconds per frame: 0.5 s over 250 frames is 0.5 * 1000 / 250 = 2 ms.
    result.cpuMs = (cpuSeconds(after) - cpuSeconds(before)) * 1000.0 / frames;
    state.counters["wall_ms_per_frame"] = result.wallMs;
    state.counters["cpu_ms_per_frame"] = result.cpuMs;
}

void BM_DesktopReadShm(benchmark::State& state) { readDesktop(state, true, "ours"); }
// The same read with shared memory turned off, to show what MIT-SHM gains.
void BM_DesktopReadXGetImage(benchmark::State& state) { readDesktop(state, false, "XGetImage"); }

struct Grab {
    double wallMs = 0;
    double cpuMs = 0;
};

// One ffmpeg run grabbing `frames` frames as fast as it can to the null muxer; false when ffmpeg
// does not start.
bool x11grab(const std::string& size, int frames, Grab& grab) {
    // The display name with the offset of the top left corner, the same origin that readDesktop
    // uses.
    const std::string input = g_xvfb.display() + "+0,0";
    const std::string count = std::to_string(frames);
    // The pointer is drawn here as well, to match the reader. A rate of 1000 asks for a frame each
    // millisecond, so pacing does not hold back a grab that takes longer than that. The size,
    // input and count strings are named variables because argv keeps only pointers into them.
    const char* argv[] = {"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "1000",
                          "-video_size", size.c_str(), "-i", input.c_str(), "-frames:v", count.c_str(),
                          "-f", "null", "-", nullptr};
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    // Waits for the child and fetches its own usage in one call, so runs that ended earlier are
    // not mixed in.
    wait4(pid, &status, 0, &usage);
    grab.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    grab.cpuMs = cpuSeconds(usage) * 1000.0;
    return true;
}

// ffmpeg's CPU and wall time per frame over 120 frames, its start-up included as in earlier runs;
// and, from a second run of 1200 frames, per frame without the start-up (the difference of the two
// runs over the 1080 frames between them).
void BM_X11Grab(benchmark::State& state) {
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
    constexpr int kFrames = 120;
    constexpr int kLongFrames = 1200;
    for (auto _ : state) {
        Grab shortRun, longRun;
        // The long run is started only if the short one could be. Either failure ends the
        // benchmark before any result is stored, and the table then shows zeros.
        if (!x11grab(size, kFrames, shortRun) || !x11grab(size, kLongFrames, longRun)) {
            state.SkipWithError("ffmpeg is missing: install the Debian package ffmpeg");
            return;
        }
        PerFrame& result = g_results["x11grab " + size];
        result.wallMs = shortRun.wallMs / kFrames;
        result.cpuMs = shortRun.cpuMs / kFrames;
        // Adding this second entry leaves the reference to the first one valid, as std::map does
        // not move its elements.
        PerFrame& steady = g_results["x11grab steady " + size];
        // The start-up is in both runs and cancels out. With 1140 ms for 120 frames and 5460 ms
        // for 1200, the steady figure is 4320 / 1080 = 4 ms, where the short run alone gives 1140
        // / 120 = 9.5 ms.
        steady.wallMs = (longRun.wallMs - shortRun.wallMs) / (kLongFrames - kFrames);
        steady.cpuMs = (longRun.cpuMs - shortRun.cpuMs) / (kLongFrames - kFrames);
        state.counters["wall_ms_per_frame"] = result.wallMs;
        state.counters["cpu_ms_per_frame"] = result.cpuMs;
        state.counters["steady_cpu_ms_per_frame"] = steady.cpuMs;
    }
}

// main's table lists these three sizes as text, so a size added or changed here has to be changed
// there too.
void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DesktopReadShm)->Apply(sizes);
// Only 1920x1080, the one size at which main compares the two ways of reading.
BENCHMARK(BM_DesktopReadXGetImage)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
// One iteration already starts two ffmpeg processes and grabs 1320 frames, so the library is kept
// from repeating it.
BENCHMARK(BM_X11Grab)->Apply(sizes)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The virtual screen is as large as the biggest rectangle read, so each of the three sizes
    // fits inside it.
    if (!g_xvfb.start(3840, 2160, {{0, 0, 3840, 2160}})) {
        std::fprintf(stderr, "%s\n", g_xvfb.error().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nper frame          ours wall/cpu ms   x11grab wall/cpu ms   cpu ratio   x11grab steady wall/cpu ms"
                "   cpu ratio\n");
    for (const char* size : {"1280x720", "1920x1080", "3840x2160"}) {
        const PerFrame ours = g_results[std::string("ours ") + size];
        const PerFrame theirs = g_results[std::string("x11grab ") + size];
        const PerFrame steady = g_results[std::string("x11grab steady ") + size];
        // Ratios are our CPU over ffmpeg's, so below 1 means the reader is cheaper. The guards
        // print 0.00 when a filter or a failed start left no ffmpeg figure.
        std::printf("%-12s  %8.3f / %-8.3f   %8.3f / %-8.3f   %9.2f   %8.3f / %-8.3f            %.2f\n", size,
                    ours.wallMs, ours.cpuMs, theirs.wallMs, theirs.cpuMs,
                    theirs.cpuMs > 0 ? ours.cpuMs / theirs.cpuMs : 0.0, steady.wallMs, steady.cpuMs,
                    steady.cpuMs > 0 ? ours.cpuMs / steady.cpuMs : 0.0);
    }
    const PerFrame shm = g_results["ours 1920x1080"];
    const PerFrame plain = g_results["XGetImage 1920x1080"];
    std::printf("1920x1080 MIT-SHM against XGetImage: wall %.3f / %.3f ms, cpu %.3f / %.3f ms\n", shm.wallMs,
                plain.wallMs, shm.cpuMs, plain.cpuMs);
    benchmark::Shutdown();
    return 0;
}
