// The toolkit on a real X server: Xvfb with two RandR monitors side by side.

#include "BasePage.h"
#include "ControlsPage.h"
#include "MessagesPage.h"

#include "gui/widgets/ApplicationWindows.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinShadow.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/UvMeter.h"
#include "platform/desktop/CompositingManager.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/wait.h>
#include <xcb/xcb.h>
#include <unistd.h>

namespace {

// Installed while this file's globals are initialised, so it exists before the first test body
// runs. The two 1280 by 1024 monitors split the 2560 pixels of screen width: global x from 0 to
// 1279 lies on the first and from 1280 to 2559 on the second, which the expected positions below
// rely on.
X11TestEnvironment* const g_x11 = X11TestEnvironment::install(
    X11TestEnvironment::Options{.width = 2560, .monitors = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}}});

// Returns void because the ASSERT macros need that. A failure here ends this helper alone; the
// calling test is marked failed but runs on.
void showAndWait(QWidget& window) {
    ASSERT_TRUE(showExposed(window));
}

// A bare frameless dialog that gives CustomDialog a caption to be dragged by. QRect built from two
// points includes both corners, so at a width of 400 the caption covers x 25 to 374 and y 0 to 64.
// The drag test aims at that last row.
class Dialog : public CustomDialog {
public:
    Dialog() { setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint); }
    QRect captionRect() const override { return QRect(QPoint(25, 0), QPoint(width() - 26, 64)); }
};

TEST(X11Toolkit, TwoMonitorsAreTwoScreensAndCentringUsesTheWindowsOne) {
    ASSERT_NE(g_x11->app(), nullptr);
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
    // x = 1500 puts the dialog on the second monitor, so centring on the first one would give a
    // visibly different position.
    dialog.setGeometry(1500, 50, 400, 200);
    showAndWait(dialog);
    desktop->CenterWindowToMonitor(&dialog);
    // Along x (1280 - 400) / 2 = 440 is added to the second monitor's left edge; along y (1024 -
    // 200) / 2 = 412. The full monitor height counts, with nothing taken off for a panel.
    EXPECT_EQ(dialog.pos(), QPoint(1280 + 440, 412));
    EXPECT_TRUE(pumpUntil([&] { return dialog.screen() == screens[1]; }));
}

// Adds the test's display and a check of the exit status. The leading :: in the body is needed,
// since this overload hides the global function of the same name.
void xdotool(const std::string& arguments) {
    ASSERT_EQ(::xdotool(g_x11->display(), arguments), 0);
}

// Plays a real drag through the server: press on the caption, two moves, release. The pointer's x
// stays at 250, so whatever changes must be the window's top.
TEST(X11Toolkit, CaptionDragIsHeldAboveTheScreenTopThenFollows) {
    Dialog dialog;
    dialog.setGeometry(200, 200, 400, 200);
    showAndWait(dialog);
    // The press on the caption's lowest row, so the pointer stays on the screen while the top goes
    // above it.
    xdotool("mousemove 250 264 mousedown 1");
    // The pointer goes from y 264 to 29, a move of -235, which would take the top from 200 to -35.
    // The dialog is expected to stop at -28 instead.
    xdotool("mousemove 250 " + std::to_string(64 - 35));
    EXPECT_TRUE(pumpUntil([&] { return dialog.y() == -28; })) << dialog.y();
    // Now the pointer is at y 4, 260 above the press, and the top is expected at exactly 200 - 260
    // = -60. The hold therefore ends somewhere between these two positions, and the window catches
    // up with the pointer without keeping an offset.
    xdotool("mousemove 250 " + std::to_string(64 - 60));
    EXPECT_TRUE(pumpUntil([&] { return dialog.y() == -60; })) << dialog.y();
    xdotool("mouseup 1");
    // Both checks come after the release: the drag must leave the horizontal position alone and
    // must not have turned into a resize.
    EXPECT_EQ(dialog.x(), 200);
    EXPECT_EQ(dialog.size(), QSize(400, 200));
}

