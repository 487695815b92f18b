// The skin work of the widget set against what Qt itself offers for the same result: nine-slice
// scaling against one nearest-neighbour QPainter scale of the whole skin into the same target
// (aim: at most 1.5 times its time), the height crop against QImage::scaled (aim: no slower; the
// pixel()/setPixel() loop it replaces is reported beside), and a button's setGeometry with the
// skin cache against decoding its four PNGs each time (aim: 10 times faster).
#include "gui/widgets/Button.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/ToolkitFonts.h"

#include "PixelJob.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QPainter>

#include <functional>
#include <string>
#include <utility>

namespace {

using Body = std::function<void(benchmark::State&)>;

void job(const std::string& family, const std::string& variant, QSize size, Body body) {
    // A factor of 1.0 means that one iteration makes the target picture once; 0.2 is the least
    // measuring time in seconds.
    pixelJob(family, variant, size, 1.0, std::move(body), benchmark::kMicrosecond, 0.2);
}

const QString kBackground = QStringLiteral(":/res/transp/CustomWindow/background.png");
const char* const kButtonSkins[] = {":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                                    ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png"};

// The pixel-by-pixel form of the height crop, as a reference.
QImage cropByPixels(const QImage& source, int newHeight) {
    const int w = source.width();
    const int h = source.height();
    QImage result(w, newHeight, source.format());
    // Rows 0 to m come from the top of the source, row m is then repeated up to e, and the rest
    // comes from the bottom. Growing 300 rows to 520 gives m = 150 and e = 371, so rows 151 to 370
    // repeat row 150.
    const int m = std::min(h / 2, newHeight / 2);
    const int e = m + 1 + std::max(newHeight - h, 0);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y <= m; ++y)
            result.setPixel(x, y, source.pixel(x, y));
        // Runs only when the picture grows. Shrinking 300 rows to 150 gives m = 75 and e = 76,
        // which leaves this loop empty.
        for (int y = m + 1; y < e; ++y)
            result.setPixel(x, y, source.pixel(x, m));
        // The tail starts m rows above the source's end and stops at whichever picture ends first.
        // For 300 to 150, source rows 225 and on land on row 76 and on, up to row 149.
        for (int from = h - m, to = e; from < h && to < newHeight; ++from, ++to)
            result.setPixel(x, to, source.pixel(x, from));
    }
    return result;
}

void registerAll() {
    // Decoded once here, so the nine-slice jobs time only the scaling. The lambdas capture by
    // value because they run after this function has returned; copying a QImage only shares its
    // pixels.
    const QImage background(kBackground);
    for (const QSize size : {QSize(396, 246), QSize(740, 554)}) {
        job("nine_slice", "qpainter_nearest", size, [background, size](benchmark::State& state) {
            for (auto _ : state) {
                // The target is allocated in each iteration, so this side pays for a new result
                // image too.
                QImage target(size, QImage::Format_ARGB32);
                // A new QImage holds undefined pixels and QPainter blends over them by default, so
                // the target must be cleared first.
                target.fill(0);
                QPainter painter(&target);
                // Without the SmoothPixmapTransform hint QPainter scales by nearest neighbour.
                painter.drawImage(QRect(QPoint(0, 0), size), background);
                painter.end();
                benchmark::DoNotOptimize(target.constBits());
            }
        });
        job("nine_slice", "ImageCroppingResize", size, [background, size](benchmark::State& state) {
            for (auto _ : state) {
                const QImage target =
                    ImageCroppingResize(background, size.width(), size.height(), 34, 64, 34, 64);
                benchmark::DoNotOptimize(target.constBits());
            }
        });
    }

    QImage strip(320, 300, QImage::Format_ARGB32);
    // qRgba keeps the low eight bits of each part, so x = 300 is stored as red 44. Alpha stays
    // 255, which makes the strip opaque.
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixel(x, y, qRgba(x, y, x ^ y, 255));
    // One height above the strip's 300 rows and one below, so both the repeating and the
    // shortening case are timed.
    for (const int newHeight : {520, 150}) {
        const QSize size(strip.width(), newHeight);
        job("height_crop", "qimage_scaled_fast", size, [strip, newHeight](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(
                    strip.scaled(strip.width(), newHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .constBits());
        });
        job("height_crop", "resizeImageHeightByCropping", size, [strip, newHeight](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(resizeImageHeightByCropping(strip, newHeight).constBits());
        });
        job("height_crop", "pixel_setPixel_loop", size, [strip, newHeight](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(cropByPixels(strip, newHeight).constBits());
        });
    }

    const QSize buttonSize(120, 26);
    job("button_geometry", "decode_four_pngs", buttonSize, [buttonSize](benchmark::State& state) {
        for (auto _ : state) {
            // One iteration covers all four skins, each loaded and scaled anew.
            for (const char* path : kButtonSkins) {
                const QImage decoded = ImageCroppingResize(QImage(QString::fromLatin1(path)),
                                                           buttonSize.width(), buttonSize.height(), 6, 6);
                benchmark::DoNotOptimize(decoded.constBits());
            }
        }
    });
    job("button_geometry", "skin_cache", buttonSize, [buttonSize](benchmark::State& state) {
        // The button is made when the job runs, not at registration, and setImages stays ahead of
        // the loop so that only setGeometry is timed.
        Button button;
        button.setImages(kButtonSkins[0], kButtonSkins[1], kButtonSkins[2], kButtonSkins[3]);
        for (auto _ : state)
            button.setGeometry(0, 0, buttonSize.width(), buttonSize.height());
    });
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    registerAll();
    // QApplication has already taken its own options out of argv, and the jobs must be registered
    // before RunSpecifiedBenchmarks looks for them.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
