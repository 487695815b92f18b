// The main window's first build in a run: building it and painting it once offscreen (inert page
// areas), with nothing decoded yet, as at the program's start. A tripwire (bench/README.md): a
// person notices a window from about 100 ms.

#include "OffscreenBenchApplication.h"

#include "gui/BenchRunning.h"
#include "gui/main/MainWindow.h"

#include <QImage>

namespace {

void BM_BuildCold_MainWindow(benchmark::State& state) {
    QImage target(396, 519, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        forgetDecodedPictures();
        state.ResumeTiming();
        MainWindow window;
        window.render(&target);
    }
}
BENCHMARK(BM_BuildCold_MainWindow)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    OffscreenBenchApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
