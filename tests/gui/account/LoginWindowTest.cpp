/*
 * Drives a real login window and checks where its controls sit, which key raises its key event and
 * what a close request does. A counter's handler is given to the window or to a button, the test
 * then acts on the widgets, and the count shows whether the event came through.
 */
#include "gui/account/LoginWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EventHandler.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Counter {
    void fired() { ++count; }
    int count = 0;
    EventHandler<Counter> handler{this, &Counter::fired};
};

TEST(LoginWindow, LaysOutItsControlsAndMasksThePassword) {
    LoginWindow w;
    EXPECT_EQ(w.size(), QSize(396, 276));
    EXPECT_EQ(w.editUsername->geometry(), QRect(138, 76, 148, 17));
    EXPECT_EQ(w.editPassword->geometry(), QRect(138, 101, 148, 16));
    EXPECT_EQ(w.editPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.btnLogin->geometry(), QRect(226, 152, 81, 20));
    EXPECT_EQ(w.btnCancel->geometry(), QRect(135, 152, 81, 20));
    EXPECT_EQ(w.btnRegister->geometry(), QRect(277, 217, 81, 20));
    EXPECT_EQ(w.btnForgot->pos(), QPoint(296, 98));
    EXPECT_EQ(w.btnClose->pos(), QPoint(340, 35));
    EXPECT_EQ(w.checkRememberMe->pos(), QPoint(135, 123));
    EXPECT_EQ(w.windowTitle(), "Ostrivane");
    // The points straddle the edges: x 25 and 370 are in, 24 and 371 out, y 62 in and 63 out. That
    // fits a rectangle at (25, 0), 346 wide and 63 high.
    for (const auto& [at, inside] : {std::pair{QPoint(25, 0), true},
                                     {QPoint(370, 62), true},
                                     {QPoint(24, 10), false},
                                     {QPoint(371, 10), false},
                                     {QPoint(30, 63), false}})
        EXPECT_EQ(w.captionRect().contains(at), inside) << at.x() << "," << at.y();
}

TEST(LoginWindow, ReturnFiresTheKeyEventAndKeypadEnterDoesNot) {
    LoginWindow w;
    Counter returns;
    QTest::keyClick(&w, Qt::Key_Return); // no event set: swallowed
    w.setKeyPressedEvent(&returns.handler);
    w.show();
    // The key goes to the child edit, so the count proves that Return typed in the password field
    // reaches the window's event.
    QTest::keyClick(w.editPassword, Qt::Key_Return);
    EXPECT_EQ(returns.count, 1);
    QTest::keyClick(w.editPassword, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returns.count, 1);
}

TEST(LoginWindow, AWindowManagerCloseIsTheCloseCross) {
    LoginWindow w;
    Counter closes;
    w.btnClose->setPressedEvent(&closes.handler);
    w.show();
    // QWidget::close() answers false when the close event is ignored: the request runs the cross's
    // handler and the window stays.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(closes.count, 1);
    EXPECT_TRUE(w.isVisible()) << "the commander decides";
}

} // namespace
