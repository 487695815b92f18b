/*
 * Checks global hot keys from typed key to callback, against an Xvfb server that each test starts
 * for itself. xdotool types into that server, the grabber picks the chord up, and the controller
 * turns it into press and release callbacks, which the fixture counts. A key has to be registered
 * before it is typed, and the counts move only while the fixture pumps events. XKeyHolder plays a
 * second client, which either holds the same chord or owns the focused window.
 */
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/widgets/HotKeyData.h"
#include "platform/desktop/XcbKeyGrabber.h"
#include "support/peers/XKeyHolder.h"
#include "support/peers/XvfbServer.h"
#include "support/x11/X11Tools.h"

#include "Control/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <X11/X.h>
#include <X11/keysym.h>

#include <functional>
#include <string>

namespace {

// The controller's code for the key that xdotool calls d and X calls XK_d; the two numberings must
// not be mixed.
constexpr int kCodeD = 2;
const Qt::KeyboardModifiers kShiftCtrlAlt = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

class HotKeysX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.start(1280, 1024, {{0, 0, 1280, 1024}})) << xvfb.error();
        auto real = std::make_unique<XcbKeyGrabber>(xvfb.display());
        // Kept because the unique_ptr is handed to the controller two lines on. The pointer is
        // good only until TearDown resets the controller.
        grabber = real.get();
        ASSERT_TRUE(grabber->isAvailable());
        controller = std::make_unique<HotKeyControllerMac>(std::move(real));
    }
    void TearDown() override {
        // The controller goes first, while the server its grabber talks to still runs, and while
        // the counters its callbacks write to still exist.
        controller.reset();
        xvfb.stop();
    }
    int xdotool(const std::string& arguments) { return ::xdotool(xvfb.display(), arguments); }
    // Runs the event loop until `done` or the bound; the grabber is also read directly, so a
    // batch that arrived between two notifications is not left waiting.
    bool pumpUntil(const std::function<bool()>& done, int boundMs = 5000) {
        QDeadlineTimer deadline(boundMs);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            grabber->readEvents();
        }
        // Asks once more, so a condition that came true just at the deadline still counts.
        return done();
    }
    // The condition never holds, so this pumps for the full time.
    void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }
    // Registers under id 0, the id the tests later pass to isRefused() and unregisterHotKey().
    bool registerD() {
        return controller->registerHotKey(
            this, [this](void*) { ++presses; }, HotKeyData(kCodeD, kShiftCtrlAlt, -1, {}), 0,
            [this](void*) { ++releases; });
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[8] = "hotkeys";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    LogCapture log;
    XvfbServer xvfb;
    XcbKeyGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyControllerMac> controller;
    int presses = 0;
    int releases = 0;
};

TEST_F(HotKeysX11Test, AChordGivesOnePressInEveryLockState) {
    ASSERT_TRUE(registerD());
    const char* locks[] = {nullptr, "Num_Lock", "Caps_Lock"};
    for (const char* lock : locks) {
        SCOPED_TRACE(lock ? lock : "no lock");
        // X matches a grab against the exact modifier state, lock bits included. A lock key is
        // pressed once and not undone, so the last round runs with both locks on.
        if (lock) {
            ASSERT_EQ(xdotool(std::string("key ") + lock), 0);
        }
        presses = releases = 0;
        ASSERT_EQ(xdotool("key shift+ctrl+alt+d"), 0) << "install the Debian package xdotool";
        EXPECT_TRUE(pumpUntil([&] { return releases == 1; }));
        // Time for a surplus press or release to arrive before the exact counts are checked.
        pumpFor(100);
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 1);
    }
}

TEST_F(HotKeysX11Test, AHeldKeyGivesOnePressAndOneRelease) {
    ASSERT_TRUE(registerD());
    ASSERT_EQ(xdotool("keydown shift+ctrl+alt+d"), 0);
    pumpFor(1500); // held long enough for the keyboard to repeat many times
    ASSERT_EQ(xdotool("keyup shift+ctrl+alt+d"), 0);
    // Accepts more than one release, so that surplus ones fail the exact count below and not the
    // wait.
    EXPECT_TRUE(pumpUntil([&] { return releases >= 1; }));
    pumpFor(100);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    // The server held back the repeats' releases, so no read could split a release from its press.
    for (const std::string& line : log.messages())
        EXPECT_EQ(line.find("no detectable auto-repeat"), std::string::npos) << line;
}

TEST_F(HotKeysX11Test, AKeyAnotherClientHoldsIsRefusedAndLogged) {
    XKeyHolder other(xvfb.display());
    ASSERT_TRUE(other.ok());
    // X lets one client grab a given key and modifier combination, so the controller's later
    // attempt has to fail. Mod1Mask is the Alt key here.
    ASSERT_TRUE(other.grab(XK_d, ShiftMask | ControlMask | Mod1Mask));
    EXPECT_FALSE(registerD());
    EXPECT_TRUE(controller->isRefused(0));
    const std::string text = HotKeyData::getVisStr(kCodeD, kShiftCtrlAlt).toStdString();
    bool logged = false;
    for (const std::string& line : log.messages())
        logged = logged || line.find("\"" + text + "\" (id 0) cannot be registered") != std::string::npos;
    EXPECT_TRUE(logged) << text;
}

TEST_F(HotKeysX11Test, AfterUnregisterTheKeyReachesTheFocusedWindowAgain) {
    XKeyHolder window(xvfb.display());
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(window.showFocusedWindow());
    ASSERT_TRUE(registerD());
    ASSERT_EQ(xdotool("key shift+ctrl+alt+d"), 0);
    EXPECT_TRUE(pumpUntil([&] { return releases == 1; }));
    EXPECT_EQ(window.takeKeyPresses(XK_d), 0) << "grabbed: the window must not see the key";

    EXPECT_TRUE(controller->unregisterHotKey(0));
    ASSERT_EQ(xdotool("key shift+ctrl+alt+d"), 0);
    int reached = 0;
    // Adds up over the rounds, as the press may arrive after several empty reads.
    EXPECT_TRUE(pumpUntil([&] { return (reached += window.takeKeyPresses(XK_d)) > 0; }));
    // Still 1 from the first chord: the second went to the window and not to the callback.
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeysX11Test, ALostServerTurnsTheKeysOffWithOneLine) {
    ASSERT_TRUE(registerD());
    xvfb.kill();
    EXPECT_TRUE(pumpUntil([&] { return !grabber->isAvailable(); }));
    // A further read and a further registration on the dead connection must not log the loss
    // again.
    grabber->readEvents();
    EXPECT_FALSE(registerD());
    int lines = 0;
    for (const std::string& line : log.messages())
        lines += line.find("connection to the X server was lost") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

} // namespace
