/*
 * Drives the about box through its commander, as the program does with an AboutCmd, and checks how
 * it looks, ends, opens links and is placed. The command runs the box modally and returns only
 * when it has ended, so whatever a test does to the open box is queued beforehand and runs inside
 * that modal loop. AboutRig joins the commander to a recording root, which keeps the commands, and
 * to a URL opener that notes addresses instead of opening them.
 */
#include "gui/account/AboutDialogCommander.h"
#include "gui/account/AboutWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The about commander under a recording root, with the links going to a recorder.
struct AboutRig {
    // The globals are set before initialize because the box takes its link text and addresses from
    // them. The opener reads opens at the time of the call, so a test can change it after building
    // the rig.
    AboutRig() {
        root.setGlobal("maker_site", "https://maker.example");
        root.setGlobal("maker_home", "https://home.example");
        root.addCommandTarget(&commander);
        commander.setUrlOpener([this](const QByteArray& url) {
            opened.push_back(url.toStdString());
            return opens;
        });
        commander.initialize();
    }
    // The commander is destroyed before the root, being declared after it, so the root must forget
    // it first.
    ~AboutRig() { root.removeCommandTarget(&commander); }

    // Runs the box for one AboutCmd; `during` acts inside the modal run, then the box is ended
    // with OK unless `during` ended it.
    void run(std::function<void(AboutWindow&)> during, QWidget* reference = nullptr) {
        // Queued before the command is executed, since execCommand blocks until the box ends. The
        // zero timer fires in the modal loop, while the captured arguments are still alive.
        QTimer::singleShot(0, [&] {
            during(*commander.window());
            // Most actions under test have already ended the box; a second OK is sent only if it
            // still runs, as otherwise the modal loop would never return.
            if (commander.isRunning())
                commander.window()->btnOK->click();
        });
        AboutCmd about;
        about.referenceWidget = reference;
        root.execCommand(&about);
    }

    RecordingRoot root;
    AboutDialogCommander commander{&root, "AboutDialogCommander"};
    std::vector<std::string> opened;
    bool opens = true;
};

// A key as the user presses it: to the control that has the focus, else to the box.
void pressKey(AboutWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : &w, key, modifiers);
}

TEST(AboutBox, ShowsTheProgramVersionFromTheFirstRequest) {
    AboutRig rig;
    // The window exists, hidden and filled in, before any AboutCmd has been executed.
    AboutWindow& box = *rig.commander.window();
    EXPECT_TRUE(box.isHidden());
    EXPECT_EQ(box.size(), QSize(396, 276));
    EXPECT_EQ(box.labelVersion->text(), "Version: 20.2.39");
    EXPECT_EQ(box.labelPoweredBy->text(), "Ostrivane powered by Marendowle");
    EXPECT_EQ(box.btnMarendowleLink->text(), "https://home.example");
    EXPECT_EQ(box.btnOK->pos(), QPoint(164, 207));
    EXPECT_EQ(box.btnClose->pos(), QPoint(340, 35));
    EXPECT_EQ(rig.root.executedCount(ShowInitializingProgressCmd::kTypeId), 1);
}

