// The preferences window's opening: building it and painting it once offscreen, with nothing
// decoded yet (its first opening in a run). A tripwire (bench/README.md): a person notices a window
// from about 100 ms.

#include "gui/BenchRunning.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QImage>

namespace {

void BM_OpenCold_SettingsWindow(benchmark::State& state) {
    QImage target(SettingsWindow::kWidth, SettingsWindow::kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        forgetDecodedPictures();
        state.ResumeTiming();
        SettingsWindow window;
        window.render(&target);
    }
}
BENCHMARK(BM_OpenCold_SettingsWindow)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    installToolkitFonts();
    return runBenchmarks(argc, argv);
}
