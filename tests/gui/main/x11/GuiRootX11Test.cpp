// The GUI root's first two windows on a real X server: the waiting window the tree shows when it is
// built, then the login window alone, each grabbed from the server with xwd and kept as a PNG in
// the build folder. Then the main window's two global hot keys through the real key grabber.

#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "platform/desktop/XcbKeyGrabber.h"
#include "support/mainview/RecordingView.h"
#include "support/peers/XKeyHolder.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// The web engine of the preferences window frees some objects through a base pointer of another
// size and leaves allocations of unloaded modules at exit; both checks are off for this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

X11TestEnvironment* const g_x11 = X11TestEnvironment::install(X11TestEnvironment::Options{.webEngine = true});

// The whole screen as the server holds it, kept as `name`.png in the build folder.
QImage shoot(const std::string& name) {
    return rootWindowShot(g_x11->display(), std::string(OSTRIVANE_BINARY_DIR) + "/" + name + ".png");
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
    installRecordingViews();
    RecordingRoot root;
    UICommander ui(&root, "UICommander");
    root.addCommandTarget(&ui);
    ui.initialize();
    QWidget* waiting = ui.mainDialogCommander()->waitingWindow();
    QWidget* login = ui.loginCommander()->window();
    ASSERT_TRUE(pumpUntil([&] { return isExposed(*waiting); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    const QImage first = shoot("gui_root_waiting");
    ASSERT_FALSE(first.isNull());
    const QRect waitingArea = waiting->frameGeometry() & first.rect();
    EXPECT_GT(drawnPixels(first, waitingArea), waitingArea.width() * waitingArea.height() / 4);

    ShowWindowsCmd show;
    show.windows = LOGIN_WINDOW;
    root.execCommand(&show);
    ASSERT_TRUE(pumpUntil([&] { return isExposed(*login) && !waiting->isVisible(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    const QImage second = shoot("gui_root_login");
    ASSERT_FALSE(second.isNull());
    const QRect loginArea = login->frameGeometry() & second.rect();
    EXPECT_GT(drawnPixels(second, loginArea), loginArea.width() * loginArea.height() / 4);
    // Centred on the one monitor.
    EXPECT_LE(std::abs(login->frameGeometry().center().x() - 640), 1);
    root.removeCommandTarget(&ui);
}

// The main dialog on the recording root with the real key grabber, the start key on
// Shift+Ctrl+Alt+R and the minimise key on Shift+Ctrl+Alt+H.
struct HotKeyRig {
    HotKeyRig() : dialog(&root, "MainDialogCommander") {
        root.addCommandTarget(&dialog);
        root.setGlobal("SH_RECORD", "15 234881024 -1 0");
        root.setGlobal("SH_MINIMIZE", "4 234881024 -1 0");
        auto real = std::make_unique<XcbKeyGrabber>(g_x11->display());
        grabber = real.get();
        dialog.useKeyGrabber(std::move(real));
    }
    ~HotKeyRig() { root.removeCommandTarget(&dialog); }
    // Pumps the event loop and the grabber until `done` or the bound.
    bool pumpUntil(const std::function<bool()>& done, int boundMs = 5000) {
        return ::pumpUntil(
            [&] {
                grabber->readEvents();
                return done();
            },
            boundMs);
    }
    int xdotool(const std::string& arguments) { return ::xdotool(g_x11->display(), arguments); }

    RecordingRoot root;
    MainDialogCommander dialog;
    XcbKeyGrabber* grabber = nullptr;
};

TEST(MainHotKeysX11, TheMinimiseKeyShowsTheControlBar) {
    HotKeyRig rig;
    rig.dialog.initialize();
    ASSERT_TRUE(rig.dialog.hotKeyController()->isRegistered(9));
    ASSERT_EQ(rig.xdotool("key shift+ctrl+alt+h"), 0) << "install the Debian package xdotool";
    EXPECT_TRUE(
        rig.pumpUntil([&] { return rig.root.executedCount(MinimizeButtonPressedCmd::kTypeId) == 1; }));
    pumpFor(100);
    EXPECT_EQ(rig.root.executedCount(MinimizeButtonPressedCmd::kTypeId), 1);
}

TEST(MainHotKeysX11, AKeyAnotherClientHoldsIsLoggedAndTheOtherStillRegisters) {
    XKeyHolder other(g_x11->display());
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.grab(XK_r, ShiftMask | ControlMask | Mod1Mask));
    HotKeyRig rig;
    rig.dialog.initialize();
    EXPECT_FALSE(rig.dialog.hotKeyController()->isRegistered(1));
    EXPECT_TRUE(rig.dialog.hotKeyController()->isRefused(1));
    EXPECT_EQ(rig.root.logCount("(id 1) cannot be registered: another program holds it"), 1);
    EXPECT_TRUE(rig.dialog.hotKeyController()->isRegistered(9));
    ASSERT_EQ(rig.xdotool("key shift+ctrl+alt+h"), 0);
    EXPECT_TRUE(
        rig.pumpUntil([&] { return rig.root.executedCount(MinimizeButtonPressedCmd::kTypeId) == 1; }));
}

} // namespace
