/*
 * Sends commands into a test bench's root, clicks or closes the bar's widgets, and checks what
 * follows: label texts, preview pixels, the drawn status line, button states and the commands the
 * root has recorded. Commands executed on bench.root travel down to the bar; commands caused by
 * the bar are read back through executed() and executedCount(). Tests about a live broadcast call
 * bench.start() first, and globals that shape the broadcast are set before that call. State lives
 * in the bench, so where a table of cases shares one bench, its rows build on each other and their
 * order matters.
 */
#include "ControlBarFixture.h"

#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/TextStyle.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace {

// Reads from the Qt resources compiled into the program. A name that is not there gives a null
// image instead of an error.
QImage statusIcon(const char* name) {
    return QImage(QStringLiteral(":/res/transp/Icon/") + QString::fromLatin1(name));
}

// The status line as the bar draws it for the text, style and icon.
QImage statusLine(const char* text, const TextStyle& style, const char* icon) {
    // The expected picture comes from the same function the commander uses, so comparing with it
    // checks the choice of text, style and icon, not the drawing. The layout itself is checked in
    // IconAndTextSideBySideThirteenRowsHigh.
    return BroadcastDialogCommander::GenerateStatusImage(QString::fromLatin1(text), style, statusIcon(icon));
}

// The monitor's (or a hint's) status, as the tree hands it to the bar.
void sendStatus(ControlBarBench& bench, int kind, int counter = 0) {
    // The kind selects a group of lines and the counter one line inside that group.
    // KindsAndCountersPickTheirLines shows how the counter wraps.
    BroadcastStatusMessageCmd message;
    message.status = kind;
    message.textIndex = counter;
    bench.root.execCommand(&message);
}

