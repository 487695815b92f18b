// The toolkit on a real X server: Xvfb with two RandR monitors side by side.

#include "BasePage.h"
#include "ControlsPage.h"
#include "MessagesPage.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/UvMeter.h"
#include "gui/widgets/ToolkitFonts.h"
#include "support/peers/XvfbServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class X11Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        qputenv("DISPLAY", server.display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "gui_widgets_x11_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        installToolkitFonts();
    }
    void TearDown() override {
        app.reset();
        server.stop();
    }

    XvfbServer server;
    std::unique_ptr<QApplication> app;
};

X11Environment* const g_x11 =
    static_cast<X11Environment*>(::testing::AddGlobalTestEnvironment(new X11Environment));

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void showAndWait(QWidget& window) {
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
}

class Dialog : public CustomDialog {
public:
    Dialog() { setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint); }
    QRect captionRect() const override { return QRect(QPoint(25, 0), QPoint(width() - 26, 64)); }
};

TEST(X11Toolkit, TwoMonitorsAreTwoScreensAndCentringUsesTheWindowsOne) {
    ASSERT_NE(g_x11->app, nullptr);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0]->geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(screens[1]->geometry(), QRect(1280, 0, 1280, 1024));

    QList<DesktopHandler::MonitorInfo> monitors;
    const std::shared_ptr<DesktopHandler> desktop = DesktopHandler::CreateInstance();
    desktop->GetMonitorInfoList(monitors);
    ASSERT_EQ(monitors.size(), 2);
    EXPECT_EQ(monitors[1].displayRect, QRect(1280, 0, 1280, 1024));

    Dialog dialog;
    dialog.setGeometry(1500, 50, 400, 200);
    showAndWait(dialog);
    desktop->CenterWindowToMonitor(&dialog);
    EXPECT_EQ(dialog.pos(), QPoint(1280 + 440, 412));
    EXPECT_TRUE(waitFor([&] { return dialog.screen() == screens[1]; }));
}

// Runs xdotool on the test's display; the test fails when it is missing.
void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(tool.waitForStarted()) << "xdotool is missing: install the Debian package xdotool";
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

TEST(X11Toolkit, CaptionDragIsHeldAboveTheScreenTopThenFollows) {
    Dialog dialog;
    dialog.setGeometry(200, 200, 400, 200);
    showAndWait(dialog);
    // The press on the caption's lowest row, so the pointer stays on the screen while the top goes
    // above it.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QStringLiteral("264"),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QString::number(64 - 35)});
    EXPECT_TRUE(waitFor([&] { return dialog.y() == -28; })) << dialog.y();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QString::number(64 - 60)});
    EXPECT_TRUE(waitFor([&] { return dialog.y() == -60; })) << dialog.y();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_EQ(dialog.x(), 200);
    EXPECT_EQ(dialog.size(), QSize(400, 200));
}

// Runs the gallery on the test's display to shoot a page into the build folder; answers the shot.
QImage galleryShot(const QString& pageName) {
    const QString shotPath = QStringLiteral(OSTRIVANE_BINARY_DIR "/") + pageName + QStringLiteral(".png");
    QFile::remove(shotPath);
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_x11->server.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(WIDGET_GALLERY), {QStringLiteral("--page"), pageName, QStringLiteral("--shot"), shotPath});
    EXPECT_TRUE(gallery.waitForFinished(30000));
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    return QImage(shotPath).convertToFormat(QImage::Format_RGB32);
}

TEST(X11Toolkit, GalleryMessagesShotsShowEveryWindowAsItRendersItself) {
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-messages");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_x11->server.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(WIDGET_GALLERY),
                  {QStringLiteral("--page"), QStringLiteral("messages"), QStringLiteral("--shot"), folder});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

    std::vector<MessageShot> windows = buildMessageWindows();
    EXPECT_EQ(windows.size(), 11u);
    for (MessageShot& expected : windows) {
        SCOPED_TRACE(expected.name.toStdString());
        const QImage shot = QImage(folder + '/' + expected.name + QStringLiteral(".png"))
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        QWidget& window = *expected.window;
        window.move(0, 0);
        showAndWait(window);
        ASSERT_EQ(shot.size(), window.size());
        // The face inside the rounded corners, which show black without a compositing manager.
        const QRect face = window.rect().adjusted(40, 40, -40, -20);
        EXPECT_EQ(shot.copy(face), window.grab(face).toImage().convertToFormat(QImage::Format_RGB32));
        window.hide();
    }
}

