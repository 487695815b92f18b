/*
 * Checks the message window from outside: which buttons a type shows and where, the geometry of
 * its variants, what it paints, and when it fades, raises and closes. Tests that read geometry or
 * set a type call Init() first, and shownButtons turns the visible buttons into a list of
 * positions that compares in one go. The timer tests create a ManualTimers before the window and
 * move time by hand, so delays of seconds run at once and running timers can be counted.
 */
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"

#include "ManualTimers.h"

#include <QApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

// Uses isHidden() because the window may not be on screen: isVisible() would be false for its
// buttons until the window itself is shown. Null pointers are skipped, as a window need not have
// all seven buttons.
std::vector<QPoint> shownButtons(const MessageWindow& w) {
    std::vector<std::pair<int, QPoint>> found;
    for (Button* b : {w.btnOk, w.btnYes, w.btnNo, w.btnCancel, w.btnContinue, w.btnTryAgain, w.btnRetry})
        if (b && !b->isHidden())
            found.push_back({b->x(), b->pos()});
    // The pointer list is not in screen order, so the row is sorted by x. The comparison names the
    // key because QPoint has no operator<.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<QPoint> result;
    for (auto& [x, p] : found)
        result.push_back(p);
    return result;
}

TEST(MessageWindow, ButtonRowsByType) {
    struct Case {
        const char* name;
        int window; // 0 small, 1 large, 2 simple, 3 check
        int type;
        // Left to right, in window coordinates. The x step is 77 in the small and large windows
        // and 87 in the check window, where a 20 px gap leaves 67 px per button. Three such
        // buttons at step 77 span 88 to 309, the middle of a 396 px window.
        std::vector<QPoint> row;
    } cases[] = {
        {"small yes no cancel", 0, 5, {{88, 192}, {165, 192}, {242, 192}}},
        {"large ok cancel", 1, 2, {{242, 222}, {319, 222}}},
        {"message type 6 is Ok alone", 0, 6, {{165, 192}}},
        {"unknown type is Ok alone", 0, 9, {{165, 192}}},
        {"simple window ignores the type", 2, 5, {{165, 192}}},
        {"check window type 6: four with 20 px gaps", 3, 6, {{34, 192}, {121, 192}, {208, 192}, {295, 192}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MessageWindow> w;
        if (c.window == 2)
            w = std::make_unique<SimpleMessageWindow>(nullptr, 7);
        else if (c.window == 3)
            w = std::make_unique<MessageCheckWindow>(nullptr, 7);
        else
            w = std::make_unique<MessageWindow>(nullptr, 7, c.window == 1);
        w->Init();
        w->setType(MessageWindowType(c.type));
        EXPECT_EQ(shownButtons(*w), c.row);
    }
}

// Type 0 comes first so that its buttons are showing when type 4 replaces them; the count of two
// then proves that nothing of the old row stays behind.
TEST(MessageWindow, SecondTypeHidesTheFirstRow) {
    MessageWindow w(nullptr, 7, false);
    w.Init();
    w.setType(0);
    w.setType(4);
    EXPECT_TRUE(w.btnTryAgain->isHidden());
    EXPECT_TRUE(w.btnContinue->isHidden());
    EXPECT_TRUE(w.btnCancel->isHidden());
    EXPECT_EQ(shownButtons(w).size(), 2u);
}

TEST(MessageWindow, LayoutAndCaption) {
    MessageWindow small(nullptr, 7, false);
    small.Init();
    EXPECT_EQ(small.size(), QSize(396, 246));
    EXPECT_EQ(small.btnClose->pos(), QPoint(340, 35));
    EXPECT_EQ(small.titleLabel->geometry(), QRect(90, 84, 280, 27));
    EXPECT_EQ(small.textLabel->geometry(), QRect(90, 111, 280, 59));
    EXPECT_EQ(small.textLabel->textFormat(), Qt::PlainText);
    const QRect caption = small.captionRect();
    EXPECT_EQ(caption.left(), 25);
    // QRect's right and bottom are inclusive: columns 25 to 370 and rows up to 59 belong to the
    // caption, so x = 24 and y = 60 are the first points outside.
    EXPECT_EQ(caption.right(), 370);
    EXPECT_EQ(caption.bottom(), 59);
    EXPECT_FALSE(caption.contains(24, 10));
    EXPECT_FALSE(caption.contains(30, 60));

    MessageWindow large(nullptr, 7, true);
    large.Init();
    EXPECT_EQ(large.size(), QSize(628, 276));
    EXPECT_EQ(large.btnClose->pos(), QPoint(570, 35));
    EXPECT_EQ(large.textLabel->geometry(), QRect(100, 111, 470, 92));

    SimpleMessageWindow simple(nullptr, 3);
    simple.Init();
    simple.setTitle("ignored");
    EXPECT_TRUE(simple.titleLabel->text().isEmpty());
    EXPECT_EQ(simple.textLabel->geometry(), QRect(90, 111, 280, 59));

    MessageCheckWindow check(nullptr, 6);
    // Init() does not make the check box; until CreateCheckBoxes() runs, both accessors have to
    // work without it.
    check.Init();
    EXPECT_FALSE(check.getChecked());
    check.setChecked(true); // no box: nothing
    EXPECT_FALSE(check.getChecked());
    check.CreateCheckBoxes();
    EXPECT_EQ(check.checkBox->pos(), QPoint(90, 163));
    check.setChecked(true);
    EXPECT_TRUE(check.getChecked());
}

TEST(MessageWindow, TenByEighteenUpdatesAreNotPainted) {
    MessageWindow w(nullptr, 7, false);
    struct Case {
        QSize size;
        bool painted;
    } cases[] = {{{10, 18}, false}, {{11, 18}, true}, {{10, 19}, true}};
    // Only an exact match of both width and height goes unpainted, so one pixel more either way
    // must paint. The target starts fully transparent, and pixel (2, 2) lies inside the region in
    // all three cases, so its alpha tells whether painting took place.
    for (const Case& c : cases) {
        QImage target(w.size(), QImage::Format_ARGB32);
        target.fill(0);
        // The region's corner lands at the target's origin.
        w.render(&target, QPoint(), QRegion(QRect(QPoint(150, 100), c.size)), {});
        EXPECT_EQ(qAlpha(target.pixel(2, 2)) != 0, c.painted) << c.size.width() << "x" << c.size.height();
    }
}

TEST(MessageWindow, FadeClosesAfterDelayPlusTwentySteps) {
    ManualTimers clock;
    MessageWindow w(nullptr, 7, false);
    w.Init();
    w.show();
    w.set_fade_time(2000);
    clock.advanceTo(2999);
    EXPECT_TRUE(w.isVisible());
    // The window closes 1000 ms after the delay. Twenty equal steps make that 50 ms each, so at
    // 2999 nineteen have run and 1 - 19 * 0.05 = 0.05 is left.
    EXPECT_NEAR(w.windowOpacity(), 0.05, 0.01);
    clock.advanceTo(3000);
    EXPECT_FALSE(w.isVisible());

    // 0 cancels a pending fade; a second call replaces the first.
    MessageWindow other(nullptr, 7, false);
    other.show();
    other.set_fade_time(3000);
    other.set_fade_time(0);
    clock.advanceBy(10000);
    EXPECT_TRUE(other.isVisible());
    other.set_fade_time(5000);
    other.set_fade_time(100);
    // 100 + 1000 = 1100 ms; had the 5000 ms call still counted, the window would stay until 6000.
    clock.advanceBy(1100);
    EXPECT_FALSE(other.isVisible());
}

TEST(MessageWindow, RaisesOneSecondAfterShowingAndStopsItsTimersWhenDeleted) {
    ManualTimers clock;
    auto w = std::make_unique<MessageWindow>(nullptr, 7, false);
    w->show();
    EXPECT_EQ(clock.runningCount(), 1);
    clock.advanceTo(1000);
    EXPECT_EQ(clock.runningCount(), 0);
    w->hide();
    w->show();
    w->set_fade_time(500);
    // One timer is the raise, started again by the second show, and the other is the fade. Both
    // are pending when the window is deleted.
    EXPECT_EQ(clock.runningCount(), 2);
    w.reset();
    EXPECT_EQ(clock.runningCount(), 0);
}

} // namespace
