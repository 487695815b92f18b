/*
 * Drives the whole control bar through the bench: a test stores settings and monitors, sends the
 * start command, and then reads the window, the corner region, the grabbed keys and the recorded
 * commands. Settings go in before start(), because the tests expect the start to act on them. Time
 * moves only when a test adds to the bench's clock, and the periodic work runs only when a test
 * calls OnTimerEvent(). The first group covers the start, placement and stop; the second covers
 * the hot keys, which are pressed through the recording grabber by their registration id.
 */
#include "ControlBarFixture.h"

#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// Native key codes in the macOS numbering, the form in which the settings hold a hot key. The
// grabber underneath works with X11 keysyms instead, so a test that refuses a key names it as XK_q
// and not as kKeyQ.
constexpr int kKeyZ = 6;
constexpr int kKeyHome = 115;
constexpr int kKeyEnter = 36;
constexpr int kKeyQ = 12;
const Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

// Right and bottom are QRect's inclusive edges, so a bar 1440 wide at x = 0 reads
// "0,...-1439,...". The expected strings in this file all follow that form.
std::string rectText(const QRect& r) {
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + "-" + std::to_string(r.right()) + "," +
           std::to_string(r.bottom());
}

// Every hot key the bar registers, each on a key of its own.
void storeAllKeys(ControlBarBench& bench) {
    const char* items[] = {"SH_STOP", "SH_ZOOMIN", "SH_ZOOMOUT", "SH_DESKTOP", "SH_DESKTOP_WEB",
                           "SH_DESKTOP_WEB_3D", "SH_WEBCAM_ONLY", "SH_MINIMIZE", "SH_GREENBRACKETS"};
    // Codes 0 to 8 with the same modifiers. A test that wants another key for an item has to store
    // it after this call, or the loop would overwrite it.
    int code = 0;
    for (const char* item : items)
        bench.storeKey(item, code++, Qt::ShiftModifier | Qt::ControlModifier);
}

