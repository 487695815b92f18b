/*
 * Runs the monitor geometry against invented screens, so the results do not depend on the displays
 * of the machine. handlerFor wraps a list of screens in a FakeScreens and gives it to a
 * DesktopHandlerQT, which the tests then ask to centre, clip or find the nearest monitor. A
 * screen's place in that list is the number the handler reports for it.
 */
#include "gui/widgets/DesktopHandlerQT.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FakeScreens : public ScreenSource {
public:
    // Neither the list nor the primary index is checked, so a test can describe a desktop with no
    // screens at all.
    explicit FakeScreens(QList<Screen> list, int primary = 0) : list(std::move(list)), primary(primary) {}
    QList<Screen> screens() const override { return list; }
    int primaryScreen() const override { return primary; }

    QList<Screen> list;
    int primary;
};

// The fake is held by a shared pointer, so it can outlive this function along with the returned
// handler.
DesktopHandlerQT handlerFor(QList<ScreenSource::Screen> screens, int primary = 0) {
    return DesktopHandlerQT(std::make_shared<FakeScreens>(std::move(screens), primary));
}

// The work area starts 22 pixels below the display's top, so a result shows which of the two was
// used: centring a height of 600 gives y = 161 in the work area and 150 on the display.
const ScreenSource::Screen kLaptop{QRect(0, 0, 1440, 900), QRect(0, 22, 1440, 878)};

// Flags of 0 mean clip. Centring halves the spare room and rounds down: (200 - 101) / 2 gives 49.
// Clipping moves a rectangle before it cuts it: one 300 wide at x = 1300 shifts to 1440 - 300 =
// 1140, and only one wider than the area loses width.
TEST(DesktopHandler, CentreAndClipIntoTheWorkArea) {
    struct Case {
        const char* name;
        QRect monitor;
        QRect rect;
        int flags;
        QRect expected;
    };
    const QRect work(0, 22, 1440, 878);
    const Case cases[] = {
        {"centred", work, QRect(0, 0, 800, 600), DesktopHandler::Center, QRect(320, 161, 800, 600)},
        {"centred on the display", QRect(0, 0, 1440, 900), QRect(5, 5, 800, 600), DesktopHandler::Center,
         QRect(320, 150, 800, 600)},
        {"too wide to centre", QRect(0, 0, 999, 700), QRect(50, 0, 1000, 100), DesktopHandler::Center,
         QRect(0, 300, 999, 100)},
        {"odd difference", QRect(0, 0, 200, 200), QRect(0, 0, 101, 10), DesktopHandler::Center,
         QRect(49, 95, 101, 10)},
        {"clip off the right", work, QRect(1300, 100, 300, 200), 0, QRect(1140, 100, 300, 200)},
        {"clip off the left", work, QRect(-50, 100, 300, 200), 0, QRect(0, 100, 300, 200)},
        {"clip too wide", work, QRect(300, 100, 2000, 200), 0, QRect(0, 100, 1440, 200)},
        {"clip above the work area", work, QRect(10, 0, 300, 200), 0, QRect(10, 22, 300, 200)},
        {"inside stays", work, QRect(10, 30, 300, 200), 0, QRect(10, 30, 300, 200)},
    };
    DesktopHandlerQT handler = handlerFor({kLaptop});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopHandler::MonitorInfo monitor;
        // Both rectangles are set alike, so the outcome does not depend on which one the handler
        // reads.
        monitor.workArea = c.monitor;
        monitor.displayRect = c.monitor;
        QRect rect = c.rect;
        handler.ClipOrCenterRectToMonitor(rect, c.flags, &monitor);
        EXPECT_EQ(rect, c.expected);
    }
    // Without a monitor the rectangle's own nearest one decides; the display flag picks its display.
    QRect rect(0, 0, 800, 600);
    // False selects the whole display, hence y = 150.
    handler.CenterRectToMonitor(rect, false);
    EXPECT_EQ(rect, QRect(320, 150, 800, 600));
    rect = QRect(0, 0, 800, 600);
    // True selects the work area, which pushes the top from 0 down to 22.
    handler.ClipRectToMonitor(rect, true);
    EXPECT_EQ(rect, QRect(0, 22, 800, 600));
}

// The window is one pixel wider than the screen. A plain rectangle would be cut to 999, but a
// window keeps its 1000 and only moves, to x = 0 and y = (800 - 200) / 2 = 300.
TEST(DesktopHandler, WindowCentringMovesWithoutResizing) {
    DesktopHandlerQT handler = handlerFor({{QRect(0, 0, 999, 800), QRect(0, 0, 999, 800)}});
    QWidget window;
    window.setGeometry(100, 100, 1000, 200);
    handler.CenterWindowToMonitor(&window);
    EXPECT_EQ(window.geometry(), QRect(0, 300, 1000, 200));
}

// The largest overlap wins and a tie goes to the later screen. The first rectangle covers 200
// columns of the left screen and 100 of the right. One that touches no display ties at zero
// everywhere, so the last screen, 2, is chosen. The one at y = 790 has 10 rows above the border
// and 90 below it.
TEST(DesktopHandler, NearestMonitorByOverlapOfTheDisplays) {
    const ScreenSource::Screen left{QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770)};
    const ScreenSource::Screen right{QRect(1000, 0, 1000, 800), QRect(1000, 0, 1000, 800)};
    const ScreenSource::Screen below{QRect(0, 800, 1280, 1024), QRect(0, 800, 1280, 1000)};
    DesktopHandlerQT handler = handlerFor({left, right, below}, 1);
    struct Case {
        const char* name;
        QRect rect;
        int screen;
    };
    const Case cases[] = {
        {"mostly left", QRect(800, 0, 300, 100), 0},
        {"tie goes to the higher index", QRect(900, 0, 200, 100), 1},
        {"off every display", QRect(5000, 5000, 10, 10), 2},
        {"below", QRect(10, 790, 100, 100), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopHandler::MonitorInfo info;
        handler.GetNearestMonitor(c.rect, info);
        EXPECT_EQ(info.screen, c.screen);
    }
    DesktopHandler::MonitorInfo info;
    handler.GetNearestMonitor(QPoint(-10, -10), info);
    EXPECT_EQ(info.screen, 2);
    EXPECT_EQ(info.displayRect, below.displayRect);
    EXPECT_EQ(info.workArea, below.workArea);

    QList<DesktopHandler::MonitorInfo> list;
    handler.GetMonitorInfoList(list);
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].screen, i);
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ(list[i].displayRect,
                  (QList<QRect>{left.displayRect, right.displayRect, below.displayRect}[i]));
    }
    handler.GetPrimaryMonitor(info);
    EXPECT_EQ(info.screen, 1);
    // The union of the displays: 2000 across the upper two, and 800 + 1024 = 1824 down.
    EXPECT_EQ(handler.GetVirtualScreenRect(), QRect(0, 0, 2000, 1824));
    EXPECT_EQ(handler.GetPrimaryDisplayDevice(), std::wstring());
}

TEST(DesktopHandler, NoScreensGiveTheEmptyRecord) {
    DesktopHandlerQT handler = handlerFor({});
    DesktopHandler::MonitorInfo info;
    // Set to a wrong value first, to prove that the record is reset and not just left as it was.
    info.screen = 4;
    handler.GetNearestMonitor(QRect(0, 0, 10, 10), info);
    EXPECT_EQ(info.screen, 0);
    EXPECT_TRUE(info.displayRect.isNull());
    EXPECT_TRUE(handler.GetVirtualScreenRect().isNull());
}

} // namespace
