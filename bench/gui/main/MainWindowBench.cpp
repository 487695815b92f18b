// Building and first painting the main window offscreen (inert page areas), against a plain window
// with as many QPushButton and QComboBox children over a QPixmap background, in the same run:
// target at most 2x with cold skins (the first build of the process, nothing decoded yet) and at
// most 1.2x warm. Then painting one exposed rectangle of the window against QPainter::drawPixmap
// of the same rectangle: target at most 1.05x. The rectangle is painted through QWidget::render,
// whose own set-up and walk over the children cost about as much as the drawPixmap again; beside
// it the time of the window's paint itself, taken around its paint event inside the same render
// (less what the two clock reads cost).

#include "BackgroundWindow.h"
#include "OffscreenBenchApplication.h"

#include "gui/main/MainWindow.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kBackground = QStringLiteral(":/res/transp/main_wnd/mainwnd_bg.png");
// Off every control: the caption band left of the window buttons.
const QRect kExposed(30, 40, 200, 30);

// The yardstick: the same count of plain controls at the same places over the same background.
class PlainWindow : public BackgroundWindow {
public:
    PlainWindow() : BackgroundWindow(QPixmap(kBackground), QSize(396, 519)) {
        for (const MainWindow::ControlRow& row : MainWindow::controlTable()) {
            QWidget* control = row.kind == MainWindow::ControlKind::BigCombo ||
                                       row.kind == MainWindow::ControlKind::VideoCombo
                                   ? static_cast<QWidget*>(new QComboBox(this))
                                   : new QPushButton(QString::fromLatin1(row.caption ? row.caption : ""), this);
            control->setGeometry(row.geometry);
            control->setVisible(!row.hidden);
        }
        for (const QRect& view : {QRect(28, 432, 340, 59), QRect(28, 139, 340, 350)})
            (new QWidget(this))->setGeometry(view);
    }
};

// The main window with the time of its own paint events added up.
class TimedPaintMainWindow : public MainWindow {
public:
    std::chrono::nanoseconds painting{};

protected:
    void paintEvent(QPaintEvent* event) override {
        const auto start = std::chrono::steady_clock::now();
        MainWindow::paintEvent(event);
        painting += std::chrono::steady_clock::now() - start;
    }
};

QImage g_target(396, 519, QImage::Format_ARGB32_Premultiplied);

template <typename Window> void buildAndPaint() {
    Window window;
    window.render(&g_target);
}

void coldCaches() {
    SkinCache::instance().clear();
    TextStyle::clearRendered();
    QPixmapCache::clear();
}

template <typename Window> void BM_BuildCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        coldCaches();
        state.ResumeTiming();
        buildAndPaint<Window>();
    }
}

template <typename Window> void BM_BuildWarm(benchmark::State& state) {
    buildAndPaint<Window>();
    for (auto _ : state)
        buildAndPaint<Window>();
}

// An exposed rectangle belongs to a shown window: a hidden one would look up its screen by
// position on every paint, which no expose does.
template <typename Window> void BM_ExposedRect(benchmark::State& state) {
    Window window;
    window.show();
    QCoreApplication::processEvents();
    QImage target(kExposed.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        window.render(&target, QPoint(), QRegion(kExposed), QWidget::RenderFlags());
}

// What the two clock reads around a paint event cost by themselves: the median of many pairs.
std::chrono::nanoseconds clockPairCost() {
    std::vector<std::chrono::nanoseconds> pairs(10001);
    for (auto& pair : pairs) {
        const auto start = std::chrono::steady_clock::now();
        pair = std::chrono::steady_clock::now() - start;
    }
    std::nth_element(pairs.begin(), pairs.begin() + pairs.size() / 2, pairs.end());
    return pairs[pairs.size() / 2];
}

void BM_ExposedRect_PaintEventOnly(benchmark::State& state) {
    const std::chrono::nanoseconds clockCost = clockPairCost();
    TimedPaintMainWindow window;
    window.show();
    QCoreApplication::processEvents();
    QImage target(kExposed.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.painting = {};
        window.render(&target, QPoint(), QRegion(kExposed), QWidget::RenderFlags());
        state.SetIterationTime(std::chrono::duration<double>(window.painting - clockCost).count());
    }
}

void BM_ExposedRect_DrawPixmap(benchmark::State& state) {
    const QPixmap background(kBackground);
    QImage target(kExposed.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawPixmap(QRect(QPoint(), kExposed.size()), background, kExposed);
    }
}

// Each row runs in repetitions that take turns with the other rows' in a random order (see main),
// and the summary compares medians: rows run one after another could meet different spells of the
// machine's load.
void repeated(benchmark::internal::Benchmark* row) {
    row->Repetitions(9)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BuildCold<MainWindow>)->Name("BM_BuildCold_MainWindow")->Iterations(20)->Apply(repeated);
BENCHMARK(BM_BuildCold<PlainWindow>)->Name("BM_BuildCold_Plain")->Iterations(20)->Apply(repeated);
BENCHMARK(BM_BuildWarm<MainWindow>)->Name("BM_BuildWarm_MainWindow")->MinTime(0.1)->Apply(repeated);
BENCHMARK(BM_BuildWarm<PlainWindow>)->Name("BM_BuildWarm_Plain")->MinTime(0.1)->Apply(repeated);
BENCHMARK(BM_ExposedRect<MainWindow>)->Name("BM_ExposedRect_MainWindow")->MinTime(0.1)->Apply(repeated);
// Qt's own cost of painting one widget through render(): the plain window's paint is drawPixmap.
BENCHMARK(BM_ExposedRect<PlainWindow>)->Name("BM_ExposedRect_Plain")->MinTime(0.1)->Apply(repeated);
BENCHMARK(BM_ExposedRect_PaintEventOnly)->UseManualTime()->MinTime(0.1)->Apply(repeated);
BENCHMARK(BM_ExposedRect_DrawPixmap)->MinTime(0.1)->Apply(repeated);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_ns[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ratio = [this](const char* what, const char* ours, const char* theirs, double target) {
            const double a = m_ns[ours];
            const double b = m_ns[theirs];
            std::printf("%s: %.0f ns against %.0f ns, ratio %.2fx (target <= %.2fx)\n", what, a, b, b > 0 ? a / b : 0.0,
                        target);
        };
        ratio("build and first paint, cold skins", "BM_BuildCold_MainWindow", "BM_BuildCold_Plain", 2.0);
        ratio("build and first paint, warm skins", "BM_BuildWarm_MainWindow", "BM_BuildWarm_Plain", 1.2);
        ratio("one exposed rectangle", "BM_ExposedRect_MainWindow", "BM_ExposedRect_DrawPixmap", 1.05);
        ratio("one exposed rectangle against the plain window's", "BM_ExposedRect_MainWindow",
              "BM_ExposedRect_Plain", 1.05);
        ratio("one exposed rectangle, the window's paint event alone", "BM_ExposedRect_PaintEventOnly",
              "BM_ExposedRect_DrawPixmap", 1.05);
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

int main(int argc, char** argv) {
    OffscreenBenchApplication app(argc, argv);
    // Repetitions take turns in a random order unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
