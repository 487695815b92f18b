// The toolkit on a real X server: Xvfb with two RandR monitors side by side.

#include "BasePage.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ToolkitFonts.h"
#include "support/peers/XvfbServer.h"

#include <QApplication>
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

TEST(X11Toolkit, GalleryShotShowsTheButtonFacesAsRenderedOffscreen) {
    const QString shotPath = QStringLiteral(OSTRIVANE_BINARY_DIR "/base.png");
    QFile::remove(shotPath);
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_x11->server.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(WIDGET_GALLERY),
                  {QStringLiteral("--page"), QStringLiteral("base"), QStringLiteral("--shot"), shotPath});
    ASSERT_TRUE(gallery.waitForFinished(30000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    const QImage shot = QImage(shotPath).convertToFormat(QImage::Format_RGB32);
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

} // namespace
