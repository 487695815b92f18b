/*
 * Runs modal message boxes through the commander and checks the answer that each request carries
 * afterwards. Since execCommand does not return until the box is closed, a test first queues a
 * During step, which then runs inside the box's event loop and clicks, types or closes. A step
 * that fails to end the box leaves the test waiting. Further tests cover the timed close, requests
 * made while a box is open, quitting, long texts and the box's place above its owner.
 */
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "gui/widgets/MessageWindow.h"

#include "Control/CommandCatalogue.h"

#include "ManualTimers.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// A root above the commander that answers GetMainWindowCmd with nothing and passes every other
// command to its children.
struct Root : CommandTarget {
    Root() : CommandTarget(nullptr, "Root") {}
};

// Runs a step inside the box's modal run, once the event loop is in it. Kept for the test's length:
// a step no run reached fails the test and goes with it, instead of running in a later test on a
// stack long gone.
class During {
public:
    // The zero timer needs a running event loop, so the object has to be created before the
    // blocking execCommand call. The lambda keeps this pointer, and m_scope as its context cancels
    // the timer when the object is destroyed.
    explicit During(std::function<void()> step) {
        QTimer::singleShot(0, &m_scope, [this, step = std::move(step)] {
            // Set before the step runs, so a step that leaves early through a failed ASSERT still
            // counts as reached.
            m_ran = true;
            step();
        });
    }
    ~During() { EXPECT_TRUE(m_ran) << "the box's run never reached its step"; }

private:
    QObject m_scope;
    bool m_ran = false;
};

MessageWindow* openBox(MessageBoxCommander& c) {
    return c.openWindow();
}

// Here the fade comes before the exit flag, while the command's constructor takes them the other
// way round.
std::unique_ptr<MessageBoxCmd> box(int type, int fade = 0, bool exitAfter = false) {
    return std::make_unique<MessageBoxCmd>(QString("Title"), QString("Text"), MessageBoxCmd::MBType(type), exitAfter,
                                           fade);
}

