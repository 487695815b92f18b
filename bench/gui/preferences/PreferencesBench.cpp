// The preferences window's painting and paging against their floors: a full repaint of each
// reachable page (the window rendered offscreen, controls included; the general page with its
// channel view, which loads nothing here) against one QPainter::drawPixmap of the page's
// 566 x 447 background alone (aim: at most 1.3 times, 1.6 times on the desktop page with its three
// overlays); switchToPage between the video and the desktop page against a bare loop hiding and
// showing the same widget lists (aim: at most 1.2 times).
//
// Beside them, for information, Qt's own share of a page's repaint: a window drawing the same
// background under as many children as the page shows, at the same places, either bare QWidgets
// that paint nothing or ones that each open a painter and draw one translucent pixel (the least a
// control that paints at all costs).
#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/ToolkitFonts.h"

#include "BackgroundWindow.h"
#include "PixelJob.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <memory>
#include <string>

namespace {

constexpr double kMinTime = 0.2;
const QSize kSize(SettingsWindow::kWidth, SettingsWindow::kHeight);

class PictureChild : public QWidget {
public:
    explicit PictureChild(QWidget* parent) : QWidget(parent), picture(1, 1) {
        picture.fill(QColor(40, 80, 120, 200));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture);
    }

private:
    QPixmap picture;
};

// The page's background under one child for every widget the page shows, at any depth.
class BareChildrenWindow : public BackgroundWindow {
public:
    BareChildrenWindow(const SettingsWindow& window, const QPixmap& page, bool pictures)
        : BackgroundWindow(page, kSize) {
        for (QWidget* shown : window.findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(&window))
                continue;
            QWidget* child = pictures ? new PictureChild(this) : new QWidget(this);
            child->setGeometry(QRect(shown->mapTo(&window, QPoint()), shown->size()));
            ++childCount;
        }
    }
    int childCount = 0;
};

void registerAll(SettingsWindow& window) {
    for (int page = SettingsWindow::GeneralPage; page <= SettingsWindow::HotkeysPage; ++page) {
        const std::string family = "page_repaint/page" + std::to_string(page);
        pixelJob(family, "drawPixmap_background", kSize, 1.0,
                 [&window, page](benchmark::State& state) {
                     QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
                     const QPixmap& background = window.pageBackgroundOf(page);
                     for (auto _ : state) {
                         QPainter painter(&target);
                         painter.drawPixmap(0, 0, background);
                         painter.end();
                         benchmark::DoNotOptimize(target.constBits());
                     }
                 },
                 benchmark::kMicrosecond, kMinTime);
        pixelJob(family, "SettingsWindow_render", kSize, 1.0,
                 [&window, page](benchmark::State& state) {
                     window.switchToPage(page);
                     const bool overlays = page == SettingsWindow::DesktopPage;
                     for (CheckBox* box : {window.checkHighlightMouse, window.checkShowMouse, window.checkShowPreview})
                         box->setChecked(overlays);
                     QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
                     for (auto _ : state) {
                         window.render(&target);
                         benchmark::DoNotOptimize(target.constBits());
                     }
                 },
                 benchmark::kMicrosecond, kMinTime);
        for (const bool pictures : {false, true}) {
            pixelJob(family, pictures ? "picture_children_render" : "bare_children_render", kSize, 1.0,
                     [&window, page, pictures](benchmark::State& state) {
                         window.switchToPage(page);
                         BareChildrenWindow yardstick(window, window.pageBackgroundOf(page), pictures);
                         yardstick.show();
                         QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
                         for (auto _ : state) {
                             yardstick.render(&target);
                             benchmark::DoNotOptimize(target.constBits());
                         }
                         state.counters["children"] = yardstick.childCount;
                     },
                     benchmark::kMicrosecond, kMinTime);
        }
    }

    pixelJob("page_switch/2_to_4_and_back", "bare_hide_show", kSize, 1.0,
             [&window](benchmark::State& state) {
                 const auto& video = window.pageWidgetList(SettingsWindow::VideoPage);
                 const auto& desktop = window.pageWidgetList(SettingsWindow::DesktopPage);
                 for (auto _ : state) {
                     for (QWidget* w : video)
                         w->setVisible(false);
                     for (QWidget* w : desktop)
                         w->setVisible(true);
                     window.update();
                     for (QWidget* w : desktop)
                         w->setVisible(false);
                     for (QWidget* w : video)
                         w->setVisible(true);
                     window.update();
                 }
             },
             benchmark::kMicrosecond, kMinTime);
    pixelJob("page_switch/2_to_4_and_back", "switchToPage", kSize, 1.0,
             [&window](benchmark::State& state) {
                 window.switchToPage(SettingsWindow::VideoPage);
                 for (auto _ : state) {
                     window.switchToPage(SettingsWindow::DesktopPage);
                     window.switchToPage(SettingsWindow::VideoPage);
                 }
             },
             benchmark::kMicrosecond, kMinTime);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    installToolkitFonts();
    auto window = std::make_unique<SettingsWindow>();
    window->show();
    window->currentPage = SettingsWindow::VideoPage;
    window->showPage(SettingsWindow::VideoPage);
    registerAll(*window);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    window.reset();
    return 0;
}
