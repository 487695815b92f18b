// The audio mixer's level meters while live: 32 meters given a new level and repainted, 60 times,
// as a second of a broadcast repaints them. A tripwire (bench/README.md): a second of meters must
// cost a few milliseconds of the GUI thread at most.
#include "gui/BenchRunning.h"
#include "gui/widgets/ToolkitFonts.h"
#include "gui/widgets/UvMeter.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <vector>

namespace {

const QString kMeter = QStringLiteral(":/res/transp/AudioMixWnd/");

void BM_Meters32x60_UvMeter(benchmark::State& state) {
    const QSize meterSize(145, 11);
    const QImage color(kMeter + "uvmeter_h_color.png"), gray(kMeter + "uvmeter_h_gray.png"),
        dark(kMeter + "uvmeter_h_d_gray.png"), peek(kMeter + "uvmeter_h_peek.png"),
        peekBlack(kMeter + "uvmeter_h_peek_black.png");
    QWidget panel;
    panel.resize(meterSize.width(), 32 * (meterSize.height() + 2));
    std::vector<UvMeter*> meters;
    for (int i = 0; i < 32; ++i) {
        auto* meter = new UvMeter(&panel);
        meter->SetImageColor(color)->SetImageGray(gray)->SetImageDark(dark)->SetImagePeek(peek)->SetImagePeekBlack(
            peekBlack);
        meter->setGeometry(0, i * (meterSize.height() + 2), meterSize.width(), meterSize.height());
        meters.push_back(meter);
    }
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            for (size_t i = 0; i < meters.size(); ++i) {
                const double level = -42.0 + double((frame * 37 + int(i) * 11) % 540) / 10.0;
                meters[i]->SetVolume(level)->SetVolumeMaxTick(level + 3.0);
                meters[i]->update();
            }
            panel.render(&target);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_Meters32x60_UvMeter)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    return runBenchmarks(argc, argv);
}
