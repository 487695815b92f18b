// The capture region's frame on a real X server: Xvfb with two RandR monitors, 1280 x 1024 at
// (0, 0) and 1280 x 720 at (1280, 0), the pieces dragged with xdotool.

#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/widgets/DesktopHandler.h"
#include "KeepOnScreenWm.h"
#include "support/peers/XKeyHolder.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two 1280-pixel monitors side by side make the 2560-pixel width, and the second is 304 rows
// shorter than the first. The environment is installed during static initialization, before any
// test runs.
X11TestEnvironment* const g_x11 = X11TestEnvironment::install(
    X11TestEnvironment::Options{.width = 2560, .monitors = {{0, 0, 1280, 1024}, {1280, 0, 1280, 720}}});

// The leading `::` is needed: this one-argument function hides the global two-argument one inside
// the namespace.
int xdotool(const std::string& arguments) {
    return ::xdotool(g_x11->display(), arguments);
}

// Gives "250,180 590x450" for a rectangle at (250, 180), so a failed comparison prints readable
// numbers.
std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class CaptureRegionX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests place regions on the second monitor, so nothing is built unless Qt sees both.
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        // Types 0 to 13, one piece each. The lookups go by type, so they do not depend on this
        // order.
        for (int type : {0, 1, 3, 2, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5})
            pieces.push_back(std::make_unique<CornerWindow>(type, &container));
    }
    // Runs before the members are destroyed, so the container is hidden and cleared while the
    // pieces still exist.
    void TearDown() override {
        container.Hide();
        container.Clear();
    }
    // Returns null for a type SetUp did not create. The callers use the result unchecked, so they
    // must ask only for created types.
    CornerWindow* piece(int type) {
        for (auto& p : pieces) {
            if (p->type() == type)
                return p.get();
        }
        return nullptr;
    }
    // Waits for each piece to be visible and exposed, since the drags and the screen picture need
    // windows the server has really put up. False when the wait runs out first.
    bool shown() {
        container.Show();
        return pumpUntil([&] {
            for (auto& p : pieces) {
                if (!p->isVisible() || !isExposed(*p))
                    return false;
            }
            return true;
        });
    }
    // Presses the left button inside the piece, moves the pointer by (dx, dy) and releases.
    void drag(int type, int dx, int dy) {
        // The start is taken once, before the press, because the piece may move during the drag;
        // the target is counted from this fixed point. A failed ASSERT here leaves only drag(),
        // and the calling test goes on to its own checks.
        const QPoint start = piece(type)->geometry().center();
        ASSERT_EQ(xdotool("mousemove " + std::to_string(start.x()) + " " + std::to_string(start.y())), 0);
        // The pieces belong to this process, so its event loop has to run between the steps for
        // press, move and release to be handled one after the other.
        pumpFor(100);
        ASSERT_EQ(xdotool("mousedown 1"), 0);
        pumpFor(100);
        ASSERT_EQ(xdotool("mousemove " + std::to_string(start.x() + dx) + " " + std::to_string(start.y() + dy)), 0);
        pumpFor(100);
        ASSERT_EQ(xdotool("mouseup 1"), 0);
        pumpFor(100);
    }

    // Declared before the pieces, which hold its address, so it is destroyed after them.
    CornerWindowsContainer container;
    std::vector<std::unique_ptr<CornerWindow>> pieces;
};

TEST_F(CaptureRegionX11Test, TheFrameIsDrawnAroundTheRegionAndGripsShowItsSize) {
    container.ApplyRegion({200, 150, 640, 480});
    ASSERT_TRUE(shown());
    // x11grab, not xwd: xwd's picture of the root window lacks the 10 x 10 corner pieces.
    const std::string png = std::string(OSTRIVANE_BINARY_DIR) + "/capture_region_frame.png";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f x11grab -video_size 1280x1024 -i " + g_x11->display() +
                           "+0,0 -frames:v 1 -y " + png)
                              .c_str()),
              0)
        << "install the Debian package ffmpeg";
    QImage screen(QString::fromStdString(png));
    ASSERT_FALSE(screen.isNull());
    const QRgb green = qRgb(50, 230, 50);
    // The 10-pixel bands just outside each corner, and nothing drawn inside the region.
    for (QPoint p : {QPoint(220, 145), QPoint(195, 170), QPoint(820, 145), QPoint(845, 170), QPoint(195, 610),
                     QPoint(220, 635), QPoint(845, 610), QPoint(820, 635), QPoint(195, 145)}) {
        // Each point lies 5 pixels outside an edge, in the middle of a band: 195 is left of 200,
        // 145 above 150, 845 past the right edge at 200 + 640 = 840, and 635 past the bottom at
        // 630. The mask drops the alpha byte.
        EXPECT_EQ(screen.pixel(p) & 0xFFFFFF, green & 0xFFFFFF) << p.x() << "," << p.y();
    }
    EXPECT_NE(screen.pixel(400, 300) & 0xFFFFFF, green & 0xFFFFFF);
    // The grips change with the region's size: their numbers are drawn from it.
    const QImage top640 = piece(CornerWindow::TopGrip)->grab().toImage();
    const QImage left480 = piece(CornerWindow::LeftGrip)->grab().toImage();
    // Both sides change, 640 to 590 and 480 to 450, so both grips must look different.
    container.ApplyRegion({200, 150, 590, 450});
    pumpFor(100);
    EXPECT_NE(piece(CornerWindow::TopGrip)->grab().toImage(), top640);
    EXPECT_NE(piece(CornerWindow::LeftGrip)->grab().toImage(), left480);
    // Going back to the first size must bring back the same picture, which ties the difference to
    // the size and not to a mere redraw.
    container.ApplyRegion({200, 150, 640, 480});
    pumpFor(100);
    EXPECT_EQ(piece(CornerWindow::TopGrip)->grab().toImage(), top640);
}