// What xmllint reads from the saved settings file.
std::string savedItem(const std::string& file, const std::string& item) {
    // The path finds the item at any depth, and string() takes the text of the first match. With
    // no match it yields an empty text, so an absent item and an empty one look the same here.
    const std::string command = "xmllint --xpath 'string(//" + item + ")' '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<xmllint did not run>";
    // fgets hands over at most 255 characters at a time, so a long line arrives in pieces that the
    // loop joins again.
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    pclose(pipe);
    // The tool ends its output with a newline, which would make every comparison with a bare value
    // such as "2" fail.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The bench is not started: the read-outs follow the command between broadcasts too.
TEST(BroadcastDialogCommander, InfoReadOutsTakeOnlyTheirValidFields) {
    ControlBarBench bench;
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    struct Case {
        const char* name;
        double fps;
        int bandwidth, hours, minutes, seconds, cpu;
        const char *time, *fpsText, *bandwidthText, *cpuText;
    };
    // NaN compares false with every number, so a check for negative values alone would let it
    // through to the label.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows share one bench, and a field that is not valid must leave its label as the row
    // before left it. The first row therefore shows the initial texts. The second sets 05:70:03,
    // which also shows that 70 minutes are printed as given and not carried into the hours. The
    // third has negative time fields and still expects 05:70:03, while its bandwidth of 12 gets
    // through beside the NaN.
    const Case cases[] = {
        {"every field negative", -1, -1, -1, -1, -1, -1, "00:00:00", "0", "0", "0"},
        {"only the seconds", -1, -1, 5, 70, 3, -1, "05:70:03", "0", "0", "0"},
        {"a NaN frame rate", nan, 12, -1, -1, -1, -1, "05:70:03", "0", "12", "0"},
        {"all fields", 29.97, 800, 1, 2, 3, 45, "01:02:03", "29.97", "800", "45"},
        {"a NaN keeps the last rate", nan, -1, -1, -1, -1, -1, "01:02:03", "29.97", "800", "45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarSetInfoCmd info;
        info.frameRate = c.fps;
        info.bandwidth = c.bandwidth;
        info.hours = c.hours;
        info.minutes = c.minutes;
        info.seconds = c.seconds;
        info.processorLoad = c.cpu;
        bench.root.execCommand(&info);
        EXPECT_EQ(bar.lblTime->text().toStdString(), c.time);
        EXPECT_EQ(bar.lblFPS->text().toStdString(), c.fpsText);
        EXPECT_EQ(bar.lblBandWidth->text().toStdString(), c.bandwidthText);
        EXPECT_EQ(bar.lblCPU->text().toStdString(), c.cpuText);
    }
}

TEST(BroadcastDialogCommander, OnlyWholeBroadcastPicturesReachThePreviews) {
    ControlBarBench bench;
    // These two settings place the preview in the bar and not in its own window. They are set
    // before start(), and the assertion after it confirms the placement the rest of the test
    // depends on.
    bench.root.setGlobal("display_prewiev_result", "true");
    bench.root.setGlobal("display_prewiev_in_win_result", "false");
    bench.start();
    ASSERT_TRUE(bench.bar.isPreviewInBar());
    PreviewWindow& preview = *bench.bar.broadcastWindow()->preview;
    bench.bar.broadcastWindow()->show();
    // Lets the show and its first painting finish, so that later differences in the view come from
    // the preview commands.
    QCoreApplication::processEvents();
    // One 32-bit pixel. The rows with fewer bits use the same buffer, which is larger than they
    // need.
    const uint8_t grey[4] = {0x40, 0x40, 0x40, 0};
    struct Case {
        const char* name;
        const uint8_t* pixels;
        int width, height, bitsPerPixel, kind;
        bool shown;
    };
    // Each refused row breaks a single condition, so a failure points at one check. The accepted
    // picture has to stay last: once the grey is on screen, a wrongly accepted row would draw the
    // same grey again and before would still equal after.
    const Case cases[] = {
        {"12 bits", grey, 1, 1, 12, 2, false},      {"16 bits", grey, 1, 1, 16, 2, false},
        {"another tag", grey, 1, 1, 32, 1, false},  {"no pixels", nullptr, 1, 1, 32, 2, false},
        {"zero width", grey, 0, 1, 32, 2, false},   {"negative height", grey, 1, -1, 32, 2, false},
        {"a 32-bit broadcast picture", grey, 1, 1, 32, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = preview.viewImage();
        PreviewCmd command;
        command.data = c.pixels;
        command.width = c.width;
        command.height = c.height;
        command.bitsPerPixel = c.bitsPerPixel;
        command.kind = c.kind;
        bench.root.execCommand(&command);
        // A refused picture must leave the view identical pixel by pixel. For the accepted one the
        // centre is sampled, where the single source pixel must show as 0x40.
        const QImage after = preview.viewImage();
        if (c.shown)
            EXPECT_EQ(qRed(after.pixel(after.width() / 2, after.height() / 2)), 0x40);
        else
            EXPECT_EQ(after, before);
    }
    // One row alone combines 1x1 with 12 bits, so its line must appear exactly once. The line
    // gives the size and depth of the dropped picture.
    EXPECT_EQ(bench.root.logCount("preview picture 1x1, 12 bits, pixels: dropped"), 1);
}

TEST(BroadcastDialogCommander, LeftClicksSwapThePreviews) {
    ControlBarBench bench;
    bench.root.setGlobal("display_prewiev_result", "true");
    bench.root.setGlobal("display_prewiev_in_win_result", "false");
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    // The starting position with the preview in the bar. Without the preview the label moves 112
    // pixels left, to 36, and closing the big preview must bring it back to exactly 148.
    ASSERT_EQ(bar.lblTime->x(), 148);

    bench.bar.onPreviewLeftClick();
    EXPECT_TRUE(bench.bar.isPreviewInWindow());
    EXPECT_FALSE(bench.bar.isPreviewInBar());
    EXPECT_TRUE(bench.bar.previewWindow()->isVisible());
    EXPECT_FALSE(bar.isPreviewShown());
    EXPECT_EQ(bar.lblTime->x(), 148 - 112);

    // Closing the big preview brings the picture back into the bar.
    QCloseEvent close;
    // sendEvent delivers at once and does not take ownership, so an event on the stack is fine and
    // the results can be checked without running the event loop. The event comes back not accepted
    // because the window is hidden by the swap, not by Qt's own close.
    QCoreApplication::sendEvent(bench.bar.previewWindow(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(bench.bar.isPreviewInBar());
    EXPECT_FALSE(bench.bar.isPreviewInWindow());
    EXPECT_FALSE(bench.bar.previewWindow()->isVisible());
    EXPECT_TRUE(bar.isPreviewShown());
    EXPECT_EQ(bar.lblTime->x(), 148);
}

TEST(BroadcastDialogCommander, MinimizeAndRestore) {
    ControlBarBench bench;
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    bar.show();
    MinimizeButtonPressedCmd minimize;
    // The same command has an effect after start(), so this first call shows that the running
    // broadcast makes the difference.
    bench.root.execCommand(&minimize);
    EXPECT_FALSE(bar.isMinimized()) << "between broadcasts";

    bench.start();
    bench.root.execCommand(&minimize);
    EXPECT_TRUE(bar.isMinimized());

    // Show Ostrivane restores a minimized bar only while it is among the visible windows.
    MinimizeAllWindowsCmd showAll;
    // The main dialog does not report the bar among its visible windows yet, so the command is
    // logged but the bar stays minimized.
    bench.root.execCommand(&showAll);
    EXPECT_TRUE(bar.isMinimized());
    // 0x08 is the bit that makes the bar count as visible in the answer to GetVisibleWindowsCmd.
    bench.mainDialog.visible = 0x08;
    bench.root.execCommand(&showAll);
    EXPECT_FALSE(bar.isMinimized());
    // Both calls are logged, including the one that restored nothing.
    EXPECT_EQ(bench.root.logCount("Menu show pressed"), 2);
    // Once the bar is whole there is nothing to restore, so a further command must not ask for the
    // visible windows again. Comparing with the count taken before it proves that.
    const int queries = bench.root.executedCount(GetVisibleWindowsCmd::kTypeId);
    bench.root.execCommand(&showAll);
    EXPECT_EQ(bench.root.executedCount(GetVisibleWindowsCmd::kTypeId), queries) << "shown normally: only the line";
}

// Answers the message boxes the bar asks with one button, as the user would, and counts them.
struct AnsweringBoxes : CommandTarget {
    AnsweringBoxes(CommandTarget* root, int answer)
        : CommandTarget(root, "MessageBoxCommander"), answer(answer) {
        // The object registers itself with the root and its destructor takes it out again. It must
        // therefore be declared after the bench, so that it is destroyed while the root still
        // exists.
        root->addCommandTarget(this);
    }
    ~AnsweringBoxes() override { parent()->removeCommandTarget(this); }
    void execCommand(Command* command) override {
        // The root passes many kinds of command; the ones that are not message boxes are ignored.
        if (auto* box = dynamic_cast<MessageBoxCmd*>(command)) {
            ++asked;
            kind = box->boxType;
            // The answer goes back inside the command object, so the sender can read it as soon as
            // execCommand returns.
            box->answer = answer;
        }
    }
    int answer;
    int asked = 0;
    // The type of the latest box, or -1 while none has been asked.
    int kind = -1;
};

// A close from outside (the window manager's) never hides the bar, which is the broadcast's STOP:
// while live it asks whether to stop, and only Yes stops. The program's own close at its quit
// closes it.
TEST(BroadcastDialogCommander, ACloseFromOutsideAsksToStopAndNeverHidesTheBar) {
    struct Case {
        const char* name;
        MessageBoxAnswer answer;
        int stops;
    };
    // Closing the box with its cross must count as No: the broadcast goes on. Each answer gets a
    // fresh bench, so a stop in one case cannot influence the next.
    for (const Case& c : {Case{"yes", MessageBoxAnswer::Yes, 1}, Case{"no", MessageBoxAnswer::No, 0},
                          Case{"the box's cross", MessageBoxAnswer::Closed, 0}}) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        AnsweringBoxes boxes(&bench.root, int(c.answer));
        BroadcastWindow& bar = *bench.bar.broadcastWindow();
        bench.start();
        bar.show();
        // QWidget::close() returns false when the close event was ignored, which is how the bar
        // stays on screen.
        EXPECT_FALSE(bar.close());
        // Runs whatever was put off to the event loop, so that a late hide, question or stop is
        // seen by the checks below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bar.isVisible());
        EXPECT_EQ(boxes.asked, 1);
        EXPECT_EQ(boxes.kind, MessageBoxCmd::YesNo);
        EXPECT_EQ(bench.root.executedCount(StopBroadcastRequestCmd::kTypeId), c.stops);
    }
    ControlBarBench bench;
    AnsweringBoxes boxes(&bench.root, int(MessageBoxAnswer::Yes));
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    bench.start();
    bar.show();
    // The broadcast is live and the bar visible, exactly as in the cases above, so the quit alone
    // explains why no box is asked. The prepared Yes would not hide a mistake, since asked counts
    // any box.
    QuitCmd quit;
    bench.root.execCommand(&quit);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(boxes.asked, 0);
}

// The tray's Show Control Bar (and the minimise key) on a bar that is out of sight brings it back
// whole, and a bar minimised in one broadcast starts the next one whole.
TEST(BroadcastDialogCommander, AHiddenOrMinimisedBarComesBackWhole) {
    ControlBarBench bench;
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    bench.start();
    bar.show();
    bar.hide();
    MinimizeButtonPressedCmd show;
    // The command acts on what the user sees: on the hidden bar it shows it, and repeated on the
    // visible bar it minimizes it.
    bench.root.execCommand(&show);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(bar.isMinimized());

    bench.root.execCommand(&show);
    // An assertion, because the end of the test proves nothing unless the bar really was minimized
    // when the first broadcast stopped.
    ASSERT_TRUE(bar.isMinimized());
    bench.stop();
    bar.hide();
    bench.start();
    bar.show();
    EXPECT_FALSE(bar.isMinimized());
}

TEST(BroadcastDialogCommander, ChangedRegionIsSentAsCaptureArea) {
    ControlBarBench bench;
    // Building the bench already creates a region, but that must not be reported as a change. It
    // also means that the one command expected below comes from ApplyRegion.
    EXPECT_TRUE(bench.root.executed<CaptureAreaCmd>().empty()) << "the region made at initialisation";
    // A QRect built from two corner points includes both of them, so the width is 739 - 100 + 1 =
    // 640 and the height 529 - 50 + 1 = 480.
    bench.bar.cornerWindows().ApplyRegion(QRect(QPoint(100, 50), QPoint(739, 529)));
    const auto sent = bench.root.executed<CaptureAreaCmd>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].left, 100);
    EXPECT_EQ(sent[0].top, 50);
    EXPECT_EQ(sent[0].width, 640);
    EXPECT_EQ(sent[0].height, 480);
}

TEST(BroadcastDialogCommander, UnknownIdDoesNothing) {
    ControlBarBench bench;
    const std::string before = bench.root.logText();
    StartSourceCmd other;
    // Handed straight to the bar and not to the root, so any new log line would be the bar's own
    // doing.
    bench.bar.execCommand(&other);
    EXPECT_EQ(bench.root.logText(), before);
    EXPECT_FALSE(bench.bar.hasTimer());
}

TEST(BroadcastDialogCommander, RegistersWithTheStressTestAsControlBar) {
    ControlBarBench bench;
    // The registration is sent while the bench is being built, so no start is needed. The command
    // carries the commander's address, and comparing it shows that the bar registered itself.
    const auto tests = bench.root.executed<TestCmd>();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].commander, &bench.bar);
    EXPECT_EQ(tests[0].role, 3);
}

