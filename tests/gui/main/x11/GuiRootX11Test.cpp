// The GUI root's first two windows on a real X server: the waiting window the tree shows when it is
// built, then the login window alone, each grabbed from the server with xwd and kept as a PNG in
// the build folder. Then the main window's two global hot keys through the real key grabber.

#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/main/UICommander.h"
#include "gui/main/WindowCommanderFactory.h"
#include "gui/widgets/ManualTimers.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "platform/desktop/XcbKeyGrabber.h"
#include "support/mainview/RecordingView.h"
#include "support/peers/ChildProcess.h"
#include "support/peers/XKeyHolder.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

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

// Reddish pixels (the live tray image's face) in the top right corner, where trayer docks.
int trayRedPixels(const QImage& shot) {
    int red = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = shot.width() - 120; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            red += qRed(pixel) > qGreen(pixel) + 80 && qRed(pixel) > qBlue(pixel) + 80;
        }
    }
    return red;
}

// A broadcast's windows: the live main window, the debug statistics with running figures, and the
// tray icon's two blink images a blink apart, with trayer as the system tray.
TEST(GuiRootX11, LiveMainWindowDebugFiguresAndTheTrayBlink) {
    pid_t tray = fork();
    ASSERT_GE(tray, 0);
    if (tray == 0) {
        setenv("DISPLAY", g_x11->display().c_str(), 1);
        execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
               "120", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    pumpFor(500);
    installRecordingViews();
    ManualTimers timers;
    RecordingRoot root;
    UICommander ui(&root, "UICommander");
    root.addCommandTarget(&ui);
    ui.initialize();
    MainDialogCommander& dialog = *ui.mainDialogCommander();
    double now = 1000;
    dialog.statistics().setClock([&now] { return now; });
    MainWindow& window = *dialog.mainWindow();
    window.comboChannel->addItem(QStringLiteral("a"));
    ShowTrayIconCmd trayIcon;
    trayIcon.show = true;
    root.execCommand(&trayIcon);
    ShowWindowsCmd show;
    show.windows = MAIN_WINDOW;
    root.execCommand(&show);
    StartBroadcastCmd start;
    root.execCommand(&start);
    ASSERT_TRUE(pumpUntil([&] { return isExposed(window); }));
    pumpFor(300);
    const QImage live = shoot("golive_main_live");
    ASSERT_FALSE(live.isNull());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrivane Main Panel"));
    const QRect mainArea = window.frameGeometry() & live.rect();
    EXPECT_GT(drawnPixels(live, mainArea), mainArea.width() * mainArea.height() / 4);

    DisplayDebugStatsCmd stats;
    stats.show = true;
    root.execCommand(&stats);
    ControlBarSetInfoCmd bar;
    bar.frameRate = 30;
    bar.bandwidth = 1850;
    root.execCommand(&bar);
    NotifyVideoEncoderQueueSizeCmd encoder;
    encoder.queueSize = 3;
    root.execCommand(&encoder);
    now += 50;
    OutPutInfoCmd output;
    output.first = 29970;
    output.second = 1234;
    output.bytes = 5 * 1048576;
    output.third = 41000;
    root.execCommand(&output);
    QWidget& debug = *dialog.debugStatsWindow();
    ASSERT_TRUE(pumpUntil([&] { return isExposed(debug); }));
    pumpFor(300);
    const QImage figures = shoot("golive_debug_stats");
    ASSERT_FALSE(figures.isNull());
    const QRect debugArea = debug.frameGeometry() & figures.rect();
    EXPECT_GT(drawnPixels(figures, debugArea), 0);
    EXPECT_EQ(dialog.statistics().text(BroadcastStatistics::OutputSizeText), QStringLiteral("5120KB"));

    // The first blink shows the live image, the next one the plain one.
    timers.advanceBy(1000);
    pumpFor(500);
    const QImage on = shoot("golive_tray_on");
    timers.advanceBy(1000);
    pumpFor(500);
    const QImage off = shoot("golive_tray_off");
    stopChildProcess(tray, SIGTERM);
    ASSERT_FALSE(on.isNull());
    ASSERT_FALSE(off.isNull());
    EXPECT_GT(trayRedPixels(on), 50) << "is trayer installed?";
    EXPECT_LT(trayRedPixels(off), trayRedPixels(on) / 4);

    StopBroadcastFinishedCmd stopped;
    root.execCommand(&stopped);
    EXPECT_EQ(dialog.blinkTimer(), nullptr);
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
    // The keysym of "r" with X's Shift, Control and Mod1 masks (the grabber's masks are X's).
    ASSERT_TRUE(
        other.grab(0x72, GlobalKeyGrabber::kShift | GlobalKeyGrabber::kControl | GlobalKeyGrabber::kAlt));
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

// The start key through the whole GUI root: the broadcast's own showing of its windows (the main
// window among them, which loads its controls and hot keys again) must leave the key released.
TEST(MainHotKeysX11, TheStartKeyAsksToGoLiveOnceAndDoesNothingWhileLiveWithTheMainWindowShown) {
    installRecordingViews();
    RecordingRoot root;
    root.setGlobal("SH_RECORD", "15 234881024 -1 0");
    XcbKeyGrabber* grabber = nullptr;
    auto commanders = WindowCommanderFactory::standard();
    commanders[WindowCommanderFactory::MainDialog].make = [&grabber](CommandTarget* parent,
                                                                     const char* name) {
        auto dialog = std::make_unique<MainDialogCommander>(parent, name);
        auto real = std::make_unique<XcbKeyGrabber>(g_x11->display());
        grabber = real.get();
        dialog->useKeyGrabber(std::move(real));
        return std::unique_ptr<CommandTarget>(std::move(dialog));
    };
    UICommander ui(&root, "UICommander", std::move(commanders));
    root.addCommandTarget(&ui);
    ui.initialize();
    MainDialogCommander& dialog = *ui.mainDialogCommander();
    dialog.mainWindow()->comboChannel->addItem(QStringLiteral("b"));
    const auto pumpKeys = [&](const std::function<bool()>& done, int boundMs) {
        return pumpUntil(
            [&] {
                grabber->readEvents();
                return done();
            },
            boundMs);
    };
    ShowWindowsCmd idle;
    idle.windows = MAIN_WINDOW;
    root.execCommand(&idle);
    ASSERT_TRUE(dialog.hotKeyController()->isRegistered(1));
    ASSERT_EQ(xdotool(g_x11->display(), "key shift+ctrl+alt+r"), 0);
    EXPECT_TRUE(pumpKeys([&] { return root.postedCount(StartBroadcastRequestCmd::kTypeId) == 1; }, 5000));

    StartBroadcastCmd start;
    root.execCommand(&start);
    // What the broadcast's ShowBroadcastingUiCmd shows: the main window, the bar and the corners.
    ShowWindowsCmd live;
    live.windows = MAIN_WINDOW | CONTROL_BAR_WINDOW | CORNER_WINDOWS;
    root.execCommand(&live);
    ASSERT_TRUE(pumpUntil([&] { return isExposed(*dialog.mainWindow()); }));
    EXPECT_FALSE(dialog.hotKeyController()->isRegistered(1));
    ASSERT_EQ(xdotool(g_x11->display(), "key shift+ctrl+alt+r"), 0);
    pumpKeys([] { return false; }, 300);
    EXPECT_EQ(root.postedCount(StartBroadcastRequestCmd::kTypeId), 1);

    // After the stop the main window's showing takes the key again.
    StopBroadcastFinishedCmd stopped;
    root.execCommand(&stopped);
    root.execCommand(&idle);
    EXPECT_TRUE(dialog.hotKeyController()->isRegistered(1));
    root.removeCommandTarget(&ui);
}

} // namespace