TEST_F(CaptureRegionX11Test, AWindowManagerThatKeepsWindowsOnScreenCannotPushThePiecesIntoTheRegion) {
    // The whole primary monitor: the top, left and bottom pieces lie off the screen, where a
    // window manager would move a window it manages back onto it, into the captured picture.
    KeepOnScreenWm wm(g_x11->display());
    // Without a running window manager nothing would push the pieces, and the checks below would
    // prove nothing.
    ASSERT_TRUE(wm.running());
    const QRect region(0, 0, 1280, 1024);
    container.ApplyRegion(region);
    // shown() is not used here: the server sends no expose event for a window wholly off the
    // screen, so the wait asks only for visibility.
    container.Show();
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& p : pieces) {
            if (!p->isVisible())
                return false;
        }
        return true;
    }));
    // The window manager answers on its own thread and does not signal when it is done, so it gets
    // time to move whatever it can.
    pumpFor(300);
    // Ten columns wider than the region, to take in the right arm at x = 1280 to 1289.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1290, 1024).toImage();
    ASSERT_FALSE(screen.isNull());
    const QRgb green = qRgb(50, 230, 50) & 0xFFFFFF;
    // Also shows that the grab sees the frame's green at all; without that, a count of zero below
    // would mean little.
    EXPECT_EQ(screen.pixel(1285, 20) & 0xFFFFFF, green) << "the right arm stands beside the region, on the second monitor";
    int inside = 0;
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x)
            inside += (screen.pixel(x, y) & 0xFFFFFF) == green;
    }
    EXPECT_EQ(inside, 0) << "green pixels in the captured region";
    for (auto& p : pieces)
        EXPECT_FALSE(p->geometry().intersects(region)) << "piece " << p->type() << " at " << text(p->geometry());
}

TEST_F(CaptureRegionX11Test, DraggingTheTopLeftCornerMovesTwoEdgesAndKeepsTheFocusElsewhere) {
    XKeyHolder other(g_x11->display());
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.showFocusedWindow());
    container.ApplyRegion({200, 150, 640, 480});
    ASSERT_TRUE(shown());
    drag(CornerWindow::TopLeftCorner, 50, 30);
    // The opposite corner stays at (840, 630): left 200 + 50 = 250 leaves a width of 590, and top
    // 150 + 30 = 180 leaves a height of 450. The 10 x 10 corner piece then starts at (240, 170).
    EXPECT_EQ(text(container.GetRegion()), "250,180 590x450");
    EXPECT_EQ(piece(CornerWindow::TopLeftCorner)->geometry().topLeft(), QPoint(240, 170)) << "placed again";
    EXPECT_TRUE(other.hasFocus()) << "the pieces never take the focus";
}

TEST_F(CaptureRegionX11Test, AGripDraggedAcrossTheMonitorsAndReleasedLeavesTheRegionOnOne) {
    container.ApplyRegion({1000, 100, 400, 300});
    ASSERT_TRUE(shown());
    // The region starts across the border, x = 1000 to 1399. Moved by 150 it covers 1150 to 1549,
    // with 130 columns on the first monitor and 270 on the second. The expected left edge, 1280,
    // is the nearest one that puts it wholly on a single monitor, with top and size kept.
    drag(CornerWindow::TopGrip, 150, 0);
    const QRect region = container.GetRegion();
    EXPECT_EQ(text(region), "1280,100 400x300");
    int monitorsHolding = 0;
    // contains() is true only for a monitor that holds the whole region, so one that holds just a
    // part adds nothing.
    for (QScreen* screen : QGuiApplication::screens())
        monitorsHolding += screen->geometry().contains(region);
    EXPECT_EQ(monitorsHolding, 1);
}

} // namespace