// Runs the gallery on the test's display (the environment's DISPLAY) to shoot a page to
// `shotPath`; true when it ran to a clean end within the bound.
bool runGallery(const QString& pageName, const QString& shotPath, int boundMs) {
    QProcess gallery;
    gallery.start(QStringLiteral(WIDGET_GALLERY), {QStringLiteral("--page"), pageName, QStringLiteral("--shot"), shotPath});
    // Also false when the program could not be started, so that case is reported here too. A
    // gallery still running is killed when the QProcess goes out of scope.
    if (!gallery.waitForFinished(boundMs)) {
        ADD_FAILURE() << "the gallery did not end within " << boundMs << " ms";
        return false;
    }
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    return gallery.exitCode() == 0;
}

// The page's shot into the build folder.
QImage galleryShot(const QString& pageName) {
    const QString shotPath = QStringLiteral(OSTRIVANE_BINARY_DIR "/") + pageName + QStringLiteral(".png");
    // A picture left by an earlier run must not stand in for this one. If the gallery then writes
    // nothing, the load below gives a null image, which the callers assert against; that is why
    // the result of runGallery can be dropped here.
    QFile::remove(shotPath);
    runGallery(pageName, shotPath, 30000);
    // QImage comparison fails on differing formats, so both sides of each later comparison are
    // brought to RGB32.
    return QImage(shotPath).convertToFormat(QImage::Format_RGB32);
}

TEST(X11Toolkit, GalleryMessagesShotsShowEveryWindowAsItRendersItself) {
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-messages");
    // Emptied first, so that a window the gallery fails to shoot shows up as a null image rather
    // than as last run's picture.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(runGallery(QStringLiteral("messages"), folder, 60000));

    // The same windows are built again in this process, and each one's name is also the name of
    // its shot in the folder. The gallery's picture is thus compared with a fresh rendering, not
    // with a stored reference.
    std::vector<MessageShot> windows = buildMessageWindows();
    EXPECT_EQ(windows.size(), 12u);
    for (MessageShot& expected : windows) {
        SCOPED_TRACE(expected.name.toStdString());
        const QImage shot = QImage(folder + '/' + expected.name + QStringLiteral(".png"))
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        QWidget& window = *expected.window;
        window.move(0, 0);
        showAndWait(window);
        // Must hold before the faces are compared, because the same rectangle is cut out of both
        // pictures.
        ASSERT_EQ(shot.size(), window.size());
        // The face inside the rounded corners, which show black without a compositing manager.
        const QRect face = window.rect().adjusted(40, 40, -40, -20);
        EXPECT_EQ(shot.copy(face), window.grab(face).toImage().convertToFormat(QImage::Format_RGB32));
        window.hide();
    }
}

// The windows left to the desktop's widgets wear the skins' dark colours: their commonest colour
// is a dark one, and few of their pixels are light (the system's light style is nearly all light).
TEST(X11Toolkit, GallerySystemDialogsAreDrawnInTheSkinsDarkColours) {
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-system-dialogs");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(runGallery(QStringLiteral("system-dialogs"), folder, 60000));
    for (const char* name : {"file-chooser", "camera-settings", "tray-menu", "message-box"}) {
        SCOPED_TRACE(name);
        const QImage shot =
            QImage(folder + '/' + QLatin1String(name) + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        // Counts how often each colour occurs, so the commonest one can be found without knowing
        // beforehand which dark shade the skin uses.
        std::map<QRgb, int> colours;
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                // Drops the alpha byte, so the map's keys and the hexadecimal value printed on
                // failure are plain RGB.
                const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
                ++colours[pixel];
                light += qGray(pixel) > 160;
            }
        // Compares the counts, not the colours. The shot was asserted to be non-null, so the map
        // has at least one entry and the iterator can be dereferenced.
        const auto commonest = std::max_element(colours.begin(), colours.end(),
                                                [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_LT(qGray(commonest->first), 70) << std::hex << commonest->first;
        // Fewer than a tenth of the pixels may be light: for a 400 by 300 shot the count must stay
        // below 12,000.
        EXPECT_LT(light, shot.width() * shot.height() / 10) << "light pixels";
    }
}

TEST(X11Toolkit, GalleryShotShowsTheButtonFacesAsRenderedOffscreen) {
    const QImage shot = galleryShot(QStringLiteral("base"));
    ASSERT_FALSE(shot.isNull());

    BasePage page;
    page.setWindowFlags(Qt::FramelessWindowHint);
    page.move(0, 0);
    showAndWait(page);
    // Needed before the grabs: the gallery's shot has the second button hovered, and a page
    // without that state would differ from it there.
    page.hoverSecondButton();
    ASSERT_EQ(shot.size(), page.size());
    const char* names[] = {"normal", "hover", "pressed", "disabled"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        // The button's rectangle in page coordinates serves for both pictures, since the shot has
        // the size of the page.
        const QRect face = page.buttons[i]->geometry();
        const QImage rendered = page.grab(face).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.copy(face), rendered);
    }
    EXPECT_EQ(page.buttons[1]->currentFace(), Button::Face::Hover);
    // The faces differ from each other, so the comparison means something.
    EXPECT_NE(shot.copy(page.buttons[0]->geometry()), shot.copy(page.buttons[1]->geometry()));
    EXPECT_NE(shot.copy(page.buttons[0]->geometry()), shot.copy(page.buttons[2]->geometry()));
}

// Shows the page and waits until it is the active window. The flags are set before showing because
// changing them hides a visible window, and activation is polled because it arrives as an event
// from the server.
void showActive(ControlsPage& page) {
    page.setWindowFlags(Qt::FramelessWindowHint);
    page.move(0, 0);
    showAndWait(page);
    page.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return page.isActiveWindow(); }));
}

