/*
 * Tests the capture region and the small frame windows around it. CornerWindowsContainer holds the
 * region; drags, zoom ticks and monitor changes alter it, and it then places its pieces and calls
 * movedHandler. The tests feed it made-up monitors, a cursor position and tick lengths in
 * milliseconds, so that the results can be worked out by hand. The last test runs the zoom against
 * a second thread that shares the capture lock.
 */
#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/widgets/DesktopHandlerQT.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ScreenSource.h"
#include "Control/Mutex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <thread>

namespace {

// Qt needs a QApplication before the first widget is built. It is created before the tests run and
// destroyed in TearDown, not left to the destruction of static objects at exit.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and outlast this function.
        static int argc = 1;
        static char name[] = "gui_controlbar_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};
// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

class Screens : public ScreenSource {
public:
    explicit Screens(QList<Screen> list) : m_list(std::move(list)) {}
    QList<Screen> screens() const override { return m_list; }
    int primaryScreen() const override { return 0; }

private:
    QList<Screen> m_list;
};

// Together the monitors span 2560 x 1024, but the right one is only 720 high. Below it lies an
// area that is inside the virtual screen and on no monitor.
const QRect kLeft(0, 0, 1280, 1024);
const QRect kRight(1280, 0, 1280, 720);

std::shared_ptr<DesktopHandler> monitors(QList<QRect> displays) {
    QList<ScreenSource::Screen> list;
    for (const QRect& d : displays)
        list.push_back({d, d});
    return std::make_shared<DesktopHandlerQT>(std::make_shared<Screens>(list));
}

struct Moves : HandledEvent {
    void occured() override { ++count; }
    int count = 0;
};

class CornerWindowsContainerTest : public ::testing::Test {
protected:
    // The container asks for the cursor through this lambda, so a test steers the zoom centre by
    // assigning to cursor.
    CornerWindowsContainerTest() : container(monitors({kLeft, kRight}), [this] { return cursor; }) {
        container.movedHandler = &moves;
    }
    std::string region() const {
        const QRect r = container.GetRegion();
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

    // Below the right monitor, hence on neither. The container is declared last, so it is
    // destroyed first, while the cursor and the handler it refers to still exist.
    QPoint cursor{2000, 900};
    Moves moves;
    CornerWindowsContainer container;
};

TEST_F(CornerWindowsContainerTest, DragsMoveEdgesWithinTheMinimumAndTheVirtualScreen) {
    // The region cannot shrink below 160 x 120, and a dragged edge stops while the opposite one
    // stays: the bottom at 400 holds the top at 400 - 120 = 280. The outer limit is the virtual
    // screen and not one monitor, so the grip can reach 2560 - 400 = 2160 and 1024 - 300 = 724,
    // which is below the right monitor. Type 14 changes nothing but still notifies.
    struct Case {
        const char* name;
        QRect start;
        int dx, dy, type;
        const char* expected;
    } cases[] = {
        {"top arm past the minimum keeps the bottom", {100, 100, 400, 300}, 0, 250, CornerWindow::TopLeftH,
         "100,280 400x120"},
        {"top arm up", {100, 100, 400, 300}, 0, -40, CornerWindow::TopRightH, "100,60 400x340"},
        {"left arm beyond the screen keeps the right edge", {100, 100, 400, 300}, -500, 0, CornerWindow::TopLeftV,
         "0,100 500x300"},
        {"right arm past the minimum", {100, 100, 400, 300}, -1000, 0, CornerWindow::BottomRightV, "100,100 160x300"},
        {"bottom arm beyond the screen", {100, 100, 400, 300}, 0, 5000, CornerWindow::BottomLeftH, "100,100 400x924"},
        {"grip stops at the far edges, size kept", {100, 100, 400, 300}, 5000, 5000, CornerWindow::TopGrip,
         "2160,724 400x300"},
        {"grip stops at the near edges", {100, 100, 400, 300}, -5000, -5000, CornerWindow::LeftGrip, "0,0 400x300"},
        {"corner moves two edges", {200, 150, 640, 480}, 50, 30, CornerWindow::TopLeftCorner, "250,180 590x450"},
        {"bottom-right corner", {200, 150, 640, 480}, -10, 20, CornerWindow::BottomRightCorner, "200,150 630x500"},
        {"a type above 13 moves nothing", {200, 150, 640, 480}, 10, 10, 14, "200,150 640x480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.ApplyRegion(c.start);
        moves.count = 0;
        container.Move(c.dx, c.dy, c.type);
        EXPECT_EQ(region(), c.expected);
        EXPECT_EQ(moves.count, 1) << "told after every change";
    }
}

TEST_F(CornerWindowsContainerTest, ReleaseKeepsTheRegionOnItsMonitor) {
    struct Case {
        const char* name;
        QRect start;
        const char* expected;
    } cases[] = {
        {"mostly on the right monitor", {1200, 100, 400, 300}, "1280,100 400x300"},
        {"below the smaller monitor", {1500, 600, 400, 300}, "1500,420 400x300"},
        {"larger than its monitor becomes it", {1300, 10, 1400, 800}, "1280,0 1280x720"},
        {"inside: unchanged", {10, 10, 400, 300}, "10,10 400x300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.ApplyRegion(c.start);
        container.MoveToNearestDisplay();
        EXPECT_EQ(region(), c.expected);
    }
}

TEST_F(CornerWindowsContainerTest, ZoomSpeedGrowsWithTimeAndTheStepIsBounded) {
    struct Case {
        const char* name;
        float dt;
        QPoint cursor;
        float speed, cx, cy;
    } cases[] = {
        {"first tick, cursor outside: about the centre", 33.0f, {2000, 900}, 5.0f + 2.0f * 33.0f / 83.3f, 640, 360},
        {"a stalled timer acts as 100 ms", 60000.0f, {2000, 900}, 5.0f + 2.0f * 100.0f / 83.3f, 640, 360},
        {"cursor inside: about the cursor", 33.0f, {100, 50}, 5.0f + 2.0f * 33.0f / 83.3f, 100, 50},
        {"a negative interval counts as none", -50.0f, {2000, 900}, 5.0f, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = c.cursor;
        container.ApplyRegion({0, 0, 1280, 720});
        container.ZoomInStart();
        container.RegionControl(c.dt);
        const float width = 1280.0f - c.speed;
        const float height = width * 720.0f / 1280.0f;
        EXPECT_NEAR(container.zoomSpeed, c.speed, 1e-4);
        EXPECT_NEAR(container.width, width, 1e-3);
        EXPECT_NEAR(container.height, height, 1e-3);
        // The zoom keeps its centre fixed and scales the distance from it to the edge. About 640,
        // a width of 1274.21 moves the left edge to about 2.90, half of the 5.79 taken off.
        EXPECT_NEAR(container.left, (0 - c.cx) * width / 1280.0f + c.cx, 1e-3);
        EXPECT_NEAR(container.top, (0 - c.cy) * height / 720.0f + c.cy, 1e-3);
        container.ZoomInStop();
    }
}

// A click between two ticks still zooms by one step; a held button zooms by its ticks alone.
TEST_F(CornerWindowsContainerTest, AClickZoomsOneStepAndAHoldByItsTicksAlone) {
    struct Case {
        const char* name;
        bool in;
        int ticks;
        float width;
    } cases[] = {
        {"click on ZOOM IN", true, 0, 640.0f - 40.0f},
        {"click on ZOOM OUT", false, 0, 640.0f + 40.0f},
        {"ZOOM IN held for a tick", true, 1, 640.0f - (5.0f + 2.0f * 33.0f / 83.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = {2000, 900};
        container.ApplyRegion({100, 100, 640, 360});
        c.in ? container.ZoomInStart() : container.ZoomOutStart();
        for (int i = 0; i < c.ticks; ++i)
            container.RegionControl(33.0f);
        c.in ? container.ZoomInReleased() : container.ZoomOutReleased();
        EXPECT_NEAR(container.width, c.width, 1e-3);
        EXPECT_NEAR(container.height, c.width * 360.0f / 640.0f, 1e-3);
        // The region starts at 100 with a width of 640, so its centre is 100 + 320 = 420; the
        // cursor lies outside and does not draw the zoom towards itself.
        EXPECT_NEAR(container.left + container.width / 2, 420.0f, 1e-3) << "about the centre";
        EXPECT_FALSE(container.zoomingIn || container.zoomingOut);
        container.ZoomInReleased();
        EXPECT_NEAR(container.width, c.width, 1e-3) << "a release without a press does nothing";
    }
}

TEST_F(CornerWindowsContainerTest, ZoomStaysBetweenTheMinimumAndTheDisplay) {
    container.ApplyRegion({100, 100, 400, 300});
    container.ZoomInStart();
    // Going from 400 to 160 takes 240 pixels, and at no less than 5 a tick, 200 ticks would take
    // 1000. The loop therefore runs on well after the minimum is reached.
    for (int i = 0; i < 200; ++i)
        container.RegionControl(33.0f);
    EXPECT_FLOAT_EQ(container.width, 160.0f);
    EXPECT_FLOAT_EQ(container.height, 120.0f);
    container.ZoomInStop();
    container.ZoomOutStart();
    for (int i = 0; i < 200; ++i)
        container.RegionControl(33.0f);
    // At the upper limit the region becomes the display itself, 5:4, although it started out as
    // 4:3.
    EXPECT_EQ(region(), "0,0 1280x1024");
    container.ApplyRegion({0, 0, 0, 0});
    container.ZoomTo(10, 10, -5.0f); // an empty region stays empty
    EXPECT_EQ(region(), "0,0 0x0");
}

TEST_F(CornerWindowsContainerTest, AMonitorRemovedUnderTheRegionMovesItToTheNearest) {
    container.ApplyRegion({1500, 100, 400, 300});
    // The same monitors in the other order: the region has to be matched by position, because its
    // monitor's index has changed.
    container.setDesktop(monitors({kRight, kLeft}));
    container.screensChanged();
    EXPECT_EQ(region(), "1500,100 400x300") << "still shown: left alone";
    container.setDesktop(monitors({kLeft}));
    container.screensChanged();
    // Moved left until it just fits: 1280 - 400 = 880.
    EXPECT_EQ(region(), "880,100 400x300");
}

TEST_F(CornerWindowsContainerTest, PiecesArePlacedJustOutsideTheRegion) {
    // The pieces enter the container's list as they are built, so the expected table follows this
    // order and not the numeric one.
    const int order[] = {0, 1, 3, 2, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5};
    std::vector<std::unique_ptr<CornerWindow>> pieces;
    for (int type : order)
        pieces.push_back(std::make_unique<CornerWindow>(type, &container));
    container.ApplyRegion({200, 150, 640, 480});
    // L 200, T 150, R 839, B 629.
    struct Expect {
        int type;
        QRect geometry;
    } expected[] = {
        {CornerWindow::TopLeftH, {190, 140, 50, 10}},      {CornerWindow::TopRightH, {800, 140, 50, 10}},
        {CornerWindow::BottomRightH, {800, 630, 50, 10}},  {CornerWindow::BottomLeftH, {190, 630, 50, 10}},
        {CornerWindow::TopLeftV, {190, 140, 10, 50}},      {CornerWindow::BottomLeftV, {190, 590, 10, 50}},
        {CornerWindow::TopRightV, {840, 140, 10, 50}},     {CornerWindow::BottomRightV, {840, 590, 10, 50}},
        {CornerWindow::TopLeftCorner, {190, 140, 10, 10}}, {CornerWindow::TopRightCorner, {840, 140, 10, 10}},
        {CornerWindow::BottomLeftCorner, {190, 630, 10, 10}}, {CornerWindow::BottomRightCorner, {840, 630, 10, 10}},
        {CornerWindow::TopGrip, {494, 130, 50, 20}},       {CornerWindow::LeftGrip, {180, 364, 20, 50}},
    };
    ASSERT_EQ(container.windows.size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(container.windows[i]->type(), expected[i].type);
        EXPECT_EQ(container.windows[i]->geometry(), expected[i].geometry);
        const Qt::WindowFlags flags = container.windows[i]->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    }
    EXPECT_FALSE(container.isShow());
    // The pieces belong to this test and are destroyed before the fixture's container, so it is
    // cleared while they still exist.
    container.Clear();
}

// Only the left button drags; any release keeps the region on its display.
TEST_F(CornerWindowsContainerTest, ARightReleaseSnapsWithoutEndingTheDrag) {
    CornerWindow grip(CornerWindow::TopGrip, &container);
    container.ApplyRegion({1100, 100, 400, 300});
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global) {
        // The local position is the same in every event, so only the global one can drive the
        // drag.
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(&grip, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {500, 500});
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {510, 500});
    EXPECT_EQ(region(), "1110,100 400x300");
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {510, 500});
    // At 1110 the region has 170 columns on the left monitor and 230 on the right.
    EXPECT_EQ(region(), "1280,100 400x300") << "snapped onto the monitor it overlaps most";
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {530, 510});
    // The move is counted from the last pointer position, 510,500, and added to the snapped
    // region: 1280 + 20 and 100 + 10.
    EXPECT_EQ(region(), "1300,110 400x300") << "still dragging";
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {530, 510});
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {600, 600});
    EXPECT_EQ(region(), "1300,110 400x300");
    container.Clear();
}

} // namespace

namespace {

// Under ThreadSanitizer: the desktop source's thread takes the capture lock for every frame while
// the GUI thread zooms the region, whose every placement holds the same lock.
TEST_F(CornerWindowsContainerTest, ZoomingWhileTheDesktopSourceTakesTheCaptureLock) {
    Mutex lock;
    container.setCaptureLock(&lock);
    struct Reader : HandledEvent {
        void occured() override { region = container->GetRegion(); }
        CornerWindowsContainer* container = nullptr;
        QRect region; // written under the lock, as the capture area is
    } reader;
    reader.container = &container;
    container.movedHandler = &reader;
    // Fills reader.region before the thread starts, so that its first check already finds a width
    // of 800.
    container.ApplyRegion({100, 100, 800, 600});
    std::atomic<bool> done{false};
    std::thread source([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            // The GUI thread writes reader.region from inside a placement. This lock is what
            // orders that write against the read below; a notification sent outside it would be
            // reported as a race.
            std::lock_guard<Mutex> frame(lock);
            EXPECT_GE(reader.region.width(), 160);
        }
    });
    container.ZoomInStart();
    for (int i = 0; i < 300; ++i)
        container.RegionControl(33.0f);
    done = true;
    // The thread uses lock, reader and done, which are local to this test, so it has to end before
    // they go. The container outlives them too, which is why its lock is then taken away.
    source.join();
    container.setCaptureLock(nullptr);
}

} // namespace