TEST(ModeButtons, EachButtonSavesItsEffectModeAndRequestsItsMode) {
    ControlBarBench bench;
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    struct Case {
        const char* name;
        EmbeddedButton* button;
        const char* effectMode;
        int mode;
    };
    // The saved value and the requested mode are separate numberings: CAMERA saves 2 but requests
    // 1, SCREEN saves 1 but requests 0, while 3D MIX uses 4 for both. Neither can be derived from
    // the other by a fixed offset.
    const Case cases[] = {
        {"CAMERA", bar.btnCamera, "2", 1},
        {"SCREEN", bar.btnScreen, "1", 0},
        {"2D MIX", bar.btn2DMix, "3", 2},
        {"3D MIX", bar.btn3DMix, "4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->click();
        // The file is read right after the click, so the setting must be on disk by the time
        // click() returns.
        EXPECT_EQ(savedItem(bench.root.folder() + "ostrivane_global.xml", "effect_mode"), c.effectMode);
        // The record keeps the modes of earlier rows as well, so the latest entry is the one this
        // click caused.
        const auto modes = bench.root.executed<BroadcastingModeCmd>();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.back().BroadcastingMode, c.mode);
        // The command came back down the tree and shows the mode.
        for (EmbeddedButton* button : {bar.btnCamera, bar.btnScreen, bar.btn2DMix, bar.btn3DMix})
            EXPECT_EQ(button->isDown(), button == c.button);
    }
    // No button stands for mode 3. The last row left 3D MIX down, and it must stay so.
    BroadcastingModeCmd three;
    three.BroadcastingMode = 3;
    bench.root.execCommand(&three);
    EXPECT_TRUE(bar.btn3DMix->isDown()) << "mode 3 changes no button";
}

