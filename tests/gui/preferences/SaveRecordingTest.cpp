/*
 * Runs the save-recording dialog through its commander and checks the answer written back into the
 * command: a result and a name. SaveRig joins a recording root, the commander and a scripted
 * message box; a test passes run() a function that acts while the dialog is modal, and run()
 * returns once the dialog has ended. Result 1 stands for a delete; result 0 covers both a save,
 * which carries the name, and a dialog ended without an answer, whose name is empty.
 */
#include "gui/preferences/SaveRecordingWindow.h"
#include "gui/preferences/SaveRecordingWindowCommander.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/SkinCache.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"

#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Answers the delete confirmation as the message box commander would, from a script.
struct Confirmations : CommandTarget {
    explicit Confirmations(CommandTarget* parent) : CommandTarget(parent, "MessageBoxCommander") {}
    // The answer goes back through the command itself, so the sender can read it when execCommand
    // returns. In these scripts 3 is Yes and 4 is No; an empty script answers 4, which leaves the
    // dialog open.
    void execCommand(Command* command) override {
        if (command->type() != MessageBoxCmd::kTypeId)
            return;
        auto* box = static_cast<MessageBoxCmd*>(command);
        asked.push_back(box->text);
        EXPECT_EQ(box->boxType, MessageBoxCmd::YesNo);
        box->answer = answers.empty() ? 4 : answers.front();
        if (!answers.empty())
            answers.pop_front();
    }
    std::deque<int> answers;
    std::vector<QString> asked;
};

struct SaveRig {
    SaveRig() {
        root.addCommandTarget(&boxes);
        root.addCommandTarget(&commander);
    }
    // Reverse of the constructor, while root and both targets are still alive.
    ~SaveRig() {
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&boxes);
    }
    // Runs one dialog; `during` acts inside its modal run and must end it.
    SaveRecordingWindowCmd run(std::function<void(SaveRecordingWindow&)> during) {
        // execCommand below blocks in the modal loop, so the actions are queued first and run
        // inside that loop. Capturing locals by reference works because run() is still on the
        // stack then.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(commander.openDialog(), nullptr);
            during(*commander.openDialog());
            // A dialog left open would keep execCommand from returning and hang the test, so it is
            // reported and then ended with 0.
            if (commander.openDialog()->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                commander.openDialog()->done(0);
            }
        });
        SaveRecordingWindowCmd request;
        root.execCommand(&request);
        return request;
    }

    RecordingRoot root;
    Confirmations boxes{&root};
    SaveRecordingWindowCommander commander{&root, "SaveRecordingWindowCommander"};
};

void type(SaveRecordingWindow& w, const QString& text) {
    QTest::keyClicks(w.editName, text);
}

TEST(SaveRecording, SaveIsEnabledOnlyWithAName) {
    SaveRig rig;
    rig.run([](SaveRecordingWindow& w) {
        EXPECT_EQ(w.size(), QSize(415, 218));
        EXPECT_TRUE(w.editName->text().isEmpty());
        // The empty field shows: its frame differs from the bare window picture all around it.
        const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage bare = SkinCache::instance()
                                .image(QStringLiteral(":/res/transp/SaveRecordingWindow/background.png"))
                                .convertToFormat(QImage::Format_ARGB32);
        // 335 columns on two rows give 670 pixels; more than 603 must differ, which leaves room
        // for frame pixels that happen to match the picture.
        int framed = 0;
        int outline = 0;
        for (int x = 40; x < 375; ++x) {
            for (int y : {86, 117}) {
                ++outline;
                framed += shown.pixel(x, y) != bare.pixel(x, y);
            }
        }
        EXPECT_GT(framed, outline * 9 / 10) << framed << " of " << outline;
        EXPECT_EQ(w.focusWidget(), w.editName);
        EXPECT_FALSE(w.btnSave->isEnabled());
        type(w, "C");
        EXPECT_TRUE(w.btnSave->isEnabled());
        QTest::keyClick(w.editName, Qt::Key_Backspace);
        EXPECT_FALSE(w.btnSave->isEnabled());
        // The dialog has to end here, or run() reports it as still open.
        type(w, "Live");
        w.btnSave->click();
    });
}

TEST(SaveRecording, AnswersByKeyAndButton) {
    struct Case {
        const char* name;
        std::deque<int> confirmations;
        std::function<void(SaveRecordingWindow&)> act;
        int result;
        // The expected name in the answer; name above is the label for the trace.
        QString name_;
        int asked;
    } cases[] = {
        {"Return with no name does nothing, then with one saves it untrimmed",
         {},
         [](SaveRecordingWindow& w) {
             QTest::keyClick(w.editName, Qt::Key_Return);
             EXPECT_TRUE(w.isVisible());
             type(w, "Concert ");
             QTest::keyClick(w.editName, Qt::Key_Return);
         },
         0,
         "Concert ",
         0},
        {"delete, No keeps the dialog, then Yes deletes",
         {4, 3},
         [](SaveRecordingWindow& w) {
             type(w, "Take 2");
             w.btnDelete->click();
             EXPECT_TRUE(w.isVisible());
             EXPECT_EQ(w.editName->text(), "Take 2");
             w.btnDelete->click();
         },
         1,
         "Take 2",
         2},
        {"Escape asks the same question",
         {3},
         [](SaveRecordingWindow& w) { QTest::keyClick(w.editName, Qt::Key_Escape); },
         1,
         "",
         1},
        {"a close from outside",
         {},
         [](SaveRecordingWindow& w) {
             // The typed text is dropped: the answer's name stays empty although the field held
             // Half.
             type(w, "Half");
             w.close();
         },
         0,
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case keeps the count of questions from carrying over.
        SaveRig rig;
        rig.boxes.answers = c.confirmations;
        const SaveRecordingWindowCmd answer = rig.run(c.act);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.name, c.name_);
        ASSERT_EQ(int(rig.boxes.asked.size()), c.asked);
        for (const QString& text : rig.boxes.asked)
            EXPECT_EQ(text,
                      "Are you sure that you would like to delete\nthis recording on the Marendowle server?");
        EXPECT_FALSE(rig.commander.isBusy());
    }
}

TEST(SaveRecording, OneDialogAtATimeAndAQuitEndsIt) {
    SaveRig rig;
    SaveRecordingWindowCmd second;
    const SaveRecordingWindowCmd first = rig.run([&](SaveRecordingWindow& w) {
        type(w, "Show");
        // Sent from inside the first dialog's modal run, this returns with second unanswered
        // instead of opening another dialog.
        rig.root.execCommand(&second);
        EXPECT_TRUE(w.isVisible()) << "the running dialog is not disturbed";
        EXPECT_EQ(w.editName->text(), "Show");
        // The quit has to end the modal run, since nothing else in this function closes the
        // dialog.
        QuitCmd quit;
        rig.root.execCommand(&quit);
    });
    EXPECT_EQ(second.result, 0);
    EXPECT_TRUE(second.name.isEmpty());
    EXPECT_EQ(first.result, 0);
    EXPECT_TRUE(first.name.isEmpty()) << "a quit is no answer";
    EXPECT_FALSE(rig.commander.isBusy());
}

} // namespace
