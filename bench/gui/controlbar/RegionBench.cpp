// Under a private Xvfb with two monitors: p50 and p99 of one 1280x720 desktop read, taken under the
// capture lock as the desktop source does, while the capture region zooms every 33 ms, against
// the same reads with the region still, in the same run (target: p99 while zooming at most 1.1x
// of still). Beside it, one placement of the region's fourteen pieces (ApplyRegion).

#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"

#include "Control/Mutex.h"
#include "platform/screen/DesktopGrabberX11.h"
#include "support/peers/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

XvfbServer g_xvfb;
CornerWindowsContainer* g_container = nullptr;

void BM_ApplyRegion(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        g_container->ApplyRegion({200 + (step & 7), 150, 640, 480});
        ++step;
    }
}
BENCHMARK(BM_ApplyRegion)->Unit(benchmark::kMicrosecond);

struct Percentiles {
    double p50 = 0, p99 = 0;
    size_t reads = 0;
};

// Reads the desktop in a loop on its own thread for `ms` while the GUI thread runs its events;
// with `zoom`, the region zooms in and out every 33 ms as the control bar's timer drives it.
Percentiles readWhile(Mutex& lock, bool zoom, int ms) {
    std::vector<uint32_t> frame(1280 * 720);
    std::vector<double> times;
    times.reserve(20000);
    std::atomic<bool> done{false};
    std::thread source([&] {
        DesktopGrabberX11 reader(true, nullptr, 0, 0, g_xvfb.display().c_str());
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            {
                std::lock_guard<Mutex> held(lock);
                reader.GetDesktopData(frame.data(), 0, 0, 1280, 720);
            }
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    });
    QTimer ticks;
    int tick = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (tick % 60 == 0) {
            g_container->ZoomOutStop();
            g_container->ZoomInStart();
        } else if (tick % 60 == 30) {
            g_container->ZoomInStop();
            g_container->ZoomOutStart();
        }
        ++tick;
        g_container->RegionControl(33.0f);
    });
    if (zoom)
        ticks.start(33);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticks.stop();
    g_container->ZoomInStop();
    g_container->ZoomOutStop();
    done = true;
    source.join();
    std::sort(times.begin(), times.end());
    Percentiles p;
    p.reads = times.size();
    if (!times.empty()) {
        p.p50 = times[times.size() / 2];
        p.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!g_xvfb.start(2560, 1024, {{0, 0, 1280, 1024}, {1280, 0, 1280, 720}})) {
        std::fprintf(stderr, "%s\n", g_xvfb.error().c_str());
        return 1;
    }
    qputenv("DISPLAY", g_xvfb.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Mutex lock;
    CornerWindowsContainer container;
    container.setCaptureLock(&lock);
    g_container = &container;
    std::vector<std::unique_ptr<CornerWindow>> pieces;
    for (int type : {0, 1, 3, 2, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5})
        pieces.push_back(std::make_unique<CornerWindow>(type, &container));
    container.ApplyRegion({200, 150, 640, 480});
    container.Show();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    benchmark::RunSpecifiedBenchmarks();

    const int ms =
        qEnvironmentVariableIsSet("REGION_BENCH_MS") ? qEnvironmentVariableIntValue("REGION_BENCH_MS") : 3000;
    container.ApplyRegion({200, 150, 640, 480});
    const Percentiles still = readWhile(lock, false, ms);
    const Percentiles zooming = readWhile(lock, true, ms);
    std::printf("\n1280x720 desktop read under the capture lock, %d ms each:\n", ms);
    std::printf("  region still:   p50 %.3f ms  p99 %.3f ms  (%zu reads)\n", still.p50, still.p99,
                still.reads);
    std::printf("  region zooming: p50 %.3f ms  p99 %.3f ms  (%zu reads)\n", zooming.p50, zooming.p99,
                zooming.reads);
    std::printf("  p99 zooming / still: %.2fx (target <= 1.1x)\n",
                still.p99 > 0 ? zooming.p99 / still.p99 : 0.0);
    container.Hide();
    container.Clear();
    benchmark::Shutdown();
    g_xvfb.stop();
    return 0;
}
