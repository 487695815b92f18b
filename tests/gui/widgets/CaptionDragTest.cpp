/*
 * Checks dragging frameless windows by their caption: the arithmetic that holds the window's top,
 * then real windows driven by presses, moves and releases. A left press inside the caption starts
 * a drag, moves shift the window by the distance from the press, and the left release ends it.
 * Moves are sent as events with global positions, so the cursor itself need not move.
 */
#include "gui/widgets/CaptionDrag.h"
#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/WaitingWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CaptionDrag, TopIsHeldInTheBandAboveTheAvailableArea) {
    struct Case {
        const char* name;
        int availableTop, dragTop, top;
    };
    // The band runs from 48 above the screen top to 28 above the available top, both ends
    // included. With an available top of 22 it is -48 to -6, and a drag to -30 is held at -6.
    // Outside the band the window follows the mouse.
    const Case cases[] = {
        {"menu bar: 48 above the screen", 22, -48, -6},
        {"menu bar: inside", 22, -30, -6},
        {"menu bar: 6 above", 22, -6, -6},
        {"menu bar: higher follows", 22, -49, -49},
        {"menu bar: lower follows", 22, -5, -5},
        {"no menu bar: 48 above", 0, -48, -28},
        {"no menu bar: inside", 0, -35, -28},
        {"no menu bar: 28 above", 0, -28, -28},
        {"no menu bar: below follows", 0, -27, -27},
        {"no menu bar: higher follows", 0, -60, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionDrag::heldTop(c.dragTop, 0, c.availableTop), c.top);
    }
    // A screen below the primary one shifts the band with it.
    EXPECT_EQ(CaptionDrag::heldTop(900 - 40, 900, 900), 900 - 28);
}

class Dialog : public CustomDialog {
public:
    // A QRect made from two points includes both corners. At a width of 300 the caption covers x
    // 25 to 274 and y 0 to 64, so the press at (25, 64) hits its last row.
    QRect captionRect() const override { return QRect(QPoint(25, 0), QPoint(width() - 26, 64)); }
};

void moveMouse(QWidget& window, QPoint global) {
    // The move reports the left button as held even after a right press, so the window must decide
    // by the press it saw and not by the buttons of the move.
    QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
}

TEST(CaptionDrag, LeftPressOnTheCaptionBorderDragsAndOtherPressesDoNot) {
    Dialog dialog;
    // Without a frame pos() equals the geometry's corner, which lets the test compare positions
    // exactly.
    dialog.setWindowFlags(Qt::FramelessWindowHint);
    dialog.setGeometry(200, 200, 300, 200);
    dialog.show();
    const QPoint border(25, 64);
    // Taken once in global coordinates: the window moves under the mouse, so a local point would
    // shift with it.
    const QPoint start = dialog.mapToGlobal(border);

    QTest::mousePress(&dialog, Qt::RightButton, {}, border);
    moveMouse(dialog, start + QPoint(30, 40));
    QTest::mouseRelease(&dialog, Qt::RightButton, {}, border);
    EXPECT_EQ(dialog.pos(), QPoint(200, 200));

    QTest::mousePress(&dialog, Qt::LeftButton, {}, border);
    moveMouse(dialog, start + QPoint(30, 40));
    EXPECT_EQ(dialog.pos(), QPoint(230, 240));
    // Another button's release does not end the drag.
    QTest::mouseRelease(&dialog, Qt::RightButton, {}, border);
    moveMouse(dialog, start + QPoint(40, 40));
    EXPECT_EQ(dialog.pos(), QPoint(240, 240));
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    // Pushed up into the band (offscreen: no panel, so held at 28 above the top), then past it.
    moveMouse(dialog, start + QPoint(40, -230));
    // The drag asks for 200 - 230 = -30, which lies in the band and is held at -28. The next move
    // asks for -60, which is above the band and is followed.
    EXPECT_EQ(dialog.pos(), QPoint(240, -28));
    moveMouse(dialog, start + QPoint(40, -260));
    EXPECT_EQ(dialog.pos(), QPoint(240, -60));

    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, dialog.mapFromGlobal(start + QPoint(40, -260)));
    moveMouse(dialog, start);
    EXPECT_EQ(dialog.pos(), QPoint(240, -60));
}

TEST(CaptionDrag, WaitingWindowMovesOnlyFromItsCaption) {
    WaitingWindow window;
    window.show();
    const QPoint origin = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 30));
    moveMouse(window, window.mapToGlobal(QPoint(60, 80)));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(60, 80));
    EXPECT_EQ(window.pos(), origin);
    // Pressing at x 10 left the window in place, while x 30 in the same row lies on the caption
    // and drags it.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(30, 30));
    moveMouse(window, window.mapToGlobal(QPoint(40, 40)));
    EXPECT_EQ(window.pos(), origin + QPoint(10, 10));
}

} // namespace
