/*
 * Runs the update box through its commander, as a command sent to the root, and checks the result
 * code, the visible buttons, the layout and the commands it sends about other windows. The box is
 * modal, so a test cannot act after sending the request: BoxRig::run() queues the action first and
 * it fires inside the box's own event loop. VisibleWindows replies to the query about open windows
 * and records the requests to show them.
 */
#include "gui/account/UpdateBoxCommander.h"
#include "gui/account/UpdateWin.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Answers the visible-windows question as set, in place of the GUI root.
class VisibleWindows : public CommandTarget {
public:
    explicit VisibleWindows(CommandTarget* parent) : CommandTarget(parent, "VisibleWindows") {}
    void ReceivePacket(Packet*, int) override {}
    void execCommand(Command* command) override {
        // The reply is written into the command itself, so the sender finds it there once
        // execCommand() returns.
        if (command->type() == GetVisibleWindowsCmd::kTypeId)
            static_cast<GetVisibleWindowsCmd*>(command)->windows = mask;
        if (command->type() == ShowWindowsCmd::kTypeId)
            shown.push_back(static_cast<ShowWindowsCmd*>(command)->windows);
        CommandTarget::execCommand(command);
    }
    int mask = 0;
    std::vector<int> shown;
};

struct BoxRig {
    BoxRig() {
        root.setGlobal("update_host", "https://updates.example");
        root.addCommandTarget(&windows);
        root.addCommandTarget(&commander);
        // A plain widget takes the place of the release notes page, so nothing is loaded, and the
        // requested address is kept for the test to compare.
        commander.setNotesFactory([this](const QUrl& page) {
            notes.push_back(page.toString().toStdString());
            return new QWidget;
        });
    }
    // Both targets are members of this rig, so they are taken off the root before they are
    // destroyed.
    ~BoxRig() {
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&windows);
    }
    // Runs one request; `during` acts inside the modal run.
    int run(int suggest, std::function<void(UpdateWin&)> during) {
        // Queued before the request because execCommand() returns only when the box has ended. The
        // window is looked up when the timer fires, since it does not exist yet at this point.
        // Capturing by reference holds because run() is still on the stack then.
        QTimer::singleShot(0, [&] { during(*commander.window()); });
        UpdateBoxCmd box;
        box.message = "New things";
        box.versionText = "Your current version is 20.2.39";
        box.suggest = suggest;
        // Not one of the codes 0 to 3, so a remaining -1 means that no answer was written.
        box.result = -1;
        root.execCommand(&box);
        return box.result;
    }

    // Declared first because the two targets are built on it; members are destroyed in reverse
    // order, so it also outlives them.
    RecordingRoot root;
    VisibleWindows windows{&root};
    UpdateBoxCommander commander{&root, "UpdateBoxCommander"};
    std::vector<std::string> notes;
};

TEST(UpdateBox, OffersTheAnswersOfItsKindAndEndsWithTheirCodes) {
    // Install ends with 0, skip with 1 and remind with 2, while the cross, Escape, an outside
    // close and quitting all give 3. A suggest of 7 acts like 1: zero forces the update and these
    // other values offer it.
    struct Case {
        const char* name;
        int suggest;
        std::function<void(BoxRig&, UpdateWin&)> act;
        int result;
    } cases[] = {
        {"forced, install", 0, [](BoxRig&, UpdateWin& w) { w.btnOk->click(); }, 0},
        {"forced, cross", 0, [](BoxRig&, UpdateWin& w) { w.btnClose->click(); }, 3},
        {"suggested, skip", 1, [](BoxRig&, UpdateWin& w) { w.btnNo->click(); }, 1},
        {"suggested, remind", 7, [](BoxRig&, UpdateWin& w) { w.btnCancel->click(); }, 2},
        {"Escape", 1, [](BoxRig&, UpdateWin& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 3},
        {"closed from outside", 0, [](BoxRig&, UpdateWin& w) { w.close(); }, 3},
        {"quit", 1,
         [](BoxRig& rig, UpdateWin&) {
             // Sent from inside the modal run, so quitting has to end the open box rather than
             // wait for it.
             QuitCmd quit;
             rig.root.execCommand(&quit);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRig rig;
        int result = rig.run(c.suggest, [&](UpdateWin& w) {
            EXPECT_TRUE(w.btnClose->isVisible());
            EXPECT_TRUE(w.btnOk->isVisible());
            EXPECT_EQ(w.btnNo->isVisible(), c.suggest != 0);
            EXPECT_EQ(w.btnCancel->isVisible(), c.suggest != 0);
            EXPECT_EQ(w.labelMessage->text(), "New things");
            c.act(rig, w);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rig.commander.window(), nullptr);
        // One address per run, formed from the update_host global and a fixed path.
        EXPECT_EQ(rig.notes, (std::vector<std::string>{"https://updates.example/vry/releasenotes_mac.html"}));
    }
}

TEST(UpdateBox, LaysOutItsControls) {
    UpdateWin w(nullptr, UpdateWin::Suggested, new QWidget);
    EXPECT_EQ(w.size(), QSize(557, 503));
    EXPECT_EQ(w.btnNo->geometry(), QRect(110, 440, 128, 20));
    EXPECT_EQ(w.btnCancel->geometry(), QRect(250, 440, 128, 20));
    EXPECT_EQ(w.btnOk->geometry(), QRect(390, 440, 128, 20));
    EXPECT_EQ(w.btnClose->pos(), QPoint(500, 35));
    // A QRect made from two points includes both corners, so this label is 231 wide and 25 high.
    EXPECT_EQ(w.labelNewVersion->geometry(), QRect(QPoint(40, 68), QPoint(270, 92)));
    EXPECT_EQ(w.labelVersionText->geometry(), QRect(QPoint(40, 110), QPoint(270, 134)));
    EXPECT_EQ(w.webReleaseNotes->geometry(), QRect(40, 170, 470, 240));
    EXPECT_EQ(w.captionRect(), QRect(25, 0, 507, 60));
}

TEST(UpdateBox, ABusyBoxDropsRequestsAndHiddenWindowsStayHidden) {
    BoxRig rig;
    int second = 0;
    EXPECT_EQ(rig.run(1,
                      [&](UpdateWin& w) {
                          UpdateBoxCmd again;
                          again.result = -1;
                          // Arrives while the first box is still open. It is dropped instead of
                          // queued, so its result stays -1.
                          rig.root.execCommand(&again);
                          second = again.result;
                          w.btnCancel->click();
                      }),
              2);
    EXPECT_EQ(second, -1);
    // With no window reported visible, the box sends 0x01 and then 0; the dropped request adds
    // nothing to the list.
    EXPECT_EQ(rig.windows.shown, (std::vector<int>{0x01, 0}));

    rig.windows.shown.clear();
    // With 0x04 reported visible, the same kind of run sends no show command at all.
    rig.windows.mask = 0x04;
    rig.run(0, [](UpdateWin& w) { w.btnOk->click(); });
    EXPECT_TRUE(rig.windows.shown.empty());
}

} // namespace
