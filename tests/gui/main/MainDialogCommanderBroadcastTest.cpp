/*
 * Drives an initialised main dialog through commands and control clicks, and checks what it posts,
 * logs and shows from going live to the finished stop. LiveRig hangs the dialog under a recording
 * root, so commands run there reach it and what it sends can be counted. Two clocks are moved by
 * hand and apart from each other: ManualTimers drives the tray's blinking, and now drives the
 * refresh of the statistics. A broadcast starts with StartBroadcastCmd and ends in two steps,
 * StopBroadcastFinishedCmd and then ShowMainDialogOnStop.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ManualTimers.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"
#include "capture/CaptureManager.h"

#include "Control/CommandCatalogue.h"
#include "monitoring/GuiStressTarget.h"
#include "support/root/RecordingRoot.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The main dialog, initialised, on the recording root, with its toolkit timers and its statistics
// on clocks the test moves. SaveRecording is counted.
class CountingDialog : public MainDialogCommander {
public:
    using MainDialogCommander::MainDialogCommander;
    // Stands in for the real offer, so a stop in a test only raises the count.
    void SaveRecording() override { ++saveOffers; }
    int saveOffers = 0;
};

// The timers and the root are declared before the dialog, so they exist when it is built and are
// still there when it goes.
struct LiveRig {
    LiveRig() : dialog(std::make_unique<CountingDialog>(&root, "MainDialogCommander")) {
        root.addCommandTarget(dialog.get());
        // Commands of these two types are kept whole, so that executed<>() can give back their
        // fields and not only their number.
        root.keepExecuted<ShowBackGroundProgressCmd>();
        root.keepExecuted<NotifyTotalQueueSizeCmd>();
        dialog->initialize();
        dialog->statistics().setClock([this] { return now; });
        // Drops the records gathered while the dialog was set up, so that tests count from here.
        root.clearRecords();
    }
    ~LiveRig() { close(); }
    void close() {
        // The root must let go of the dialog while it still exists. A test may call close() early;
        // the destructor's second call then finds a null pointer and does nothing.
        if (dialog)
            root.removeCommandTarget(dialog.get());
        dialog.reset();
    }

    MainWindow& window() { return *dialog->mainWindow(); }
    // Device rows then "No Camera", as the video-source list holds them.
    void setDevices(const std::vector<std::string>& types) {
        // The device list and the combo box are cleared and filled together, because a row number
        // has to mean the same device in both.
        dialog->videoDevices.clear();
        window().comboVideoSource->clear();
        for (size_t i = 0; i < types.size(); ++i) {
            CaptureDeviceInfo device;
            device.name = "Camera " + std::to_string(i);
            device.devicePath = "/dev/video" + std::to_string(i);
            device.type = types[i];
            dialog->videoDevices.push_back(device);
            window().comboVideoSource->addItem(QString::fromStdString(device.name),
                                               QString::fromStdString(device.devicePath));
        }
        window().comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
        // "No Camera" follows the last device, so its row equals the number of devices: row 1 with
        // one camera, row 0 with none.
        dialog->noCameraRow = int(types.size());
    }
    // Takes temporaries as well: the command lives until execCommand() has returned.
    void run(Command&& command) { root.execCommand(&command); }
    // Both steps of a stop in their order: first the broadcast is over, then the main dialog comes
    // back with the error code.
    void stopFinished(int errorCode) {
        run(StopBroadcastFinishedCmd());
        ShowMainDialogOnStop show;
        show.errorCode = errorCode;
        run(std::move(show));
    }
    // The value label at this place of the debug window.
    QString labelAt(int x, int y) {
        // Labels are found by position alone. A place without one returns a text of its own, so a
        // wrong coordinate shows up in the failed comparison.
        DebugStatsWindow& stats = *dialog->debugStatsWindow();
        for (size_t i = 0; i < stats.labelCount(); ++i)
            if (stats.label(i)->pos() == QPoint(x, y))
                return stats.label(i)->text();
        return QStringLiteral("no label");
    }

    ManualTimers timers;
    RecordingRoot root;
    double now = 1000;
    std::unique_ptr<CountingDialog> dialog;
};

const char kPressed[] = "MainDialogCommander:: Button broadcast pressed";

TEST(MainDialogGoLive, NoCameraAndAChannelPostOneRequestAndOneLine) {
    LiveRig rig;
    rig.setDevices({"WEB CAM"});
    rig.window().comboChannel->addItem(QStringLiteral("a"));
    // Row 1 is "No Camera", behind the single device in row 0.
    rig.window().comboVideoSource->setCurrentRow(1);
    rig.window().btnBroadcast->click();
    EXPECT_EQ(rig.root.postedCount(StartBroadcastRequestCmd::kTypeId), 1);
    EXPECT_EQ(rig.root.posted().size(), 1u);
    EXPECT_EQ(rig.root.logCount(kPressed), 1);

    // A press while the start runs asks again; the root decides.
    rig.root.clearRecords();
    rig.dialog->onbtnBroadcastPressed();
    // Two more ways to press, the handler itself and the stress interface, post one request each.
    // The cast to a reference throws if the dialog does not implement that interface.
    dynamic_cast<GuiStressTarget&>(*rig.dialog).pressGoLive();
    EXPECT_EQ(rig.root.postedCount(StartBroadcastRequestCmd::kTypeId), 2);
}

TEST(MainDialogGoLive, OnlyTheExactHdvTypeNameWarnsInsteadOfStarting) {
    struct Case {
        const char* type;
        int boxes;
        int requests;
    };
    // The type has to match in full: a trailing space or a missing last letter makes it another
    // type, which starts as usual.
    const Case cases[] = {{"HD CAM", 1, 0}, {"HD CAM ", 0, 1}, {"HD CA", 0, 1}, {"DV CAM", 0, 1}};
    LiveRig rig;
    rig.window().comboChannel->addItem(QStringLiteral("a"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        rig.setDevices({c.type});
        rig.window().comboVideoSource->setCurrentRow(0);
        rig.root.clearRecords();
        // One rig serves all cases, so the line count is taken before each press and compared as a
        // difference. A press that ends in the warning adds no line.
        const int lines = rig.root.logCount(kPressed);
        rig.dialog->onbtnBroadcastPressed();
        EXPECT_EQ(rig.root.postedCount(StartBroadcastRequestCmd::kTypeId), c.requests);
        const std::vector<MessageBoxCmd> boxes = rig.root.postedOf<MessageBoxCmd>();
        ASSERT_EQ(int(boxes.size()), c.boxes);
        EXPECT_EQ(rig.root.logCount(kPressed), lines + c.requests);
        if (c.boxes) {
            EXPECT_EQ(boxes[0].boxType, MessageBoxCmd::Ok);
            EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
            EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Ostrivane does not support")));
            EXPECT_FALSE(boxes[0].exitAfter);
            EXPECT_EQ(boxes[0].fadeTime, 0);
        }
    }
}

TEST(MainDialogGoLive, WithoutAChannelTheTrayEntryDoesNothing) {
    LiveRig rig;
    rig.setDevices({});
    // Row 0 is "No Camera", a source the first test starts with, so the empty channel list is what
    // holds the start back here.
    rig.window().comboVideoSource->setCurrentRow(0);
    rig.window().actGoLive->trigger();
    // The start key is bound by the same condition as the tray entry.
    rig.dialog->callbackHotkeyStartPressed();
    EXPECT_TRUE(rig.root.posted().empty());
    EXPECT_EQ(rig.root.logCount(kPressed), 0);
}

TEST(MainDialogGoLive, BroadcastModeLocksFiveControlsAndShowsTheChatPage) {
    LiveRig rig;
    MainWindow& w = rig.window();
    const std::vector<QWidget*> locked = {w.btnSettings, w.btnSignout, w.comboChannel, w.btnClose,
                                          w.btnTabBroadcast};
    // The count before the switch is kept, so that earlier selections of the chat page do not
    // matter.
    const int chatLines = rig.root.logCount("Tab chat selected");
    rig.dialog->setBroadcastMode(true);
    for (QWidget* control : locked)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(w.currentPage, MainWindow::PageChat);
    EXPECT_EQ(rig.root.logCount("Tab chat selected"), chatLines + 1);

    const int broadcastLines = rig.root.logCount("Tab broadcast selected");
    // Leaving the mode undoes both effects: the five controls are free again and the broadcast
    // page returns, with one log line of its own.
    rig.dialog->setBroadcastMode(false);
    for (QWidget* control : locked)
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(w.currentPage, MainWindow::PageBroadcast);
    EXPECT_EQ(rig.root.logCount("Tab broadcast selected"), broadcastLines + 1);
}

// Going live turns the window to the chat page whether it is on screen or hidden at the time (the
// start's waiting window) and shown again: the chat view is up and no broadcast control is left.
TEST(MainDialogGoLive, TheChatPageShowsAloneOnScreenOrAtTheNextShow) {
    for (const bool hiddenMeanwhile : {false, true}) {
        SCOPED_TRACE(hiddenMeanwhile ? "hidden, then shown" : "on screen");
        LiveRig rig;
        MainWindow& w = rig.window();
        w.show();
        w.btnTabBroadcast->click();
        // The broadcast page must really be up first; otherwise its controls being invisible at
        // the end would prove nothing.
        ASSERT_TRUE(w.btnBroadcast->isVisible());
        if (hiddenMeanwhile)
            w.hide();
        rig.dialog->setBroadcastMode(true);
        // For the case on screen this changes nothing; for the hidden one it is the next show, at
        // which the page chosen meanwhile must appear.
        w.show();
        EXPECT_TRUE(w.mainView->isVisible());
        EXPECT_FALSE(w.adView->isVisible());
        for (QWidget* control : w.pageWidgets(MainWindow::PageBroadcast))
            EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
    }
}

// The tray image against the image of the path, pixel for pixel.
bool trayShows(MainWindow& window, const char* path) {
    // Both images are brought to 32 by 32 in one pixel format, since images of different size or
    // format do not compare reliably. The null checks keep two images that failed to load from
    // counting as equal.
    const QImage shown = window.trayIcon->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(QString::fromLatin1(path)).scaled(32, 32).convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && !expected.isNull() && shown == expected;
}

const char kOn[] = ":/res/transp/ostrivane-icon-mac-menubar-on.png";
const char kOff[] = ":/res/transp/ostrivane-icon-mac-menubar-off.png";
const char kIdle[] = ":/res/transp/vry.png";

TEST(MainDialogStartStop, TheTrayBlinksWhileLiveAndTheNextBroadcastGoesOnWithThePhase) {
    LiveRig rig;
    // If the two pictures had the same centre pixel, the phases below might not be told apart, so
    // this is settled first.
    ASSERT_NE(QImage(QString::fromLatin1(kOn)).pixel(16, 16),
              QImage(QString::fromLatin1(kOff)).pixel(16, 16));
    rig.run(StartBroadcastCmd());
    ASSERT_NE(rig.dialog->blinkTimer(), nullptr);
    std::vector<std::string> seen;
    // Names the picture now in the tray by its path; "other" stands for none of the three.
    const auto shown = [&] {
        for (const char* path : {kOn, kOff, kIdle})
            if (trayShows(rig.window(), path))
                return std::string(path);
        return std::string("other");
    };
    // One tick per 1000 ms gives on, off, on.
    for (int tick = 0; tick < 3; ++tick) {
        rig.timers.advanceBy(1000);
        seen.push_back(shown());
    }
    // The stop falls halfway to the fourth tick, with the timer still running. The idle picture
    // must replace the lit one, and no timer may remain.
    rig.timers.advanceBy(500);
    rig.stopFinished(0);
    seen.push_back(shown());
    EXPECT_EQ(seen, (std::vector<std::string>{kOn, kOff, kOn, kIdle}));
    EXPECT_EQ(rig.dialog->blinkTimer(), nullptr);
    EXPECT_EQ(rig.timers.runningCount(), 0);

    // Three ticks left the phase on off.
    rig.run(StartBroadcastCmd());
    rig.timers.advanceBy(1000);
    EXPECT_EQ(shown(), kOff);
    // A second start without a stop keeps one timer.
    rig.run(StartBroadcastCmd());
    EXPECT_EQ(rig.timers.runningCount(), 1);
    // The dialog goes away in the middle of a broadcast and has to take its timer with it; the
    // timers belong to the rig and can still be counted afterwards.
    rig.close();
    EXPECT_EQ(rig.timers.runningCount(), 0);
}

TEST(MainDialogStartStop, TitleTrayMenuAndStartKeyFollowTheBroadcast) {
    LiveRig rig;
    MainWindow& w = rig.window();
    w.comboChannel->addItem(QStringLiteral("a"));
    rig.run(StartBroadcastCmd());
    EXPECT_TRUE(rig.dialog->broadcasting);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ostrivane Main Panel"));
    EXPECT_EQ(w.windowIconText(), QStringLiteral("Ostrivane Main Panel"));
    EXPECT_FALSE(w.actGoLive->isEnabled());
    EXPECT_TRUE(w.actStop->isEnabled());
    EXPECT_FALSE(w.btnSignout->isEnabled());
    EXPECT_EQ(w.currentPage, MainWindow::PageChat);
    EXPECT_EQ(rig.root.logCount("MainDialogCommander::onStartBroadcastCmd"), 1);
    // No drain is being measured yet; the base is set later, when StopBroadcastBreakSourceCmd
    // arrives.
    EXPECT_DOUBLE_EQ(rig.dialog->backgroundProgressBase(), -1.0);

    // The stop carries an error, and the title, the tray entries and the sign-out button still go
    // back to their idle state.
    rig.stopFinished(1);
    EXPECT_FALSE(rig.dialog->broadcasting);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Marendowle Ostrivane"));
    EXPECT_EQ(w.windowIconText(), QStringLiteral("Marendowle Ostrivane"));
    EXPECT_TRUE(w.actGoLive->isEnabled());
    EXPECT_FALSE(w.actStop->isEnabled());
    EXPECT_TRUE(w.btnSignout->isEnabled());
    EXPECT_EQ(rig.root.logCount("MainDialogCommander::onStopBroadcastCmd"), 1);
}

// Answers the message boxes with one button, as the user would, and keeps their titles.
struct AnsweringBoxes : CommandTarget {
    AnsweringBoxes(CommandTarget* root, MessageBoxAnswer answer)
        : CommandTarget(root, "MessageBoxCommander"), answer(answer) {
        // Joins the root on construction and leaves it on destruction, so the object must be
        // declared after the rig, to be destroyed before the root.
        root->addCommandTarget(this);
    }
    ~AnsweringBoxes() override { parent()->removeCommandTarget(this); }
    void execCommand(Command* command) override {
        // Commands that are not message boxes pass by without a trace.
        if (auto* box = dynamic_cast<MessageBoxCmd*>(command)) {
            asked.push_back(box->title.toStdString() + " / " + std::to_string(box->boxType));
            // The answer travels back in the command itself, where the sender can read it once
            // execCommand() has returned.
            box->answer = int(answer);
        }
    }
    MessageBoxAnswer answer;
    std::vector<std::string> asked;
};

// The window manager's close on the main window while live asks, as the bar's close does, whether
// to stop; only Yes stops, and the window stays either way. Idle, the close is the window's ✕.
TEST(MainDialogStartStop, TheWindowManagersCloseWhileLiveAsksWhetherToStop) {
    // Built in the same form as the entries of asked: the title, then the type of the box.
    const std::string question = "Stop broadcasting? / " + std::to_string(MessageBoxCmd::YesNo);
    for (const auto& [answer, stops] :
         {std::pair{MessageBoxAnswer::Yes, 1}, std::pair{MessageBoxAnswer::No, 0}}) {
        SCOPED_TRACE(stops);
        LiveRig rig;
        AnsweringBoxes boxes(&rig.root, answer);
        MainWindow& w = rig.window();
        w.comboChannel->addItem(QStringLiteral("a"));
        rig.run(StartBroadcastCmd());
        w.show();
        // A false result means that the window refused the close, whatever the answer will be.
        EXPECT_FALSE(w.close());
        // Lets work queued by the close run before the results are checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(boxes.asked, std::vector<std::string>{question});
        EXPECT_EQ(rig.root.executedCount(StopBroadcastRequestCmd::kTypeId), stops);
    }
}

TEST(MainDialogStartStop, OnlyAStopWithoutErrorOffersTheRecordingAndBothShowTheMainWindow) {
    for (const int code : {0, 1, 7}) {
        SCOPED_TRACE(code);
        LiveRig rig;
        // Has to be asked for before the stop, since the mask of the window command is read from
        // the kept copy below.
        rig.root.keepExecuted<ShowWindowsCmd>();
        rig.run(StartBroadcastCmd());
        rig.dialog->debugStatsWindow()->show();
        rig.dialog->waitingWindow()->show();
        rig.run(StopBroadcastFinishedCmd());
        // The debug window is already gone after the first step, before the error code is known.
        EXPECT_FALSE(rig.dialog->debugStatsWindow()->isVisible());
        ShowMainDialogOnStop show;
        show.errorCode = code;
        rig.run(std::move(show));
        // Code 0 offers the recording once and hides the waiting window; codes 1 and 7 offer
        // nothing and leave that window up.
        EXPECT_EQ(rig.dialog->saveOffers, code == 0 ? 1 : 0);
        EXPECT_EQ(rig.dialog->waitingWindow()->isVisible(), code != 0);
        const std::vector<ShowWindowsCmd> shown = rig.root.executed<ShowWindowsCmd>();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].windows, 0x04);
    }
}

TEST(MainDialogStartStop, AStopWithoutAStartOnlySkipsTheTimer) {
    LiveRig rig;
    // There is no timer to end, yet the idle picture and the idle title are set as after any stop.
    rig.run(StopBroadcastFinishedCmd());
    EXPECT_EQ(rig.dialog->blinkTimer(), nullptr);
    EXPECT_TRUE(trayShows(rig.window(), kIdle));
    EXPECT_EQ(rig.window().windowTitle(), QStringLiteral("Marendowle Ostrivane"));
}

// The capture devices a hot-plug rebuild finds.
class PluggedDevices : public CaptureManager {
public:
    // Replaces the caller's list with a copy of the devices plugged in so far, so a path counts as
    // known only after plug().
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override { list = devices; }
    void plug(const char* path) {
        CaptureDeviceInfo device;
        device.name = path;
        device.devicePath = path;
        device.type = "WEB CAM";
        devices.push_back(device);
    }
    std::vector<CaptureDeviceInfo> devices;
};

TEST(MainDialogStartStop, HotPlugWaitsForTheStopWhileLiveAndNeedsAVisibleWindowWhileIdle) {
    LiveRig rig;
    auto devices = std::make_shared<PluggedDevices>();
    rig.root.setCaptureManager(devices);
    const auto plug = [&](const char* path, int state) {
        DeviceStateEventCmd event;
        event.path = path;
        event.state = state;
        rig.run(std::move(event));
    };
    // The path chosen before any event, against which the steps without effect are compared.
    const std::string stored = rig.dialog->devicePathToSelect();
    rig.run(StartBroadcastCmd());
    plug("/dev/video4", 0);
    // While live the event only leaves a mark, and the selection stays. The finished stop then
    // clears the mark.
    EXPECT_TRUE(rig.dialog->deviceListChanged);
    EXPECT_EQ(rig.dialog->devicePathToSelect(), stored);
    rig.run(StopBroadcastFinishedCmd());
    EXPECT_FALSE(rig.dialog->deviceListChanged);

    // Idle and hidden: nothing.
    rig.window().hide();
    plug("/dev/video5", 0);
    EXPECT_EQ(rig.dialog->devicePathToSelect(), stored);
    EXPECT_FALSE(rig.dialog->deviceListChanged);

    // Idle and visible: the new device is the one to select; other events and unknown paths
    // change nothing.
    rig.window().show();
    devices->plug("/dev/video5");
    devices->plug("/dev/video6");
    // Both new devices are in the list, but the event names the second, and that path becomes the
    // selection.
    plug("/dev/video6", 0);
    EXPECT_EQ(rig.dialog->devicePathToSelect(), "/dev/video6");
    // None of these three paths is in the device list, and the states differ as well; /dev/video6
    // stays selected.
    plug("/dev/nothing", 1);
    plug("/dev/video7", 2);
    plug("/dev/video8", -1);
    EXPECT_EQ(rig.dialog->devicePathToSelect(), "/dev/video6");
    EXPECT_FALSE(rig.dialog->deviceListChanged);
}

// The statistics as the main window shows them.

OutPutInfoCmd output(int64_t bytes) {
    OutPutInfoCmd info;
    info.first = 25000;
    info.second = 70;
    info.bytes = bytes;
    info.third = 2800;
    return info;
}

TEST(MainDialogStatistics, TwoNoticesTwentyMillisecondsApartRefreshOnce) {
    LiveRig rig;
    rig.dialog->debugStatsWindow()->show();
    rig.run(output(20480));
    EXPECT_EQ(rig.labelAt(230, 58), "20480");
    rig.now += 20;
    rig.run(output(20481));
    // The 20481 bytes are stored but would read 20KB, so the old text shows that no refresh took
    // place at 1020.
    EXPECT_EQ(rig.labelAt(230, 58), "20480");
    EXPECT_EQ(rig.root.executedCount(NotifyTotalQueueSizeCmd::kTypeId), 1);
    // This makes 50 ms since the refresh at 1000. The third size appears, and the total goes out a
    // second time, once for each refresh.
    rig.now += 30;
    rig.run(output(20971521));
    EXPECT_EQ(rig.labelAt(230, 58), "20MB");
    EXPECT_EQ(rig.labelAt(230, 26), "25.0000");
    EXPECT_EQ(rig.labelAt(230, 10), "2800");
    EXPECT_EQ(rig.root.executedCount(NotifyTotalQueueSizeCmd::kTypeId), 2);
}

TEST(MainDialogStatistics, TheWindowShowsEachFigureAtItsPlace) {
    LiveRig rig;
    rig.dialog->debugStatsWindow()->show();
    ControlBarSetInfoCmd bar;
    bar.frameRate = 30;
    bar.bandwidth = 900;
    rig.run(std::move(bar));
    NotifyCameraDropFramesCmd camera;
    camera.device_dropped = 3;
    rig.run(std::move(camera));
    NotifyVideoEncoderQueueSizeCmd venc;
    venc.queueSize = 6;
    rig.run(std::move(venc));
    NotifyMemoryInfoCmd memory;
    memory.packetMemoryKb = 512;
    memory.usedKb = 1024;
    memory.totalKb = 2048;
    rig.run(std::move(memory));
    // The notices before this share one instant. The last one comes 50 ms later and brings the
    // refresh that puts all stored figures on the labels.
    rig.now += 50;
    ControlBarSetInfoCmd rateless;
    // The negative rate leaves the 30 in place, while the bandwidth in the same notice changes
    // from 900 to 500.
    rateless.frameRate = -1.0;
    rateless.bandwidth = 500;
    rig.run(std::move(rateless));
    EXPECT_EQ(rig.labelAt(50, 10), "30");
    EXPECT_EQ(rig.labelAt(50, 26), "500");
    EXPECT_EQ(rig.labelAt(10, 88), "SourceD: 3");
    EXPECT_EQ(rig.labelAt(155, 10), "6");
    EXPECT_EQ(rig.labelAt(110, 88), "QSizeAll: 6");
    // Sizes arrive in kilobytes and are shown in units of 1024 with one decimal: 512 reads 0.5M.
    EXPECT_EQ(rig.labelAt(190, 88), "Mem-alloc: 0.5M");
    EXPECT_EQ(rig.labelAt(310, 88), "Mem-usage: 1.0M/2.0M");
    EXPECT_EQ(rig.labelAt(10, 10), "Fps:");
}

TEST(MainDialogStatistics, AHiddenWindowKeepsItsTextsAndStillReportsTheTotal) {
    LiveRig rig;
    NotifyProcessorQueueSizeCmd proc;
    proc.queueSize = 12;
    rig.run(std::move(proc));
    rig.run(output(100));
    // The 100 bytes are stored, but the debug window was not shown, so its label keeps the
    // starting text.
    EXPECT_EQ(rig.labelAt(230, 58), "0");
    const std::vector<NotifyTotalQueueSizeCmd> totals = rig.root.executed<NotifyTotalQueueSizeCmd>();
    // Both notices arrive at the same instant, so the total is reported once, not twice.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].totalQueueSize, 12);
}

TEST(MainDialogStatistics, TheDrainShowsInTheWaitingWindowUntilTheStopFinished) {
    LiveRig rig;
    rig.run(StartBroadcastCmd());
    NotifyProcessorQueueSizeCmd proc;
    proc.queueSize = 200;
    // A copy is sent, so that proc can be used again with a smaller size.
    rig.run(NotifyProcessorQueueSizeCmd(proc));
    // The output notice triggers the refresh that brings the total to 200; the next command takes
    // that total as the base of the drain.
    rig.run(output(0));
    rig.run(StopBroadcastBreakSourceCmd());
    EXPECT_DOUBLE_EQ(rig.dialog->backgroundProgressBase(), 200.0);
    proc.queueSize = 50;
    rig.run(NotifyProcessorQueueSizeCmd(proc));
    // Without the 50 ms the smaller queue would not reach the total, and no progress would be
    // sent.
    rig.now += 50;
    rig.run(output(0));
    const std::vector<ShowBackGroundProgressCmd> progress = rig.root.executed<ShowBackGroundProgressCmd>();
    ASSERT_EQ(progress.size(), 1u);
    // 50 of 200 are left, so 75 percent is done.
    EXPECT_DOUBLE_EQ(progress[0].percent, 75.0);
    EXPECT_EQ(rig.dialog->waitingWindow()->detailLabel->text(), QStringLiteral("Processing 75.00%"));

    rig.run(StopBroadcastFinishedCmd());
    // A refresh is due again, but after the finished stop it reports no progress: the count stays
    // at 1.
    rig.now += 50;
    rig.run(output(0));
    EXPECT_EQ(rig.root.executed<ShowBackGroundProgressCmd>().size(), 1u);
}

TEST(MainDialogStatistics, NoticesAfterTheStopOrBeforeAnyStartAreTakenSafely) {
    LiveRig rig;
    rig.dialog->debugStatsWindow()->show();
    // No broadcast has started yet, and the size is still taken, held at the largest int of
    // megabytes.
    rig.run(output(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(rig.labelAt(230, 58), "2147483647MB");
    rig.run(StopBroadcastFinishedCmd());
    NotifyAudioVideoMuxerQueueSizeCmd muxer;
    muxer.videoQueueSize = 5;
    muxer.profileIndex = 40;
    rig.run(std::move(muxer));
    // Profile 40 lies past the last slot and lands in slot 31, even though the notice arrives
    // after the stop.
    EXPECT_EQ(rig.dialog->statistics().muxerVideoQueue(31), 5);
    rig.run(WriteStatsToLogCmd());
    // No frame rate or bandwidth was ever reported here, so the log can still be written and shows
    // zeros.
    EXPECT_EQ(rig.root.logCount("  Fps: 0; Bdw: 0"), 1);
}

} // namespace