// The camera alone shows none of the desktop: its capture frame goes, and the desktop modes bring
// it back; a frame the user's key hid stays hidden. A broadcast that starts on the camera shows no
// frame until a desktop mode is chosen.
TEST(ModeButtons, TheCameraModeTakesTheCaptureFrameAway) {
    ControlBarBench bench;
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    CornerWindowsContainer& frame = bench.bar.cornerWindows();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shown;
    };
    // One bench runs through all the steps, so each expectation depends on those before it. Two
    // things decide whether the frame is seen: whether it is wanted (the start, the stop and the
    // key change that) and whether the mode shows the desktop. For example, the key hides the
    // frame in 2D MIX, so going to the camera and on to 3D MIX leaves it hidden until the key is
    // used again.
    const Step steps[] = {
        {"the start on the camera",
         [&] {
             // The camera is chosen before the frame is requested, so the request has to be held
             // back. The next step shows that it is remembered: SCREEN alone brings the frame up.
             bar.btnCamera->click();
             bench.bar.showCaptureFrame();
         },
         false},
        {"SCREEN", [&] { bar.btnScreen->click(); }, true},
        {"CAMERA", [&] { bar.btnCamera->click(); }, false},
        {"CAMERA again", [&] { bar.btnCamera->click(); }, false},
        {"SCREEN", [&] { bar.btnScreen->click(); }, true},
        {"2D MIX", [&] { bar.btn2DMix->click(); }, true},
        {"the key hides it", [&] { bench.bar.CornerWindowsContainerShowRevert(); }, false},
        {"CAMERA and back",
         [&] {
             bar.btnCamera->click();
             bar.btn3DMix->click();
         },
         false},
        {"the key shows it", [&] { bench.bar.CornerWindowsContainerShowRevert(); }, true},
        {"the stop hides it", [&] { bench.bar.hideCaptureFrame(); }, false},
        {"and the next mode does not bring it back", [&] { bar.btnScreen->click(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The container's own flag and the real visibility of every corner piece are both checked,
        // so they cannot drift apart unnoticed.
        EXPECT_EQ(frame.isShow(), step.shown);
        for (CornerWindow* piece : frame.windows)
            EXPECT_EQ(piece->isVisible(), step.shown);
    }
}

TEST(ModeButtons, SimulatedPresses) {
    ControlBarBench bench;
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    struct Case {
        const char* name;
        int button;
        int modesSent;
        int stopsSent;
        bool modeButtonsReleased;
    };
    // The last column tells whether the press let go of the mode buttons first. SCREEN does so and
    // then sends one mode; STOP sends its request and leaves them as they were; ZOOM IN and the
    // number 9 change nothing.
    const Case cases[] = {
        {"SCREEN releases the others and clicks", BroadcastDialogCommander::ButtonScreen, 1, 0, true},
        {"STOP releases nothing first", BroadcastDialogCommander::ButtonStop, 0, 1, false},
        {"ZOOM IN clicks nothing", BroadcastDialogCommander::ButtonZoomIn, 0, 0, false},
        {"out of range", 9, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera button is put down again before each press, because an earlier row may have
        // released it. Whether it is still down afterwards is the sign that the mode buttons were
        // released.
        bench.bar.SetButtonState(BroadcastDialogCommander::ButtonCamera, Button::StateDown);
        // The rows share a bench, so the commands are counted as a difference from here and not
        // from zero.
        const size_t modes = bench.root.executed<BroadcastingModeCmd>().size();
        const int stops = bench.root.executedCount(StopBroadcastRequestCmd::kTypeId);
        bench.bar.SimulateButtonPress(c.button);
        EXPECT_EQ(bench.root.executed<BroadcastingModeCmd>().size() - modes, size_t(c.modesSent));
        EXPECT_EQ(bench.root.executedCount(StopBroadcastRequestCmd::kTypeId) - stops, c.stopsSent);
        EXPECT_EQ(bar.btnCamera->isDown(), !c.modeButtonsReleased);
        EXPECT_FALSE(bar.btnStop->isDown());
    }
}

TEST(StatusLine, KindsAndCountersPickTheirLines) {
    struct Line {
        const char* text;
        const TextStyle* style;
        const char* icon;
    };
    const Line lost{"LOST INTERNET CONNECTION", &TextStyle::style_status_red, "status_error.png"};
    const Line attempting{"ATTEMPTING TO RECONNECT", &TextStyle::style_status_yellow, "status_i_yellow.png"};
    const Line recording{"LOCAL MP4 STILL RECORDING", &TextStyle::style_status_green, "status_i_green.png"};
    const Line avoid{"AVOID SHARED CONNECTIONS", &TextStyle::style_status_yellow, "status_warning.png"};
    const Line closing{"TRY CLOSING OTHER APP", &TextStyle::style_status_yellow, "status_warning.png"};
    const Line perfect{"PERFECT STREAMING", &TextStyle::style_status_green, "status_perfect.png"};
    struct Case {
        const char* name;
        bool recordingAtStart;
        int kind;
        int counter;
        const Line* shown;
    };
    // A lost connection has three lines while recording and two otherwise, because the line about
    // the local recording would be untrue without one. The counter is taken modulo that number: 3
    // gives 3 % 3 = 0, the first line, while recording, but 3 % 2 = 1, the second line, without
    // it. The perfect line ignores the counter.
    const Case cases[] = {
        {"lost, recording, 0", true, 3, 0, &lost},
        {"lost, recording, 1", true, 3, 1, &attempting},
        {"lost, recording, 2", true, 3, 2, &recording},
        {"lost, recording, 3", true, 3, 3, &lost},
        {"lost, not recording, 2", false, 3, 2, &lost},
        {"lost, not recording, 3", false, 3, 3, &attempting},
        // -1 is 4294967295 unsigned: 0 modulo 3, 1 modulo 2.
        {"lost, recording, -1", true, 3, -1, &lost},
        {"lost, not recording, -1", false, 3, -1, &attempting},
        {"bandwidth, 4", true, 1, 4, &avoid},
        {"processor, 1", true, 2, 1, &closing},
        {"kind 7 keeps the line", true, 7, 0, &closing},
        {"fine", true, 0, 5, &perfect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBarBench bench;
        // Set before start(), so that the broadcast begins with or without a recording.
        bench.root.setGlobal("savetofile", c.recordingAtStart ? "true" : "false");
        bench.start();
        // An unknown kind keeps the line already shown, so a recognisable one has to be there
        // first: processor status with counter 1, which is the closing line.
        if (c.kind == 7) {
            BroadcastStatusMessageCmd before;
            before.status = 2;
            before.textIndex = 1;
            bench.root.execCommand(&before);
        }
        BroadcastStatusMessageCmd message;
        message.status = c.kind;
        message.textIndex = c.counter;
        bench.root.execCommand(&message);
        const QImage expected = BroadcastDialogCommander::GenerateStatusImage(
            QString::fromLatin1(c.shown->text), *c.shown->style, statusIcon(c.shown->icon));
        EXPECT_EQ(bench.bar.shownStatusImage(), expected);
    }
}

// The line never says all is well while the recording fails or a stream's connection is lost:
// the recorder's failure holds until it opens its next file, a lost connection until the writer
// reports it back, whatever the monitor's own status.
TEST(StatusLine, AFailedRecordingOrALostConnectionIsNeverPerfect) {
    const auto line = statusLine;
    const QImage perfect = line("PERFECT STREAMING", TextStyle::style_status_green, "status_perfect.png");
    const QImage notRecording =
        line("LOCAL MP4 NOT RECORDING", TextStyle::style_status_red, "status_error.png");
    const QImage lost = line("LOST INTERNET CONNECTION", TextStyle::style_status_red, "status_error.png");
    const QImage attempting =
        line("ATTEMPTING TO RECONNECT", TextStyle::style_status_yellow, "status_i_yellow.png");
    ControlBarBench bench;
    bench.root.setGlobal("savetofile", "true");
    bench.start();
    const auto status = [&](int kind, int counter = 0) { sendStatus(bench, kind, counter); };
    // An info command makes the bar bring its display up to date without carrying a new status.
    const auto readOut = [&] {
        ControlBarSetInfoCmd info;
        bench.root.execCommand(&info);
    };

    status(BroadcastDialogCommander::kRecordingFailedStatus);
    EXPECT_EQ(bench.bar.shownStatusImage(), notRecording);
    // The monitor reporting that all is well does not cancel the recorder's failure.
    status(0);
    EXPECT_EQ(bench.bar.shownStatusImage(), notRecording);
    // The third line of a lost connection would claim the recording goes on: it is skipped.
    status(3, 2);
    EXPECT_EQ(bench.bar.shownStatusImage(), lost);
    // With the recording failed the counter runs over two lines, so 3 gives the second. Over three
    // lines it would have wrapped to the first, LOST INTERNET CONNECTION.
    status(3, 3);
    EXPECT_EQ(bench.bar.shownStatusImage(), attempting);
    // Ends the monitor's lost connection before the new file opens, so that the failure alone
    // still keeps the perfect line away.
    status(0);
    LocalFileNameCmd opened;
    bench.root.execCommand(&opened);
    EXPECT_FALSE(bench.bar.isRecordingFailed());
    // The failure flag is checked straight after the file opens, the line only after the next
    // read-out, so no redraw is demanded of LocalFileNameCmd itself.
    readOut();
    EXPECT_EQ(bench.bar.shownStatusImage(), perfect);

    NotifyConnectionLostCmd gone;
    gone.level = 1;
    // The notice changes the line at once, and the status 0 that follows must not clear it.
    bench.root.execCommand(&gone);
    EXPECT_EQ(bench.bar.shownStatusImage(), lost);
    status(0);
    EXPECT_EQ(bench.bar.shownStatusImage(), lost);
    NotifyConnectionLostReconnectSuccessfullCmd back;
    back.level = 1;
    // No status or read-out follows: the reconnect notice by itself has to restore the line.
    bench.root.execCommand(&back);
    EXPECT_EQ(bench.bar.shownStatusImage(), perfect);

    // A new broadcast starts clean.
    status(BroadcastDialogCommander::kRecordingFailedStatus);
    // The failure is still standing at the stop, so the perfect line after the restart shows that
    // start() or stop() cleared it.
    bench.stop();
    bench.start();
    EXPECT_EQ(bench.bar.shownStatusImage(), perfect);
}

// The quality hint's advice replaces the perfect stream's line until the broadcast ends; the
// monitor's problems show over it while they last, and the next broadcast starts without it.
TEST(StatusLine, QualityAdviceStaysInPlaceOfThePerfectLine) {
    const auto line = statusLine;
    const QImage perfect = line("PERFECT STREAMING", TextStyle::style_status_green, "status_perfect.png");
    const QImage resolution =
        line("LOW FPS: LOWER RESOLUTION", TextStyle::style_status_yellow, "status_warning.png");
    const QImage quality = line("LOW FPS: LOWER QUALITY", TextStyle::style_status_yellow, "status_warning.png");
    const QImage cpu = line("CPU ABOVE 80%", TextStyle::style_status_yellow, "status_warning.png");
    ControlBarBench bench;
    bench.start();
    const auto status = [&](int kind, int counter = 0) { sendStatus(bench, kind, counter); };
    // The counter selects the advice: 0 is the lower resolution, 1 the lower quality.
    status(BroadcastDialogCommander::kQualityAdviceStatus, 0);
    EXPECT_EQ(bench.bar.shownStatusImage(), resolution);
    status(2, 0);
    EXPECT_EQ(bench.bar.shownStatusImage(), cpu);
    // When the processor problem ends, the earlier advice returns instead of the perfect line, so
    // it must have been kept underneath.
    status(0);
    EXPECT_EQ(bench.bar.shownStatusImage(), resolution);
    status(BroadcastDialogCommander::kQualityAdviceStatus, 1);
    EXPECT_EQ(bench.bar.shownStatusImage(), quality);
    status(BroadcastDialogCommander::kQualityAdviceStatus, 9);
    EXPECT_EQ(bench.bar.shownStatusImage(), quality) << "an unknown advice changes nothing";
    bench.stop();
    bench.start();
    EXPECT_EQ(bench.bar.shownStatusImage(), perfect);
}

TEST(StatusLine, IconAndTextSideBySideThirteenRowsHigh) {
    // The expected width is measured from drawn text, so the fonts must be installed before the
    // first text image is made.
    installToolkitFonts();
    const QImage icon = statusIcon("status_warning.png");
    // Also proves that the icon was found, since a null image has width 0 and the sums below would
    // be wrong.
    ASSERT_EQ(icon.width(), 13);
    const QImage text = TextStyle::style_status_yellow.GenerateTextImage(QStringLiteral("AVOID"));
    const QImage line = BroadcastDialogCommander::GenerateStatusImage(QStringLiteral("AVOID"),
                                                                      TextStyle::style_status_yellow, icon);
    // The width is the 13-pixel icon, a 4-pixel gap and the text. The gap covers columns 13 to 16,
    // so the transparent pixel checked at 13 + 1 lies inside it, and (6, 6) is the middle of the
    // icon.
    EXPECT_EQ(line.size(), QSize(13 + text.width() + 4, 13));
    EXPECT_EQ(line.pixel(6, 6), icon.pixel(6, 6));
    EXPECT_EQ(qAlpha(line.pixel(13 + 1, 0)), 0) << "the gap stays transparent";
    // A missing icon leaves the text alone, 4 pixels from the left.
    const QImage alone =
        BroadcastDialogCommander::GenerateStatusImage(QStringLiteral("AVOID"), TextStyle::style_status_yellow, {});
    // The same sum with an icon width of 0: the gap remains even though nothing stands before it.
    EXPECT_EQ(alone.width(), text.width() + 4);
}

} // namespace
