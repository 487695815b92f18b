/*
 * Sends mouse events straight to the effect window and checks what it makes of them: the hovered
 * surface, the cursor, the number of hover repaints and the release position. A second test grabs
 * the painted window and compares single pixels before and after a surface is hovered.
 */
#include "gui/controlbar/MixEffectWindow.h"

#include "gui/widgets/HandledEvent.h"

#include <QImage>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// X3 and Y3 take the width and height, not a far corner: surface(130, 40, 50, 50) reaches from 130
// to 180 across.
settings::EffectSurface surface(int x, int y, int w, int h) {
    settings::EffectSurface s;
    s.X1 = x;
    s.Y1 = y;
    s.X3 = w;
    s.Y3 = h;
    return s;
}

struct Releases : HandledEvent {
    void occured() override { ++count; }
    int count = 0;
};

TEST(MixEffectWindow, HoverFollowsTheSurfaceUnderTheMouse) {
    MixEffectWindow window;
    window.resize(200, 120);
    // Two apart, the third overlapping the second and later in the list, one with no area.
    window.addSurfaces({surface(10, 10, 40, 40), surface(100, 10, 60, 60), surface(130, 40, 50, 50),
                        surface(5, 80, 0, 30)});
    struct Step {
        QPoint at;
        int hovered;
        // A running total, not a count for the step: it stays at 1 while the mouse moves within
        // surface 0, and at 4 between two points without a surface.
        int repaints;
        Qt::CursorShape cursor;
    } steps[] = {
        {{20, 20}, 0, 1, Qt::PointingHandCursor},  {{30, 30}, 0, 1, Qt::PointingHandCursor},
        {{110, 20}, 1, 2, Qt::PointingHandCursor}, {{140, 50}, 2, 3, Qt::PointingHandCursor},
        {{5, 90}, -1, 4, Qt::ArrowCursor},         {{190, 110}, -1, 4, Qt::ArrowCursor},
    };
    // Point (140, 50) lies in surfaces 1 and 2, and the later one wins. Point (5, 90) touches only
    // the surface of width 0, which is never hit.
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.at.x() << "," << step.at.y());
        QMouseEvent move(QEvent::MouseMove, step.at, window.mapToGlobal(step.at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        EXPECT_EQ(window.hoveredSurface(), step.hovered);
        EXPECT_EQ(window.hoverRepaints(), step.repaints);
        EXPECT_EQ(window.cursor().shape(), step.cursor);
    }

    Releases releases;
    window.setReleaseHandler(&releases);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(33, 44), window.mapToGlobal(QPointF(33, 44)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(releases.count, 1);
    EXPECT_EQ(window.lastReleasePosition(), QPoint(33, 44));
}

TEST(MixEffectWindow, PaintsTheOutlineAndTheHighlight) {
    MixEffectWindow window;
    window.resize(100, 80);
    // Taken before any surface exists, as the baseline for the highlight below.
    QImage empty = window.grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(0, 0)), QColor(0, 0, 100));
    EXPECT_NE(QColor(empty.pixel(50, 40)), QColor(0, 0, 100));

    window.addSurfaces({surface(10, 10, 30, 30)});
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), window.mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    const QImage hovered = window.grab().toImage();
    EXPECT_EQ(QColor(hovered.pixel(10, 10)), QColor(255, 0, 0));
    // Inside the surface only more red than before is asked for, so the exact strength of the
    // highlight is left open.
    EXPECT_GT(qRed(hovered.pixel(20, 20)), qRed(empty.pixel(20, 20)));
}

} // namespace