TEST(X11Toolkit, GalleryShotShowsTheButtonFacesAsRenderedOffscreen) {
    const QImage shot = galleryShot(QStringLiteral("base"));
    ASSERT_FALSE(shot.isNull());

    BasePage page;
    page.setWindowFlags(Qt::FramelessWindowHint);
    page.move(0, 0);
    showAndWait(page);
    page.hoverSecondButton();
    ASSERT_EQ(shot.size(), page.size());
    const char* names[] = {"normal", "hover", "pressed", "disabled"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const QRect face = page.buttons[i]->geometry();
        const QImage rendered = page.grab(face).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.copy(face), rendered);
    }
    EXPECT_EQ(page.buttons[1]->currentFace(), Button::Face::Hover);
    // The faces differ from each other, so the comparison means something.
    EXPECT_NE(shot.copy(page.buttons[0]->geometry()), shot.copy(page.buttons[1]->geometry()));
    EXPECT_NE(shot.copy(page.buttons[0]->geometry()), shot.copy(page.buttons[2]->geometry()));
}

void showActive(ControlsPage& page) {
    page.setWindowFlags(Qt::FramelessWindowHint);
    page.move(0, 0);
    showAndWait(page);
    page.activateWindow();
    ASSERT_TRUE(waitFor([&] { return page.isActiveWindow(); }));
}

QImage rendered(QWidget& page, const QRect& area) {
    return page.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(X11Toolkit, GalleryControlsShotShowsTheOpenDropDownMetersAndSlider) {
    const QImage shot = galleryShot(QStringLiteral("controls"));
    ASSERT_FALSE(shot.isNull());

    ControlsPage page;
    showActive(page);
    page.openDropDown();
    ASSERT_TRUE(page.dropDown->listView()->isVisible());
    const ScrollBar* bar = page.dropDown->listView()->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0); // more rows than fit, so the bar really scrolls
    ASSERT_EQ(shot.size(), page.size());

    const std::pair<const char*, QWidget*> parts[] = {
        {"horizontal meter", page.horizontalMeter},
        {"vertical meter", page.verticalMeter},
        {"slider", page.slider},
        {"open drop-down", page.dropDown},
        {"editable combo", page.editableCombo},
    };
    for (const auto& [name, widget] : parts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shot.copy(widget->geometry()), rendered(page, widget->geometry()));
    }
    // The open panel reaches below the face, and what it shows there is not the page background.
    const QRect panel(page.dropDown->mapTo(&page, page.dropDown->listView()->geometry().topLeft()),
                      page.dropDown->listView()->size());
    EXPECT_GT(panel.top(), page.dropDown->y());
    EXPECT_NE(shot.pixel(panel.center()), QColor(0x1B, 0x1D, 0x20).rgb());
    // The lit part of the meter differs from its unlit part.
    const QRect meter = page.horizontalMeter->geometry();
    EXPECT_NE(shot.pixel(meter.left() + 10, meter.center().y()), shot.pixel(meter.right() - 10, meter.center().y()));
}

TEST(X11Toolkit, HotKeyEditRecordsWhatTheServerSends) {
    ControlsPage page;
    showActive(page);
    page.hotKey->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return page.hotKey->hasFocus(); }));
    EXPECT_EQ(page.hotKey->text(), QStringLiteral("No shortcut"));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F5")});
    EXPECT_TRUE(waitFor([&] { return page.hotKey->text() == QLatin1String("Shift+Ctrl+F5"); }))
        << page.hotKey->text().toStdString();
    EXPECT_EQ(page.hotKey->getHotKeyData()->getKeyCode(), 96);
    EXPECT_EQ(page.hotKey->getHotKeyData()->getKeyModif(), Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace
