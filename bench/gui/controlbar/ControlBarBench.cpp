// The live preview's cost per picture, each beside a yardstick run in the same process:
// - PreviewWindow::setImage of a 1280x720 picture, 24 and 32 bits, into the bar's 112x88 preview
//   (nearest, alpha set) and into a 640x360 big preview (area filter), against sws_scale doing
//   the same scaling and conversion to 32 bits into a buffer of the same size (aim: at most 1x);
// - the producer's 99th percentile time in setImage at 60 pictures a second while the GUI thread
//   paints the preview at 60 Hz, against the same with no painting (aim: at most 1.2x).
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kSourceWidth = 1280;
constexpr int kSourceHeight = 720;

struct Target {
    int width, height, method;
    bool alpha;
};
const Target kTargets[] = {{112, 88, 0, true}, {640, 360, 3, false}};

std::vector<uint8_t> picture(int bitsPerPixel) {
    std::vector<uint8_t> pixels(size_t(kSourceWidth) * kSourceHeight * size_t(bitsPerPixel / 8));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + i / 4096);
    return pixels;
}

void SetImage(benchmark::State& state) {
    const Target& target = kTargets[state.range(0)];
    const int bitsPerPixel = int(state.range(1));
    PreviewWindow window;
    window.resize(target.width, target.height);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<uint8_t> pixels = picture(bitsPerPixel);
    for (auto _ : state) {
        window.setImage(pixels.data(), kSourceWidth, kSourceHeight, bitsPerPixel, false, target.alpha,
                        target.method);
        QCoreApplication::removePostedEvents(&window);
    }
}

// The picture fitted into the view as setImage fits it, scaled and converted by libswscale.
void SwsScale(benchmark::State& state) {
    const Target& target = kTargets[state.range(0)];
    const int bitsPerPixel = int(state.range(1));
    const std::vector<uint8_t> pixels = picture(bitsPerPixel);
    std::vector<uint8_t> view(size_t(target.width) * target.height * 4);
    const double aspect = double(kSourceWidth) / kSourceHeight;
    int fittedW = target.width;
    int fittedH = int(target.width / aspect);
    if (fittedH > target.height) {
        fittedH = target.height;
        fittedW = int(target.height * aspect);
    }
    const int top = (target.height - fittedH) / 2;
    const int left = (target.width - fittedW) / 2;
    SwsContext* context =
        sws_getContext(kSourceWidth, kSourceHeight, bitsPerPixel == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                       fittedW, fittedH, AV_PIX_FMT_BGRA, target.method == 0 ? SWS_POINT : SWS_AREA, nullptr,
                       nullptr, nullptr);
    const uint8_t* src[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {kSourceWidth * bitsPerPixel / 8, 0, 0, 0};
    uint8_t* dst[4] = {view.data() + (size_t(top) * target.width + left) * 4, nullptr, nullptr, nullptr};
    const int dstStride[4] = {target.width * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(context, src, srcStride, 0, kSourceHeight, dst, dstStride);
        benchmark::DoNotOptimize(view.data());
    }
    sws_freeContext(context);
}

void targets(benchmark::internal::Benchmark* b) {
    for (int target : {0, 1})
        for (int bits : {24, 32})
            b->Args({target, bits});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(SetImage)->Apply(targets);
BENCHMARK(SwsScale)->Apply(targets);

// Times of setImage on a producer thread at 60 pictures a second, the GUI thread painting at
// 60 Hz or not at all.
std::vector<double> producerTimes(bool painting, int pictures) {
    PreviewWindow window;
    window.resize(640, 360);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<uint8_t> pixels = picture(32);
    std::vector<double> micros;
    micros.reserve(size_t(pictures));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < pictures; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            window.setImage(pixels.data(), kSourceWidth, kSourceHeight, 32, false, false, 3);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        done.store(true);
    });
    QTimer paint;
    QObject::connect(&paint, &QTimer::timeout, &window, [&window] { window.repaint(); });
    if (painting)
        paint.start(16);
    while (!done.load()) {
        if (painting)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    producer.join();
    QCoreApplication::removePostedEvents(&window);
    return micros;
}

double percentile99(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return micros[size_t(double(micros.size() - 1) * 0.99)];
}

// The console's lines, and each run's time kept for the ratios printed after them.
class RatioConsole : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    benchmark::Initialize(&argc, argv);
    RatioConsole console;
    benchmark::RunSpecifiedBenchmarks(&console);
    const char* targets[] = {"112x88 nearest", "640x360 area"};
    for (int target : {0, 1}) {
        for (int bits : {24, 32}) {
            const std::string args = "/" + std::to_string(target) + "/" + std::to_string(bits);
            const double ours = console.times["SetImage" + args];
            const double yardstick = console.times["SwsScale" + args];
            if (yardstick > 0)
                std::printf("setImage %s %d-bit against sws_scale: %.2fx (aim <= 1)\n", targets[target], bits,
                            ours / yardstick);
        }
    }
    // Rounds alternate, so neither side gets the machine's quieter half; 900 pictures a side.
    std::vector<double> quietTimes;
    std::vector<double> paintedTimes;
    for (int round = 0; round < 3; ++round) {
        for (bool painting : {false, true}) {
            const std::vector<double> times = producerTimes(painting, 300);
            std::vector<double>& pool = painting ? paintedTimes : quietTimes;
            pool.insert(pool.end(), times.begin(), times.end());
        }
    }
    const double quiet = percentile99(quietTimes);
    const double painted = percentile99(paintedTimes);
    std::printf("setImage p99 at 60 fps: %.1f us without painting, %.1f us while painting at 60 Hz, ratio %.2f "
                "(aim <= 1.2)\n",
                quiet, painted, painted / quiet);
    return 0;
}
