// The skinned controls against plain Qt widgets doing the same job, each rendered after every
// change. A hover sweep (1000 moves over the arrows and the groove) over the skinned scroll bar
// with its sheets built once per state, against a QScrollBar skinned by one static sheet with
// :hover and :pressed rules (aim: at most 1.5 times its time), with a bar that applies a fresh
// sheet on every move reported beside. 32 level meters repainted 60 times against 32 Fusion
// QProgressBars updated alike (aim: at most half their time). Rates are megapixels rendered per
// second, so a ratio below 1 means slower than the Qt widget in the first row.
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/ToolkitFonts.h"
#include "gui/widgets/UvMeter.h"

#include "PixelJob.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Body = std::function<void(benchmark::State&)>;

void job(const std::string& family, const std::string& variant, QSize size, double rendersPerIteration,
         Body body) {
    pixelJob(family, variant, size, rendersPerIteration, std::move(body), benchmark::kMillisecond, 0.5);
}

const QString kScroll = QStringLiteral(":/res/transp/scroll/v_small/");
const QString kMeter = QStringLiteral(":/res/transp/AudioMixWnd/");
constexpr int kMoves = 1000;

void skin(ScrollBar& bar) {
    bar.setTopLeftImage(kScroll + "scup.png", kScroll + "scup_h.png", kScroll + "scup_p.png", kScroll + "scup_d.png");
    bar.setBottomRightImage(kScroll + "scdwn.png", kScroll + "scdwn_h.png", kScroll + "scdwn_p.png",
                            kScroll + "scdwn_d.png");
    bar.setCarriageImage(kScroll + "scrub.png", kScroll + "scrub_h.png", kScroll + "scrub_p.png",
                         kScroll + "scrub_d.png");
    bar.setBackgroundImage(kScroll + "scroll_bk.png");
}

// One sheet for every state, as a plain QScrollBar would be skinned.
QString staticSheet() {
    const auto url = [](const char* name) { return QStringLiteral("url(") + kScroll + QLatin1String(name) + ")"; };
    return QStringLiteral("QScrollBar:vertical{background-image:%1;border:none;width:21px;margin:20px 0 20px 0;}"
                          "QScrollBar::handle:vertical{border-image:%2;min-height:26px;}"
                          "QScrollBar::handle:vertical:pressed{border-image:%3;}"
                          "QScrollBar::sub-line:vertical{background-image:%4;border:none;height:20px;"
                          "subcontrol-position:top;subcontrol-origin:margin;}"
                          "QScrollBar::sub-line:vertical:hover{background-image:%5;}"
                          "QScrollBar::sub-line:vertical:pressed{background-image:%6;}"
                          "QScrollBar::add-line:vertical{background-image:%7;border:none;height:20px;"
                          "subcontrol-position:bottom;subcontrol-origin:margin;}"
                          "QScrollBar::add-line:vertical:hover{background-image:%8;}"
                          "QScrollBar::add-line:vertical:pressed{background-image:%9;}")
        .arg(url("scroll_bk.png"), url("scrub.png"), url("scrub_p.png"), url("scup.png"), url("scup_h.png"),
             url("scup_p.png"), url("scdwn.png"), url("scdwn_h.png"), url("scdwn_p.png"));
}

// The sweep's points: down the bar and back, so every move crosses arrows, groove and handle.
std::vector<QPoint> sweep(QSize size) {
    std::vector<QPoint> points;
    for (int i = 0; i < kMoves; ++i) {
        const int phase = i % (2 * size.height());
        points.emplace_back(size.width() / 2, phase < size.height() ? phase : 2 * size.height() - 1 - phase);
    }
    return points;
}

void moveOver(QWidget& bar, QPoint at, QPoint previous) {
    const QPointF local(at);
    const QPointF global(bar.mapToGlobal(at));
    QHoverEvent hover(QEvent::HoverMove, local, global, QPointF(previous));
    QApplication::sendEvent(&bar, &hover);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
}