QImage rendered(QWidget& page, const QRect& area) {
    return page.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(X11Toolkit, GalleryControlsShotShowsTheOpenDropDownMetersAndSlider) {
    const QImage shot = galleryShot(QStringLiteral("controls"));
    ASSERT_FALSE(shot.isNull());

    ControlsPage page;
    showActive(page);
    // The shot was taken with the list open, so the page here has to be brought to the same state
    // before any part is compared.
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
    // The widgets are compared one by one, so a failure names the control that differs.
    for (const auto& [name, widget] : parts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shot.copy(widget->geometry()), rendered(page, widget->geometry()));
    }
    // The open panel reaches below the face, and what it shows there is not the page background.
    const QRect panel(page.dropDown->mapTo(&page, page.dropDown->listView()->geometry().topLeft()),
                      page.dropDown->listView()->size());
    EXPECT_GT(panel.top(), page.dropDown->y());
    // rgb() gives an opaque value, as does pixel() on an RGB32 image, so the two can be compared
    // directly.
    EXPECT_NE(shot.pixel(panel.center()), QColor(0x1B, 0x1D, 0x20).rgb());
    // The lit part of the meter differs from its unlit part.
    const QRect meter = page.horizontalMeter->geometry();
    // Samples the middle row ten pixels in from either end, clear of the meter's border. Equal
    // colours would mean that the meter shows no level and that its comparison above proves
    // little.
    EXPECT_NE(shot.pixel(meter.left() + 10, meter.center().y()), shot.pixel(meter.right() - 10, meter.center().y()));
}