TEST(ControlBarStart, CaptionsShowTheKeysAndTheLongestSetsTheFont) {
    const Qt::KeyboardModifiers withAlt = kShiftCtrl | Qt::AltModifier;
    struct Case {
        const char* name;
        bool camera;
        int zoomInCode;
        Qt::KeyboardModifiers zoomInModifiers;
        int cameraCode;
        int stopCode;
        const char* zoomInCaption;
        int pixelSize;
    };
    // One font size serves the captions and is picked by the longest of them: 17 characters still
    // get 10 pixels, 18 to 21 get 6, and 22 get 5. "(SHIFT+CTRL+HOME)" has 17 characters and ENTER
    // makes it 18; adding "ALT+" lengthens either by four, to 21 and 22. The STOP caption is left
    // out of the choice, and the camera caption counts only when there is a camera.
    const Case cases[] = {
        {"17 characters", true, kKeyHome, kShiftCtrl, kKeyZ, kKeyZ, "(SHIFT+CTRL+HOME)", 10},
        {"18 characters", true, kKeyEnter, kShiftCtrl, kKeyZ, kKeyZ, "(SHIFT+CTRL+ENTER)", 6},
        {"21 characters", true, kKeyHome, withAlt, kKeyZ, kKeyZ, "(SHIFT+CTRL+ALT+HOME)", 6},
        {"22 characters", true, kKeyEnter, withAlt, kKeyZ, kKeyZ, "(SHIFT+CTRL+ALT+ENTER)", 5},
        {"no key assigned", true, -1, {}, kKeyZ, kKeyZ, "", 10},
        {"a long STOP caption alone", true, kKeyZ, kShiftCtrl, kKeyZ, kKeyEnter, "(SHIFT+CTRL+Z)", 10},
        {"a long camera caption counts with a camera", true, kKeyZ, kShiftCtrl, kKeyEnter, kKeyZ, "(SHIFT+CTRL+Z)", 5},
        {"and not without one", false, kKeyZ, kShiftCtrl, kKeyEnter, kKeyZ, "(SHIFT+CTRL+Z)", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so that no key or camera state is carried over from the case
        // before.
        ControlBarBench bench;
        bench.root.setCameraEnabled(c.camera);
        storeAllKeys(bench);
        bench.storeKey("SH_ZOOMIN", c.zoomInCode, c.zoomInModifiers);
        // For the camera and for STOP, kKeyEnter also brings in Alt. It stands for the
        // 22-character caption, the one that would force 5 pixels if it were counted.
        bench.storeKey("SH_WEBCAM_ONLY", c.cameraCode, c.cameraCode == kKeyEnter ? withAlt : kShiftCtrl);
        bench.storeKey("SH_STOP", c.stopCode, c.stopCode == kKeyEnter ? withAlt : kShiftCtrl);
        bench.start();
        BroadcastWindow& bar = *bench.bar.broadcastWindow();
        EXPECT_EQ(bar.btnZoomIn->text().toStdString(), c.zoomInCaption);
        EXPECT_EQ(bench.bar.captionPixelSize(), c.pixelSize);
        EXPECT_EQ(bar.btnCamera->isHidden(), !c.camera);
    }
}

TEST(ControlBarStart, PreviewPlaceFromTheSettings) {
    struct Case {
        const char* name;
        const char* preview;
        const char* inWindow;
        bool inBar, window;
        int timeLeft;
    };
    // The first setting decides whether there is a preview at all, and the second only where it
    // goes; "false" with "true" therefore shows none. Empty items act like "false". Without a
    // preview in the bar the read-outs move left by 112 pixels, so the clock goes from 148 to 36.
    const Case cases[] = {
        {"no preview", "false", "true", false, false, 148 - 112},
        {"missing items", "", "", false, false, 148 - 112},
        {"in the bar", "true", "false", true, false, 148},
        {"in its window", "true", "true", false, true, 148 - 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        bench.root.setGlobal("display_prewiev_result", c.preview);
        bench.root.setGlobal("display_prewiev_in_win_result", c.inWindow);
        bench.start();
        BroadcastWindow& bar = *bench.bar.broadcastWindow();
        EXPECT_EQ(bench.bar.isPreviewInBar(), c.inBar);
        EXPECT_EQ(bench.bar.isPreviewInWindow(), c.window);
        EXPECT_EQ(bar.preview->isHidden(), !c.inBar);
        EXPECT_EQ(bench.bar.previewWindow()->isVisible(), c.window);
        EXPECT_EQ(bar.lblTime->x(), c.timeLeft);
        // Both corners are inclusive, which makes the label 83 x 20. It shifts by the same amount
        // as the clock: 0 with the preview in the bar, otherwise -112, which puts its left edge at
        // 198.
        EXPECT_EQ(bar.lblCPU->geometry(), QRect(QPoint(310, 48), QPoint(392, 67)).translated(c.timeLeft - 148, 0));
        EXPECT_EQ(bar.btnStop->pos(), QPoint(338 + c.timeLeft - 148, 9));
    }
}

// Each figure has its caption on top of it, whole inside the read-out panel and clear of STOP
// and of the clock, in both preview states.
TEST(ControlBarStart, FigureCaptionsStandOverTheirFigures) {
    for (const bool previewInBar : {true, false}) {
        SCOPED_TRACE(previewInBar ? "preview in the bar" : "no preview");
        ControlBarBench bench;
        bench.root.setGlobal("display_prewiev_result", previewInBar ? "true" : "false");
        bench.root.setGlobal("display_prewiev_in_win_result", "false");
        bench.start();
        BroadcastWindow& bar = *bench.bar.broadcastWindow();
        // The read-out panel starts at 116 beside the preview and at 4 without it, the same shift
        // of 112 that the labels make.
        const QRect panel(QPoint(previewInBar ? 116 : 4, 0), bar.skin2Btn.size());
        const std::pair<QLabel*, QLabel*> figures[] = {{bar.lblFPS, bar.lblFPSCaption},
                                                       {bar.lblBandWidth, bar.lblBandWidthCaption},
                                                       {bar.lblCPU, bar.lblCPUCaption}};
        for (const auto& [figure, caption] : figures) {
            SCOPED_TRACE(caption->text().toStdString());
            const QRect box = caption->geometry();
            EXPECT_FALSE(caption->text().isEmpty());
            EXPECT_FALSE(figure->toolTip().isEmpty());
            EXPECT_EQ(box.left(), figure->x());
            // bottom() is the last row inside the caption, so equality lets the caption share one
            // row with the top of its figure, and no more.
            EXPECT_LE(box.bottom(), figure->y()) << rectText(box);
            EXPECT_TRUE(panel.contains(box)) << rectText(box);
            EXPECT_FALSE(box.intersects(bar.btnStop->geometry())) << rectText(box);
            EXPECT_FALSE(box.intersects(bar.lblTime->geometry())) << rectText(box);
        }
    }
}

// The bounding box of the pixels that the hint adds to the button's picture.
QRect hintBox(Button& button) {
    // Two grabs of the same button, with and without its text, differ only where the hint is
    // drawn, so the artwork behind it needs no masking.
    const QImage with = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString hint = button.text();
    button.setText(QString());
    const QImage without = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The hint is put back because the button belongs to the live bar and should leave this helper
    // as it came.
    button.setText(hint);
    // A null QRect united with a pixel gives that pixel, so the box grows from nothing. If no
    // pixel differs it stays empty, and the caller asserts against that.
    QRect box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The opaque part of the button's picture: its face and the face's one-pixel rim.
QRect faceBox(const Button& button) {
    const QImage face = button.faceImage(Button::Face::Normal).convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (qAlpha(face.pixel(x, y)) == 255)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ControlBarStart, HotKeyHintsSitCentredInsideTheirButtons) {
    ControlBarBench bench;
    bench.root.setCameraEnabled(true);
    bench.storeKey("SH_WEBCAM_ONLY", 96, {});                                        // F5
    bench.storeKey("SH_DESKTOP_WEB_3D", 100, {});                                    // F8
    bench.storeKey("SH_STOP", 1, Qt::ControlModifier | Qt::AltModifier);              // S
    bench.storeKey("SH_ZOOMIN", kKeyHome, Qt::ShiftModifier | Qt::ControlModifier);   // the longest at 10 pixels
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    // From 4 characters to 17: the short hints would show text drawn off centre, and the long one
    // text that runs into the rim. All are drawn at the 10 pixels that a 17-character caption
    // still allows.
    const std::pair<const char*, Button*> buttons[] = {
        {"(F5)", bar.btnCamera}, {"(F8)", bar.btn3DMix}, {"(CTRL+ALT+S)", bar.btnStop}, {"(SHIFT+CTRL+HOME)", bar.btnZoomIn}};
    for (const auto& [hint, button] : buttons) {
        SCOPED_TRACE(hint);
        ASSERT_EQ(button->text().toStdString(), hint);
        // The displayed text differs from the set text when the button had to cut it to fit.
        EXPECT_EQ(button->displayedText(), button->text()) << "shortened";
        const QRect face = faceBox(*button);
        const QRect box = hintBox(*button);
        ASSERT_FALSE(box.isEmpty());
        // Clear of the face's rim, not on it or across the gap to the next button.
        EXPECT_TRUE(face.adjusted(3, 3, -3, -3).contains(box)) << rectText(box) << " outside " << rectText(face);
        // Two pixels of play cover the rounding of both centres and glyphs whose ink is not
        // symmetrical.
        EXPECT_NEAR(box.center().x(), face.center().x(), 2) << rectText(box);
        EXPECT_GT(box.top(), face.center().y()) << "under the caption: " << rectText(box);
    }
}

TEST(ControlBarStart, BarPreviewKeepsThePictureShape) {
    struct Case {
        const char* name;
        int width, height;
        const char* geometry;
        int windowWidth, windowHeight;
    };
    // The preview has a box of 112 x 88 from 5,5 to 116,92, and the picture is fitted and centred
    // in it. 640 x 480 fills the width and needs 84 rows, leaving 2 above and 2 below: 7 to 90.
    // 480 x 640 fills the height and needs 66 columns, leaving 23 on each side: 28 to 93. A size
    // of zero or less has no shape to keep, so the full box stays, and the separate window gets at
    // least 1 in that direction.
    const Case cases[] = {
        {"640 x 480", 640, 480, "5,7-116,90", 640, 480},
        {"480 x 640", 480, 640, "28,5-93,92", 480, 640},
        {"width 0 keeps the geometry", 0, 480, "5,5-116,92", 1, 480},
        {"negative height keeps it too", 640, -5, "5,5-116,92", 640, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        bench.root.settings().GetGeneralLevel()->Widget_width(c.width);
        bench.root.settings().GetGeneralLevel()->Widget_height(c.height);
        bench.root.setGlobal("display_prewiev_result", "true");
        bench.root.setGlobal("display_prewiev_in_win_result", "false");
        bench.start();
        EXPECT_EQ(rectText(bench.bar.broadcastWindow()->preview->geometry()), c.geometry);
        EXPECT_EQ(bench.bar.previewWindow()->size(), QSize(c.windowWidth, c.windowHeight));
    }
}

TEST(ControlBarStart, FirstCaptureRegion) {
    struct Case {
        const char* name;
        QList<ScreenSource::Screen> screens;
        const char* secondMonitor;
        int left, top, width, height;
        const char* region;
    };
    const ScreenSource::Screen primary{QRect(0, 0, 1440, 900), QRect(0, 22, 1440, 878)};
    const ScreenSource::Screen second{QRect(1440, 0, 1280, 1024), QRect(1440, 0, 1280, 1024)};
    // A stored region is used only on the first monitor and only when its width and height are
    // positive; otherwise the whole monitor is captured. One that sticks out is moved and not cut:
    // 1200 + 640 passes 1440, so left becomes 1440 - 640 = 800, and top becomes 900 - 480 = 420.
    // Asking for the second monitor takes all of it, or all of the first when it is the only one.
    // The whole monitor means its full area, not the work area that starts at row 22.
    const Case cases[] = {
        {"stored region on its monitor", {primary}, "false", 100, 50, 640, 480, "100,50-739,529"},
        {"stored width 0", {primary}, "false", 100, 50, 0, 480, "0,0-1439,899"},
        {"stored height negative", {primary}, "", 100, 50, 640, -1, "0,0-1439,899"},
        {"partly off its monitor", {primary}, "false", 1200, 800, 640, 480, "800,420-1439,899"},
        {"second monitor", {primary, second}, "true", 100, 50, 640, 480, "1440,0-2719,1023"},
        {"second monitor asked, one there", {primary}, "true", 100, 50, 640, 480, "0,0-1439,899"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        // The desktop factory hands out handlers over this same shared screen list, so replacing
        // the list here is enough for the start to see the new monitors.
        bench.screens->list = c.screens;
        bench.root.setGlobal("start_capture_2nd_mon", c.secondMonitor);
        bench.root.setGlobal("captureleft", std::to_string(c.left));
        bench.root.setGlobal("capturetop", std::to_string(c.top));
        bench.root.setGlobal("capturewidth", std::to_string(c.width));
        bench.root.setGlobal("captureheight", std::to_string(c.height));
        bench.start();
        EXPECT_EQ(rectText(bench.bar.cornerWindows().GetRegion()), c.region);
        const auto sent = bench.root.executed<CaptureAreaCmd>();
        ASSERT_FALSE(sent.empty());
        // The last command sent counts, since a start may send more than one. It carries a width
        // and a height, and the rectangle is rebuilt from them to compare inclusive edges.
        EXPECT_EQ(rectText(QRect(sent.back().left, sent.back().top, sent.back().width, sent.back().height)),
                  c.region);
        // The stop saves the region back as left, top, width, height.
        bench.stop();
        const QRect region = bench.bar.cornerWindows().GetRegion();
        auto global = bench.root.settings().GetGlobal();
        EXPECT_EQ(global->GetItemContent("captureleft"), std::to_string(region.left()));
        EXPECT_EQ(global->GetItemContent("capturewidth"), std::to_string(region.width()));
        EXPECT_EQ(global->GetItemContent("captureheight"), std::to_string(region.height()));
    }
}

TEST(ControlBarStart, BarFollowsTheMainWindowsWorkArea) {
    ControlBarBench bench;
    bench.screens->list = {{QRect(0, 0, 1440, 900), QRect(QPoint(0, 22), QPoint(1439, 899))},
                           {QRect(1440, 0, 1280, 1024), QRect(1440, 0, 1280, 1000)}};
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    // The bar is 96 high and sits on the bottom of the work area, as wide as that area: the last
    // row is 899, so the first is 899 - 95 = 804.
    EXPECT_EQ(rectText(bar.geometry()), "0,804-1439,899");
    EXPECT_EQ(bar.btnMinimize->x(), 1440 - 20 - bar.btnMinimize->width());

    bench.mainDialog.window.move(1600, 100);
    EXPECT_EQ(rectText(bar.geometry()), "0,804-1439,899") << "only the next tick moves it";
    bench.bar.OnTimerEvent();
    // The main window's new place lies on the second monitor, whose work area ends at row 999: 999
    // - 95 = 904.
    EXPECT_EQ(rectText(bar.geometry()), "1440,904-2719,999");

    // A screen that changes while live: the bar is placed again at once.
    bench.screens->list[1].workArea = QRect(1440, 0, 1280, 980);
    ChangeDesktopResolutionCmd changed;
    bench.root.execCommand(&changed);
    EXPECT_EQ(rectText(bar.geometry()), "1440,884-2719,979");
    bench.bar.OnTimerEvent();
    EXPECT_EQ(rectText(bar.geometry()), "1440,884-2719,979");
}

TEST(ControlBarStart, StartsAndStopsOnce) {
    ControlBarBench bench;
    storeAllKeys(bench);
    bench.start();
    // The second start must not stack on the first: the single stop below has to end the timer and
    // release the keys.
    bench.start();
    EXPECT_TRUE(bench.bar.hasTimer());
    EXPECT_TRUE(bench.bar.isBarActive());
    for (unsigned id : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u})
        EXPECT_TRUE(bench.mainDialog.controller->isRegistered(id)) << id;
    bench.stop();
    EXPECT_FALSE(bench.bar.hasTimer());
    EXPECT_FALSE(bench.bar.isBarActive());
    // Id 12 is missing from this list on purpose, as it is the one key that outlives the stop.
    for (unsigned id : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 11u})
        EXPECT_FALSE(bench.mainDialog.controller->isRegistered(id)) << id;
    EXPECT_TRUE(bench.mainDialog.controller->isRegistered(12)) << "the debug information key stays";
}

TEST(ControlBarStart, ZoomHeldAcrossStopAndStartLeavesTheRegionAlone) {
    ControlBarBench bench;
    bench.root.setGlobal("captureleft", "100");
    bench.root.setGlobal("capturetop", "50");
    bench.root.setGlobal("capturewidth", "640");
    bench.root.setGlobal("captureheight", "480");
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    bench.bar.callbackHotkeyZoomInPressed();
    EXPECT_TRUE(bar.btnZoomIn->isDown());
    // The clock counts in milliseconds; 33 is one ordinary tick.
    bench.now += 33;
    bench.bar.OnTimerEvent();
    const QRect zoomed = bench.bar.cornerWindows().GetRegion();
    EXPECT_LT(zoomed.width(), 640) << "the held key zooms";
    bench.stop(); // the key's release is lost with its registration
    EXPECT_FALSE(bar.btnZoomIn->isDown());
    // Ten minutes pass while the bar is stopped. If the hold or the old tick time survived, the
    // first tick after the restart would see a long interval and zoom the region.
    bench.now += 10 * 60 * 1000;
    bench.start();
    // Taken after the start, because the start applies the region again; the tick must leave
    // exactly this one unchanged.
    const QRect applied = bench.bar.cornerWindows().GetRegion();
    bench.now += 33;
    bench.bar.OnTimerEvent();
    EXPECT_EQ(bench.bar.cornerWindows().GetRegion(), applied);
}

TEST(ControlBarHotKeys, RegistrationOrderWithAndWithoutCamera) {
    struct Case {
        const char* name;
        bool camera;
        std::vector<int> grabs;
    };
    // The order is part of the check, since the vectors are compared element by element. Without a
    // camera, ids 5, 7 and 8 are not asked for, while 6 stays.
    const Case cases[] = {
        {"camera", true, {2, 6, 5, 7, 8, 3, 4, 10, 11, 12}},
        {"no camera", false, {2, 6, 3, 4, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        storeAllKeys(bench);
        bench.root.setCameraEnabled(c.camera);
        bench.start();
        // The controller grabs each key under its id (four lock variants are the grabber's).
        EXPECT_EQ(bench.mainDialog.grabber->grabs, c.grabs);
    }
}

TEST(ControlBarHotKeys, UnassignedKeysAreSkippedAndRefusedOnesLogged) {
    ControlBarBench bench;
    storeAllKeys(bench);
    // A code of -1 means that no key is assigned, so id 4 never reaches the grabber.
    bench.storeKey("SH_ZOOMOUT", -1, kShiftCtrl);
    bench.storeKey("SH_GREENBRACKETS", kKeyQ, kShiftCtrl);
    // Q is outside the codes 0 to 8 that storeAllKeys hands out, so the refusal hits id 10 alone.
    // Its attempt is still recorded in grabs, yet the ids after it are registered and the
    // broadcast starts.
    bench.mainDialog.grabber->refused = {XK_q};
    bench.start();
    EXPECT_EQ(bench.mainDialog.grabber->grabs, (std::vector<int>{2, 6, 5, 7, 8, 3, 10, 11, 12}));
    EXPECT_FALSE(bench.mainDialog.controller->isRegistered(4));
    EXPECT_EQ(bench.root.logCount("hot key 10 (Shift+Ctrl+Q) refused, the broadcast goes on without it"), 1);
    EXPECT_TRUE(bench.bar.hasTimer());
}

TEST(ControlBarHotKeys, KeysActLikeTheButtons) {
    ControlBarBench bench;
    storeAllKeys(bench);
    bench.start();
    RecordingGrabber& keys = *bench.mainDialog.grabber;
    BroadcastWindow& bar = *bench.bar.broadcastWindow();

    keys.key(2, true);
    // The key only sends a request to stop. The bar itself goes on running, which the keys pressed
    // next depend on.
    EXPECT_EQ(bench.root.executedCount(StopBroadcastRequestCmd::kTypeId), 1);
    keys.key(5, true);
    ASSERT_FALSE(bench.root.executed<BroadcastingModeCmd>().empty());
    EXPECT_EQ(bench.root.executed<BroadcastingModeCmd>().back().BroadcastingMode, 1);

    keys.key(3, true);
    EXPECT_TRUE(bar.btnZoomIn->isDown());
    EXPECT_TRUE(bench.bar.cornerWindows().zoomingIn);
    keys.key(3, false);
    EXPECT_FALSE(bar.btnZoomIn->isDown());
    EXPECT_FALSE(bench.bar.cornerWindows().zoomingIn);

    // Shown first so that the toggle starts from a known state. Each press of key 10 flips it, and
    // no release is needed in between.
    bench.bar.cornerWindows().Show();
    keys.key(10, true);
    EXPECT_FALSE(bench.bar.cornerWindows().isShow());
    keys.key(10, true);
    EXPECT_TRUE(bench.bar.cornerWindows().isShow());
    bench.bar.cornerWindows().Hide();

    bench.stop();
    keys.key(2, true);
    // The count is still the 1 from the first press, so the press after the stop sent nothing.
    EXPECT_EQ(bench.root.executedCount(StopBroadcastRequestCmd::kTypeId), 1) << "the stop key is gone";
}

TEST(ControlBarHotKeys, DebugKeysToggleTheirSettings) {
    struct Case {
        const char* name;
        unsigned id;
        const char* key;
        const char* onLine;
        const char* offLine;
        int type;
    };
    const Case cases[] = {
        {"statistics", 11, "display_debug_stats", "Display stats ON", "Display stats OFF", DisplayDebugStatsCmd::kTypeId},
        {"information", 12, "display_debug_info", "Display info ON", "Display info OFF", DisplayDebugInfoCmd::kTypeId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        storeAllKeys(bench);
        bench.start();
        // An empty setting counts as off, so the first press writes "true" and the second "false".
        bench.root.settings().GetGlobal()->SetItemContent(c.key, "");
        // Drops what the start recorded, so that the log and post counts below belong to the two
        // presses alone.
        bench.root.clearRecords();
        bench.mainDialog.grabber->key(int(c.id), true);
        EXPECT_EQ(bench.root.settings().GetGlobal()->GetItemContent(c.key), "true");
        EXPECT_EQ(bench.root.logCount(c.onLine), 1);
        bench.mainDialog.grabber->key(int(c.id), true);
        EXPECT_EQ(bench.root.settings().GetGlobal()->GetItemContent(c.key), "false");
        EXPECT_EQ(bench.root.logCount(c.offLine), 1);
        const auto posted = bench.root.posted();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].command->type(), c.type);
        // The two commands are unrelated types that each carry their own show flag, so the flags
        // are copied into one vector for a common check: on, then off.
        const auto shows = c.id == 11 ? std::vector<bool>{bench.root.postedOf<DisplayDebugStatsCmd>()[0].show,
                                                          bench.root.postedOf<DisplayDebugStatsCmd>()[1].show}
                                      : std::vector<bool>{bench.root.postedOf<DisplayDebugInfoCmd>()[0].show,
                                                          bench.root.postedOf<DisplayDebugInfoCmd>()[1].show};
        EXPECT_EQ(shows, (std::vector<bool>{true, false}));
    }
    // After a stop the information key still works.
    ControlBarBench bench;
    storeAllKeys(bench);
    bench.start();
    bench.stop();
    bench.root.clearRecords();
    bench.mainDialog.grabber->key(12, true);
    EXPECT_EQ(bench.root.postedCount(DisplayDebugInfoCmd::kTypeId), 1);
}

} // namespace
