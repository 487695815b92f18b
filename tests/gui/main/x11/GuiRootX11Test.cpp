// The GUI root's first two windows on a real X server: the waiting window the tree shows when it is
// built, then the login window alone, each grabbed from the server with xwd and kept as a PNG in
// the build folder.

#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/ToolkitFonts.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "support/mainview/RecordingView.h"
#include "support/peers/XvfbServer.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// The web engine of the preferences window frees some objects through a base pointer of another
// size and leaves allocations of unloaded modules at exit; both checks are off for this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

class X11Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(server.start(1280, 1024, {{0, 0, 1280, 1024}})) << server.error();
        qputenv("DISPLAY", server.display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "gui_main_x11_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        installToolkitFonts();
        installRecordingViews();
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

bool pumpUntil(const std::function<bool()>& done, int boundMs = 5000) {
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool exposed(QWidget* window) {
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// The whole screen as the server holds it, kept as `name`.png in the build folder.
QImage shoot(const std::string& name) {
    const std::string base = std::string(OSTRIVANE_BINARY_DIR) + "/" + name;
    const std::string command = "xwd -root -silent -display " + g_x11->server.display() + " -out " + base +
                                ".xwd && ffmpeg -y -loglevel error -i " + base + ".xwd " + base + ".png";
    if (std::system(command.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(base + ".png"));
}

// Pixels inside the rectangle that differ from the empty screen's black.
int drawnPixels(const QImage& shot, const QRect& area) {
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            drawn += (shot.pixel(x, y) & 0xFFFFFF) != 0;
    return drawn;
}

TEST(GuiRootX11, WaitingWindowThenLoginWindow) {
    RecordingRoot root;
    UICommander ui(&root, "UICommander");
    root.addCommandTarget(&ui);
    ui.initialize();
    QWidget* waiting = ui.mainDialogCommander()->waitingWindow();
    QWidget* login = ui.loginCommander()->window();
    ASSERT_TRUE(pumpUntil([&] { return exposed(waiting); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    const QImage first = shoot("gui_root_waiting");
    ASSERT_FALSE(first.isNull());
    const QRect waitingArea = waiting->frameGeometry() & first.rect();
    EXPECT_GT(drawnPixels(first, waitingArea), waitingArea.width() * waitingArea.height() / 4);

    ShowWindowsCmd show;
    show.windows = LOGIN_WINDOW;
    root.execCommand(&show);
    ASSERT_TRUE(pumpUntil([&] { return exposed(login) && !waiting->isVisible(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    const QImage second = shoot("gui_root_login");
    ASSERT_FALSE(second.isNull());
    const QRect loginArea = login->frameGeometry() & second.rect();
    EXPECT_GT(drawnPixels(second, loginArea), loginArea.width() * loginArea.height() / 4);
    // Centred on the one monitor.
    EXPECT_LE(std::abs(login->frameGeometry().center().x() - 640), 1);
    root.removeCommandTarget(&ui);
}

} // namespace