TEST(MessageBoxCommander, AnswersByButton) {
    struct Case {
        const char* name;
        int type;
        std::function<void(MessageWindow&)> act;
        int answer;
    } cases[] = {
        {"yes", 4, [](MessageWindow& w) { QTest::mouseClick(w.btnYes, Qt::LeftButton); }, 3},
        {"cross", 4, [](MessageWindow& w) { QTest::mouseClick(w.btnClose, Qt::LeftButton); }, 1},
        {"escape", 4, [](MessageWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 0},
        // Enter presses the row's first button: Ok of a notice, Yes of a question.
        {"return on a notice", 7, [](MessageWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }, 2},
        {"enter on a question", 4, [](MessageWindow& w) { QTest::keyClick(&w, Qt::Key_Enter); }, 3},
        {"type 9 shows Ok alone", 9,
         [](MessageWindow& w) {
             EXPECT_TRUE(w.btnCancel->isHidden());
             EXPECT_FALSE(w.btnOk->isHidden());
             QTest::mouseClick(w.btnOk, Qt::LeftButton);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        MessageBoxCommander commander(&root, "MessageBoxCommander");
        auto request = box(c.type);
        const During pending([&] {
            // A failed ASSERT inside a lambda leaves that lambda and not the test, so it protects
            // the dereference below without ending the loop over the cases.
            ASSERT_NE(openBox(commander), nullptr);
            c.act(*openBox(commander));
        });
        commander.execCommand(request.get());
        // By now the run is over, so the answer is final, and the commander must be free again
        // with no window left for the next request.
        EXPECT_EQ(request->answer, c.answer);
        EXPECT_FALSE(commander.isBusy());
        EXPECT_EQ(commander.openWindow(), nullptr);
    }
}

TEST(MessageBoxCommander, FadeEndsTheBoxWithZero) {
    // Installed before the commander exists, so the toolkit timers it starts land on this clock,
    // and destroyed after it.
    ManualTimers clock;
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto request = box(2, 2000);
    // A value no button gives, so the 0 expected below must have been written by the run.
    request->answer = 9;
    const During pending([&] {
        // With a fade of 2000 the box is still visible at 2999 and ends at 3000. Nothing else
        // closes it, so the run returns through the timer.
        clock.advanceTo(2999);
        EXPECT_NE(commander.openWindow(), nullptr);
        EXPECT_TRUE(commander.openWindow()->isVisible());
        clock.advanceTo(3000);
    });
    commander.execCommand(request.get());
    EXPECT_EQ(request->answer, 0);
}

TEST(MessageBoxCommander, RequestsWhileABoxIsOpenAreDropped) {
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto first = box(2);
    auto second = box(4, 0, true);
    MessageCheckBoxCmd check;
    // Gives the dropped request a known answer to compare with afterwards.
    check.answer = 0;
    const During pending([&] {
        MessageWindow* open = commander.openWindow();
        // Both calls are made from inside the first box's run and must return at once, leaving
        // that box in place. If the second request opened a box, its run would block here with
        // nobody to click it.
        commander.execCommand(second.get());
        commander.execCommand(&check);
        EXPECT_EQ(commander.openWindow(), open);
        EXPECT_EQ(QApplication::topLevelWidgets().count(open), 1);
        QTest::mouseClick(open->btnOk, Qt::LeftButton);
    });
    commander.execCommand(first.get());
    EXPECT_EQ(first->answer, 2);
    EXPECT_EQ(second->answer, 0);
    EXPECT_EQ(check.answer, 0);
}

TEST(MessageBoxCommander, CheckRequestAnswersWithItsOwnCaptions) {
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    MessageCheckBoxCmd check;
    check.boxType = 6;
    check.checkState = false;
    const During pending([&] {
        // The cast is not checked at run time. It holds because the open box was made by a check
        // request, which uses the window type with the extra button.
        auto* w = static_cast<MessageCheckWindow*>(commander.openWindow());
        ASSERT_NE(w, nullptr);
        for (Button* b : {w->btnYes, w->btnNo, w->btnCancel, w->btnContinue})
            EXPECT_FALSE(b->isHidden());
        EXPECT_TRUE(w->btnOk->isHidden());
        // The caption does not decide the button's identity: in this box the cancel button reads
        // "Never" and answers 5.
        QTest::mouseClick(w->btnCancel, Qt::LeftButton); // "Never"
    });
    commander.execCommand(&check);
    EXPECT_EQ(check.answer, 5);
    EXPECT_FALSE(check.checkState);
}

TEST(MessageBoxCommander, QuitInsideTheRunEndsTheBoxAndIgnoresItsExit) {
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto request = box(2, 0, true);
    QuitCmd quit;
    // The quit arrives while the request's own run is still on the stack. The box must close with
    // 0, and the request's exit flag must not take effect, which the captured output confirms.
    const During pending([&] { commander.execCommand(&quit); });
    testing::internal::CaptureStdout();
    commander.execCommand(request.get());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(request->answer, 0);
    EXPECT_FALSE(commander.isBusy());
    EXPECT_EQ(log.find("the program ends"), std::string::npos) << log;
}

TEST(MessageBoxCommander, ExitAfterLeavesThroughTheEventLoopWithOne) {
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto request = box(7, 0, true);
    QEventLoop loop;
    // The request runs from a timer so that an outer loop is already running when the box closes;
    // that loop's return value is then the exit code, 1. The step is queued inside the callback,
    // just before the call whose event loop is to run it.
    QTimer::singleShot(0, [&] {
        const During pending([&] { QTest::mouseClick(commander.openWindow()->btnOk, Qt::LeftButton); });
        commander.execCommand(request.get());
    });
    EXPECT_EQ(loop.exec(), 1);
    EXPECT_EQ(request->answer, 2);
    // The exit stays asked for, and every later event loop would return at once, until a run of
    // the application ends: end one here.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A message with a long path is shown whole: it takes the large box and its lines, broken inside
// the path, fit the text area above the buttons; a short one keeps the small box.
TEST(MessageBoxCommander, ALongTextIsShownWhole) {
    const QString path = QStringLiteral("/srv/recordings/Marendowle Ostrivane-20261219-053354_796/mp4/"
                                        "00013_000020261219-053354_796.mp4");
    const QString diskFull = QStringLiteral(
        "The recording could not be written to %1 (is the disk full?). The broadcast goes on.");
    struct Case {
        const char* name;
        QString text;
        bool large;
    } cases[] = {
        {"short", QStringLiteral("Login failed"), false},
        {"disk full", diskFull.arg(path), false},
        {"disk full, deep folder",
         diskFull.arg(
             QStringLiteral("/media/someone/External recordings disk/Videos/Ostrivane/2026/December") + path),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        MessageBoxCommander commander(&root, "MessageBoxCommander");
        auto request = std::make_unique<MessageBoxCmd>(QString("Error"), c.text, MessageBoxCmd::Ok, false, 0);
        const During pending([&] {
            MessageWindow& w = *commander.openWindow();
            EXPECT_EQ(w.isLarge(), c.large);
            const Label& label = *w.textLabel;
            EXPECT_TRUE(label.wordWrap());
            // The height of 100000 lets the text wrap freely, so the result is the room it needs
            // at the label's width. If a piece cannot be broken, the rectangle grows wider than
            // the label, which the width check catches.
            const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, label.width(), 100000),
                                                                  Qt::TextWordWrap, label.text());
            EXPECT_LE(needed.height(), label.height());
            EXPECT_LE(needed.width(), label.width());
            EXPECT_LT(label.geometry().bottom(), w.btnOk->y());
            // The label's text may contain zero-width spaces that let a path break across lines.
            // They are removed from a copy, since remove changes the string it is called on, and
            // the rest must equal the original message.
            EXPECT_EQ(QString(label.text()).remove(QChar(0x200B)), c.text);
            // Ends the run with the Ok answer without going through a button.
            w.done(2);
        });
        commander.execCommand(request.get());
    }
}

// The box belongs to the window the user is in: kept above it (its transient parent) and given the
// keyboard as it shows, not a second later.
TEST(MessageBoxCommander, TheBoxStaysAboveTheActiveWindowAndTakesTheKeyboard) {
    QWidget owner;
    owner.setGeometry(300, 200, 600, 500);
    owner.show();
    owner.activateWindow();
    // The box picks its owner from the active window, so the test cannot go on until the window
    // system has really activated this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto request = box(7);
    const During pending([&] {
        MessageWindow& w = *commander.openWindow();
        // The native window handle exists once the widget has been created on screen, and the
        // transient parent is a property of that handle.
        ASSERT_NE(w.windowHandle(), nullptr);
        EXPECT_EQ(w.windowHandle()->transientParent(), owner.windowHandle());
        // Over the owner, never wholly inside it.
        EXPECT_TRUE(owner.frameGeometry().intersects(w.frameGeometry()));
        EXPECT_FALSE(owner.frameGeometry().contains(w.frameGeometry()));
        // One pixel of tolerance covers the rounding when an odd width is halved.
        EXPECT_LE(std::abs(w.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 1000));
        // The key goes to the widget that would receive real typing, or to the box itself if
        // nothing has the focus, and must press Ok from there.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Return);
    });
    commander.execCommand(request.get());
    EXPECT_EQ(request->answer, 2);
}

TEST(MessageBoxCommander, TextsArePlain) {
    Root root;
    MessageBoxCommander commander(&root, "MessageBoxCommander");
    auto request = std::make_unique<MessageBoxCmd>(QString("<b>t</b>"), QString("<a href='x'>reply</a>"),
                                                   MessageBoxCmd::Ok, false, 0);
    const During pending([&] {
        MessageWindow* w = commander.openWindow();
        // A QLabel left at its default guesses the format from the text and would render this one
        // as a link, so the format has to be set explicitly and the markup must read back
        // unchanged.
        EXPECT_EQ(w->textLabel->textFormat(), Qt::PlainText);
        EXPECT_EQ(w->textLabel->text(), "<a href='x'>reply</a>");
        w->done(2);
    });
    commander.execCommand(request.get());
}

} // namespace