// A client that holds the compositing manager's selection of screen 0, as a compositor does, on a
// connection of its own; gone with it.
class CompositorSelectionHolder {
public:
    // Opens a separate connection, makes a window to act as owner and takes the selection for it.
    // By the time the constructor returns, the server has carried this out.
    explicit CompositorSelectionHolder(const std::string& display) : connection(xcb_connect(display.c_str(), nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        // A selection needs a window as its owner. This one is 1 by 1, input-only and never
        // mapped, so it cannot appear in a screen shot.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_NET_WM_CM_S0"), nullptr);
        // This request has no reply and may still sit in the connection's buffer afterwards.
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        // The focus itself is of no interest. Waiting for a reply flushes the buffer and proves
        // that the server has handled the earlier requests, so a test may check the selection at
        // once.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // On disconnect the server destroys the client's window, and with it the ownership of the
    // selection.
    ~CompositorSelectionHolder() { xcb_disconnect(connection); }

private:
    xcb_connection_t* connection;
};

TEST(X11Toolkit, ACompositingManagerIsSeenByItsSelectionWhileItHoldsIt) {
    // Compared with an engaged optional, so an empty result, which is neither yes nor no, fails
    // the check.
    EXPECT_EQ(compositingManagerRunning(), std::optional<bool>(false));
    {
        CompositorSelectionHolder compositor(g_x11->display());
        EXPECT_EQ(compositingManagerRunning(), std::optional<bool>(true));
    }
    // Polled, unlike the check above, because the server handles the closed connection in its own
    // time.
    EXPECT_TRUE(pumpUntil([] { return compositingManagerRunning() == std::optional<bool>(false); }));
}

// Without a compositing manager a skinned window over a white one: the white shows all round its
// face, where the translucent margin would show black (the shot is kept in the build folder).
TEST(X11Toolkit, WithoutACompositorASkinnedWindowHasNoBlackFrame) {
    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    QPalette white = backdrop.palette();
    white.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(white);
    backdrop.setGeometry(0, 0, 600, 400);
    // Shown first, so the skinned window is stacked above it.
    showAndWait(backdrop);
    SimpleMessageWindow window(nullptr, 7);
    // From (40, 40) the backdrop leaves 560 by 360 pixels. The window has to fit in there, or its
    // margin would lie over something that isn't white.
    window.move(40, 40);
    showAndWait(window);
    pumpFor(200);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    // Window id 0 grabs the screen itself, so the picture includes the backdrop where it shows
    // round the face; window.grab() would render the widget alone.
    const QImage shot = window.screen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), window.size());
    shot.save(QStringLiteral(OSTRIVANE_BINARY_DIR "/skinned-over-white.png"));
    const QRegion face = SkinShadow::faceRegion(window.size());
    int margin = 0;
    int notWhite = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!face.contains(QPoint(x, y))) {
                ++margin;
                notWhite += (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
            }
    // Guards the next check, which would pass trivially if the face region covered the whole
    // window. The count must exceed a strip kMargin high along one edge.
    EXPECT_GT(margin, SkinShadow::kMargin * shot.width());
    EXPECT_EQ(notWhite, 0);
    // The face itself is drawn as before.
    const QRect inner = window.rect().adjusted(40, 40, -40, -40);
    EXPECT_EQ(shot.copy(inner), window.grab(inner).toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(X11Toolkit, HotKeyEditRecordsWhatTheServerSends) {
    ControlsPage page;
    showActive(page);
    // The server's key events reach the page's focus widget, so the edit must hold the focus
    // before xdotool sends anything.
    page.hotKey->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return page.hotKey->hasFocus(); }));
    EXPECT_EQ(page.hotKey->text(), QStringLiteral("No shortcut"));
    xdotool("key ctrl+shift+F5");
    // The keys are sent as ctrl+shift, but the text has a fixed order with Shift first.
    EXPECT_TRUE(pumpUntil([&] { return page.hotKey->text() == QLatin1String("Shift+Ctrl+F5"); }))
        << page.hotKey->text().toStdString();
    EXPECT_EQ(page.hotKey->getHotKeyData()->getKeyCode(), 96);
    EXPECT_EQ(page.hotKey->getHotKeyData()->getKeyModif(), Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace

// With a system tray (trayer) on the display, Qt shows the docked tray icon as a top-level widget of
// its own; with every window of the program hidden, none is open, so a quit can end the event loop.
TEST(X11Toolkit, TheDockedTrayIconIsNoOpenWindow) {
    const pid_t tray = fork();
    ASSERT_GE(tray, 0);
    // The child only sets its own DISPLAY and becomes trayer. If that fails, _exit ends it at
    // once, without running the test program's exit handlers or going on with the tests.
    if (tray == 0) {
        setenv("DISPLAY", g_x11->display().c_str(), 1);
        execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto anyTopLevelShown = [] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.begin(), all.end(), [](const QWidget* w) { return w->isVisible(); });
    };
    // The tray needs time to start and claim its place. If the program is absent, the child has
    // ended with 127 and this wait runs out.
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "is trayer installed?";
    QPixmap face(16, 16);
    face.fill(Qt::red);
    QSystemTrayIcon icon{QIcon(face)};
    icon.show();
    // Establishes that Qt really has a visible top-level widget for the icon. Without this, the
    // next check could pass simply because nothing is shown.
    const bool docked = pumpUntil(anyTopLevelShown);
    EXPECT_TRUE(docked) << "the docked icon shows no widget of its own";
    EXPECT_FALSE(anyWindowOpen());
    QWidget window;
    window.resize(100, 100);
    showAndWait(window);
    // The counter-check: an ordinary window counts as open while shown, so the function doesn't
    // just return false whenever a tray icon is docked.
    EXPECT_TRUE(anyWindowOpen());
    window.hide();
    EXPECT_FALSE(anyWindowOpen());
    // The icon is withdrawn while the tray still runs; then the tray is ended and waited for, so
    // no zombie process remains.
    icon.hide();
    kill(tray, SIGTERM);
    waitpid(tray, nullptr, 0);
}