TEST(AboutBox, EndsByOkCloseOrQuitAndLinksLeaveItOpen) {
    struct Case {
        const char* name;
        bool opens;
        std::function<void(AboutRig&, AboutWindow&)> act;
        std::vector<std::string> opened;
        int errorBoxes;
    } cases[] = {
        {"OK", true, [](AboutRig&, AboutWindow& w) { w.btnOK->click(); }, {}, 0},
        {"close cross", true, [](AboutRig&, AboutWindow& w) { w.btnClose->click(); }, {}, 0},
        {"Return", true, [](AboutRig&, AboutWindow& w) { pressKey(w, Qt::Key_Return); }, {}, 0},
        {"Enter of the keypad",
         true,
         [](AboutRig&, AboutWindow& w) { pressKey(w, Qt::Key_Enter, Qt::KeypadModifier); },
         {},
         0},
        {"Escape", true, [](AboutRig&, AboutWindow& w) { pressKey(w, Qt::Key_Escape); }, {}, 0},
        {"quit",
         true,
         [](AboutRig& rig, AboutWindow&) {
             // Executed from inside the modal run, so the box has to end for the quit to go on.
             QuitCmd quit;
             rig.root.execCommand(&quit);
         },
         {},
         0},
        {"both links",
         true,
         [](AboutRig& rig, AboutWindow& w) {
             // The address expected for this link is the maker_site global followed by a fixed
             // path.
             w.btnLinkDetails->click();
             w.btnMarendowleLink->click();
             EXPECT_TRUE(rig.commander.isRunning());
         },
         {"https://maker.example/userguide/index.php?title=Mac_Release", "https://home.example"},
         0},
        {"a refused link",
         false,
         [](AboutRig& rig, AboutWindow& w) {
             // The opener notes the address before it answers false, so a refused link appears in
             // opened and also leads to one error box.
             w.btnMarendowleLink->click();
             EXPECT_TRUE(rig.commander.isRunning());
         },
         {"https://home.example"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AboutRig rig;
        rig.opens = c.opens;
        // Both flags start false, so a box that never came up fails the checks after the run.
        bool shown = false;
        bool endedByIt = false;
        rig.run([&](AboutWindow& w) {
            shown = w.isVisible() && w.isModal();
            c.act(rig, w);
            // Read before run clicks OK; afterwards the box would be hidden in every case.
            endedByIt = !w.isVisible();
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(endedByIt, c.opened.empty()) << "every case but the links ends the box itself";
        EXPECT_FALSE(rig.commander.isRunning());
        EXPECT_EQ(rig.opened, c.opened);
        // The error is posted to the root, so it is looked up there once the run is over.
        const auto boxes = rig.root.postedOf<MessageBoxCmd>();
        ASSERT_EQ(int(boxes.size()), c.errorBoxes);
        for (const MessageBoxCmd& box : boxes) {
            EXPECT_EQ(box.title, "Error");
            EXPECT_EQ(box.text, "Unable to open web page");
            EXPECT_EQ(box.boxType, MessageBoxCmd::Ok);
        }
    }
}

TEST(AboutBox, OpensCentredOnTheReferenceWindowsMonitor) {
    AboutRig rig;
    QWidget reference;
    // The window's own centre is at (109, 59), far from the middle of an ordinary monitor, so a
    // box centred on the window instead would be noticed.
    reference.setGeometry(10, 10, 200, 100);
    QRect at;
    // The geometry is taken while the box is open, after it has been placed.
    rig.run([&](AboutWindow& w) { at = w.geometry(); }, &reference);
    const QRect area = reference.screen()->availableGeometry();
    // QRect::center rounds to whole pixels, so odd and even sizes may differ by one.
    EXPECT_LE(std::abs(at.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(at.center().y() - area.center().y()), 1);
}

TEST(AboutBox, TenByEighteenUpdatesAreNotPainted) {
    AboutRig rig;
    AboutWindow& w = *rig.commander.window();
    // The two regions differ by a single row, which shows that the exact size decides and not a
    // lower limit somewhat above it.
    for (const auto& [size, painted] : {std::pair{QSize(10, 18), false}, {QSize(10, 19), true}}) {
        QImage target(w.size(), QImage::Format_ARGB32);
        target.fill(0);
        // Empty render flags leave out the window background and the child widgets, so only the
        // box's own painting can colour the image. The region's top left corner lands at the
        // image's origin, which puts pixel (2, 2) inside both regions.
        w.render(&target, QPoint(), QRegion(QRect(QPoint(150, 230), size)), {});
        EXPECT_EQ(qAlpha(target.pixel(2, 2)) != 0, painted) << size.height();
    }
}

} // namespace