void sweepAndRender(benchmark::State& state, QScrollBar& bar, const std::function<void()>& afterMove) {
    bar.setRange(0, 100);
    bar.setAttribute(Qt::WA_Hover);
    bar.setMouseTracking(true);
    const std::vector<QPoint> points = sweep(bar.size());
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPoint previous(-1, -1);
        for (const QPoint at : points) {
            moveOver(bar, at, previous);
            if (afterMove)
                afterMove();
            bar.render(&target);
            previous = at;
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}

void registerScrollBar() {
    const QSize size(21, 97);
    job("hover_sweep", "qscrollbar_static_sheet", size, kMoves, [size](benchmark::State& state) {
        QScrollBar bar(Qt::Vertical);
        bar.setStyleSheet(staticSheet());
        bar.resize(size);
        bar.ensurePolished();
        sweepAndRender(state, bar, {});
    });
    job("hover_sweep", "skinned_bar", size, kMoves, [size](benchmark::State& state) {
        QWidget owner;
        auto* bar = new ScrollBar(Qt::Vertical, &owner);
        skin(*bar);
        bar->resize(size);
        sweepAndRender(state, *bar, {});
    });
    job("hover_sweep", "sheet_applied_per_move", size, kMoves, [size](benchmark::State& state) {
        QWidget owner;
        auto* bar = new ScrollBar(Qt::Vertical, &owner);
        skin(*bar);
        bar->resize(size);
        // A fresh copy of a sheet on every move, as a bar that restyled itself on each change would.
        QString sheet = staticSheet();
        sweepAndRender(state, *bar, [bar, &sheet] { bar->setStyleSheet(sheet.append(' ')); });
    });
}

template <typename Meter>
void repaintMeters(benchmark::State& state, QWidget& panel, std::vector<Meter*>& meters,
                   const std::function<void(Meter&, int frame, int index)>& setLevel) {
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            for (size_t i = 0; i < meters.size(); ++i)
                setLevel(*meters[i], frame, int(i));
            panel.render(&target);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}

void registerMeters() {
    const QSize meterSize(145, 11);
    const QSize panelSize(meterSize.width(), 32 * (meterSize.height() + 2));
    job("meters_32x60", "qprogressbar_fusion", panelSize, 60, [=](benchmark::State& state) {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QWidget panel;
        panel.resize(panelSize);
        std::vector<QProgressBar*> bars;
        for (int i = 0; i < 32; ++i) {
            auto* bar = new QProgressBar(&panel);
            bar->setStyle(fusion.get());
            bar->setTextVisible(false);
            bar->setRange(0, 540);
            bar->setGeometry(0, i * (meterSize.height() + 2), meterSize.width(), meterSize.height());
            bars.push_back(bar);
        }
        repaintMeters<QProgressBar>(state, panel, bars,
                                    [](QProgressBar& bar, int frame, int i) { bar.setValue((frame * 37 + i * 11) % 540); });
        panel.setStyle(nullptr);
    });
    job("meters_32x60", "uvmeter", panelSize, 60, [=](benchmark::State& state) {
        const QImage color(kMeter + "uvmeter_h_color.png"), gray(kMeter + "uvmeter_h_gray.png"),
            dark(kMeter + "uvmeter_h_d_gray.png"), peek(kMeter + "uvmeter_h_peek.png"),
            peekBlack(kMeter + "uvmeter_h_peek_black.png");
        QWidget panel;
        panel.resize(panelSize);
        std::vector<UvMeter*> meters;
        for (int i = 0; i < 32; ++i) {
            auto* meter = new UvMeter(&panel);
            meter->SetImageColor(color)->SetImageGray(gray)->SetImageDark(dark)->SetImagePeek(peek)->SetImagePeekBlack(
                peekBlack);
            meter->setGeometry(0, i * (meterSize.height() + 2), meterSize.width(), meterSize.height());
            meters.push_back(meter);
        }
        repaintMeters<UvMeter>(state, panel, meters, [](UvMeter& meter, int frame, int i) {
            const double level = -42.0 + double((frame * 37 + i * 11) % 540) / 10.0;
            meter.SetVolume(level)->SetVolumeMaxTick(level + 3.0);
            meter.update();
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    registerScrollBar();
    registerMeters();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
