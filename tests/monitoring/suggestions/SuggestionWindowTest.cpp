/*
 * Checks the suggestion window's layout, its painting rule and its fade. Time comes from
 * ManualTimers, which a test moves by hand, so delays of many seconds pass at once and steps can
 * be checked to the millisecond. The end of a fade shows up as a click on the close cross, which
 * CloseCounter receives through the handler given to btnClose. The fade is state shared by the
 * windows of the process, so several tests look at what one window's call or deletion does to
 * another window's fade.
 */
#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/EventHandler.h"
#include "gui/widgets/Label.h"

#include "ManualTimers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Counts the close cross's clicks, as a suggestion commander's close handler would see them.
struct CloseCounter {
    void closed() { ++count; }
    int count = 0;
    // Bound to this object's address, so the counter must outlive the window whose button holds
    // the handler. The tests declare counters before windows, which destroys the windows first.
    EventHandler<CloseCounter> handler{this, &CloseCounter::closed};
};

TEST(SuggestionWindow, LaysOutItsPartsAndLabelsTheBoxForBothHints) {
    for (const auto type : {SuggestionWindow::QualitySuggestion, SuggestionWindow::MemorySuggestion,
                            SuggestionWindow::Type(2)}) {
        SCOPED_TRACE(int(type));
        SuggestionWindow w(type);
        EXPECT_EQ(w.size(), QSize(396, 246));
        EXPECT_EQ(w.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
                  Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(w.btnOk->geometry(), QRect(165, 188, 67, 20));
        EXPECT_EQ(w.btnClose->pos(), QPoint(340, 35));
        EXPECT_EQ(w.checkBox->pos(), QPoint(90, 164));
        EXPECT_EQ(w.textLabel->geometry(), QRect(90, 106, 280, 59));
        EXPECT_EQ(w.textLabel->textFormat(), Qt::PlainText);
        // Type(2) stands past the two hints: it must show no text image, while the box itself
        // still must not be hidden.
        EXPECT_EQ(w.checkBox->textImageShown() != nullptr, type <= SuggestionWindow::MemorySuggestion);
        EXPECT_FALSE(w.checkBox->isHidden());
    }
}

TEST(SuggestionWindow, CaptionAndTenByEighteenRule) {
    SuggestionWindow w(SuggestionWindow::QualitySuggestion);
    // The points sit on the edges: x 25 is inside and 24 is not, y 59 is inside and 60 is not.
    for (const auto& [at, inside] : {std::pair{QPoint(25, 0), true},
                                     {QPoint(370, 59), true},
                                     {QPoint(24, 10), false},
                                     {QPoint(30, 60), false}})
        EXPECT_EQ(w.captionRect().contains(at), inside) << at.x() << "," << at.y();
    // Only the exact pair 10 by 18 suppresses painting. Changing either number by one, as in 10 by
    // 17 or 11 by 18, paints again.
    for (const auto& [size, painted] :
         {std::pair{QSize(10, 18), false}, {QSize(10, 17), true}, {QSize(11, 18), true}}) {
        QImage target(w.size(), QImage::Format_ARGB32);
        // Starts fully transparent, so a nonzero alpha afterwards can only come from the render.
        target.fill(0);
        // The region's top left corner lands at the image's origin, so pixel (2, 2) shows the
        // window's point (152, 102). The empty flags leave out child widgets and the window
        // background, so the result depends on the window's own painting.
        w.render(&target, QPoint(), QRegion(QRect(QPoint(150, 100), size)), {});
        EXPECT_EQ(qAlpha(target.pixel(2, 2)) != 0, painted) << size.width() << "x" << size.height();
    }
}

TEST(SuggestionWindow, FadeWaitsThenClicksTheCrossOnce) {
    ManualTimers clock;
    CloseCounter counter;
    SuggestionWindow w(SuggestionWindow::MemorySuggestion);
    w.btnClose->setPressedEvent(&counter.handler);
    w.show();
    w.set_fade_time(10000);
    clock.advanceTo(10000);
    EXPECT_EQ(w.windowOpacity(), 1.0) << "opaque through the delay";
    // Nineteen of the twenty steps are done by now, the last at 10000 + 19 * 50 = 10950, so the
    // window is almost transparent but not yet closed.
    clock.advanceTo(10999);
    EXPECT_EQ(counter.count, 0);
    EXPECT_LT(w.windowOpacity(), 0.1);
    clock.advanceTo(11000);
    EXPECT_EQ(counter.count, 1) << "the twentieth step of 50 ms";
    // Far past the end, to show that the click does not repeat and that no timer is left running.
    clock.advanceTo(60000);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(clock.runningCount(), 0);
}

TEST(SuggestionWindow, OneFadeInTheProcess) {
    struct Case {
        const char* name;
        int secondFade;     // on the second window, or 0 for none
        bool deleteFirst;   // delete the fading window's sibling
        int firstFadeAfter; // a later set_fade_time on the first window
        int firstClicks;
    } cases[] = {
        {"fade alone", 0, false, 1, 1},
        {"a fade on the other window cancels it", 500, false, 1, 0},
        {"zero cancels", 0, false, 0, 0},
        {"negative cancels", 0, false, -5, 0},
        {"deleting the other window cancels it", 0, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTimers clock;
        CloseCounter first;
        CloseCounter second;
        auto a = std::make_unique<SuggestionWindow>(SuggestionWindow::QualitySuggestion);
        auto b = std::make_unique<SuggestionWindow>(SuggestionWindow::MemorySuggestion);
        a->btnClose->setPressedEvent(&first.handler);
        b->btnClose->setPressedEvent(&second.handler);
        a->set_fade_time(1000);
        // The value 1 in the table means no further call; only zero and negative values are passed
        // on to cancel the fade.
        if (c.firstFadeAfter <= 0)
            a->set_fade_time(c.firstFadeAfter);
        if (c.secondFade > 0)
            b->set_fade_time(c.secondFade);
        if (c.deleteFirst)
            b.reset();
        // Past the end of either fade: the first would click at 1000 + 1000 = 2000 and the second
        // at 500 + 1000 = 1500.
        clock.advanceTo(5000);
        EXPECT_EQ(first.count, c.firstClicks);
        EXPECT_EQ(second.count, c.secondFade > 0 ? 1 : 0);
    }
}

TEST(SuggestionWindow, ADeletedWindowRunsNoHandler) {
    ManualTimers clock;
    CloseCounter counter;
    auto w = std::make_unique<SuggestionWindow>(SuggestionWindow::MemorySuggestion);
    w->btnClose->setPressedEvent(&counter.handler);
    w->set_fade_time(1000);
    // Halfway through the fade: the delay ended at 1000 and ten of the twenty steps have run. The
    // deletion therefore has to stop a running timer, not just a pending delay.
    clock.advanceTo(1500);
    w.reset();
    clock.advanceTo(5000);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(clock.runningCount(), 0);
}

} // namespace
