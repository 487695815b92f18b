/*
 * Drives a MainDialogCommander with commands and checks what it logs, what its windows show and
 * which addresses its web views receive. DialogRig attaches the commander to a RecordingRoot, so a
 * command executed on the root reaches it. ProgressRig adds shortcuts for the waiting window's
 * bar, and PagesRig adds a configured host, credentials and a recorder for opened links.
 * Construction shows the waiting window, but the main window is available only after initialize(),
 * so the tests that touch it run that first. Log checks compare text or counts around an action,
 * because setting up a rig may already have written lines.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/WaitingWindow.h"

#include "gui/main/DebugStatsWindow.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/ProgressBar.h"

#include "Control/CommandCatalogue.h"
#include "platform/desktop/LoginItem.h"
#include "settings/Base64.h"
#include "settings/GlobalSettings.h"
#include "support/mainview/RecordingView.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QUrlQuery>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Keeps the commander registered with the root for the rig's whole life. The destructor body runs
// before the members are destroyed, so the commander is taken off the root while both still exist.
struct DialogRig {
    DialogRig() : dialog(std::make_unique<MainDialogCommander>(&root, "MainDialogCommander")) {
        root.addCommandTarget(dialog.get());
    }
    ~DialogRig() { root.removeCommandTarget(dialog.get()); }

    // Must stay declared above dialog: members are built in declaration order and destroyed in
    // reverse, so the commander gets a root that already exists and goes away before it.
    RecordingRoot root;
    std::unique_ptr<MainDialogCommander> dialog;
};

// A command of any id, for the dispatch table.
struct AnyCommand : Command {
    explicit AnyCommand(int id) : id(id) {}
    // Only counts, so a test can tell whether the commander handled the command itself or called
    // back into it.
    void execute() override { ++executed; }
    int type() const override { return id; }
    const char* typeStr() const override { return "AnyCommand"; }
    int id;
    int executed = 0;
};

// Checks the table twice over: routeOf() must report the right logged flag for each listed id, and
// execCommand() must then write an enter and a leave line for a logged id and nothing for an id
// without a route.
TEST(MainDialogCommander, DispatchLogsWhatTheTableSaysAndPassesNothingOn) {
    struct Row {
        int id;
        bool logged;
    };
    const Row rows[] = {
        {1, true},   {2, true},   {9, true},   {10, true},  {33, true},  {42, true},   {48, true},
        {49, true},  {50, true},  {51, true},  {87, true},  {93, true},  {96, true},   {97, true},
        {102, true}, {167, true}, {172, true}, {189, true}, {28, false}, {29, false},  {30, false},
        {31, false}, {32, false}, {36, false}, {104, false}, {110, false}, {111, false}, {141, false},
        {169, false},
    };
    DialogRig rig;
    // A command never goes past this commander.
    struct Counted : CommandTarget {
        using CommandTarget::CommandTarget;
        // Counts instead of forwarding, so a count of 0 at the end proves that none of the
        // commands sent below reached a target registered under the commander.
        void execCommand(Command*) override { ++count; }
        int count = 0;
    } child(rig.dialog.get(), "Child");
    rig.dialog->addCommandTarget(&child);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(MainDialogCommander::routeOf(row.id), nullptr);
        EXPECT_EQ(MainDialogCommander::routeOf(row.id)->logged, row.logged);
    }
    // One command to send. The posted flag picks the stamp, and the stamp decides whether the line
    // names execCommand or execCommandInQtThread.
    struct Sent {
        int id;
        bool posted;
        const char* enter; // empty: no line
    };
    const Sent sent[] = {
        {42, false, "execCommand(AnyCommand) \"Sender\" to \"MainDialogCommander\" enter"},
        {42, true, "execCommandInQtThread(AnyCommand) \"Sender\" to \"MainDialogCommander\" enter"},
        {0, false, ""},
        {5, false, ""},
    };
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.id);
        AnyCommand command(s.id);
        // The expected line quotes the sender's name and depends on the delivery kind, so both
        // have to be stamped before the command is executed.
        command.stamp("Sender", s.posted ? Command::PostedToGuiThread : Command::ForwardedByCommander);
        const std::string before = rig.root.logText();
        rig.dialog->execCommand(&command);
        // The log is only appended to here, so cutting off the earlier length leaves exactly what
        // this one command wrote.
        const std::string added = rig.root.logText().substr(before.size());
        if (*s.enter) {
            EXPECT_NE(added.find(s.enter), std::string::npos) << added;
            std::string leave = s.enter;
            // "enter" and "leave" both have five letters, so swapping the last five characters
            // turns the expected first line into its partner: `... to "MainDialogCommander" enter`
            // becomes `... to "MainDialogCommander" leave`.
            leave.replace(leave.size() - 5, 5, "leave");
            EXPECT_NE(added.find(leave), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "");
        }
        // Holds for id 42, which has a route, as well as for 0 and 5, which have none: dispatch
        // works from the id and leaves execute() alone.
        EXPECT_EQ(command.executed, 0);
    }
    // A handled notice that is not logged.
    ControlBarSetInfoCmd notice;
    const std::string before = rig.root.logText();
    rig.dialog->execCommand(&notice);
    EXPECT_EQ(rig.root.logText(), before);
    EXPECT_EQ(child.count, 0);
    // Ids without a handler give null, and so do ids outside the table's range: -1 and 100000 must
    // be caught before they are used for a lookup.
    EXPECT_EQ(MainDialogCommander::routeOf(0), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(5), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(-1), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(100000), nullptr);
    // child was declared after rig and is therefore destroyed first, so it is taken off while the
    // commander is still alive.
    rig.dialog->removeCommandTarget(&child);
}

// The notices that only store skip the route table: each must still reach its own counters, unlogged.
TEST(MainDialogCommander, StoreOnlyNoticesReachTheirCountersWithoutALine) {
    using S = BroadcastStatistics;
    // The fields get the distinct values 1 to 15, so a notice stored in the wrong counter shows up
    // as a wrong number. The muxer's two queues are kept per profile and read by index 3, which is
    // why this notice stays out of the table of cases.
    NotifyAudioVideoMuxerQueueSizeCmd muxer;
    muxer.videoQueueSize = 1;
    muxer.audioQueueSize = 2;
    muxer.profileIndex = 3;
    NotifyVideoEncoderQueueSizeCmd video;
    video.queueSize = 4;
    NotifyAudioEncoderQueueSizeCmd audio;
    audio.queueSize = 5;
    NotifyProcessorQueueSizeCmd processor;
    processor.queueSize = 6;
    NotifyCameraDropFramesCmd camera;
    camera.missing_frames = 7;
    camera.device_dropped = 8;
    NotifyMuxerInternetDropCmd network;
    network.droppedAudioFrames = 9;
    network.droppedMs = 10;
    NotifyAudioGrabberQueueSizeCmd grabber;
    grabber.queueSize = 11;
    NotifyVideoBitrateCmd videoRate;
    videoRate.kbps = 12;
    NotifyAudioBitrateCmd audioRate;
    audioRate.kbps = 13;
    NotifyMemoryInfoCmd memory;
    memory.packetMemoryKb = 14;
    memory.totalKb = 15;
    struct Case {
        Command* notice;
        S::Counter counter;
        int value;
    };
    // A notice that feeds two counters is listed twice and so is executed twice. The expected
    // values still hold because a notice overwrites its counter: the camera notice sent twice
    // leaves 7 and 8, not 14 and 16.
    const Case cases[] = {
        {&video, S::VideoEncoderQueue, 4},    {&audio, S::AudioEncoderQueue, 5},
        {&processor, S::ProcessorQueue, 6},   {&camera, S::CameraDrops, 7},
        {&camera, S::SourceDrops, 8},         {&network, S::NetworkAudioDrops, 9},
        {&network, S::NetworkDropTime, 10},   {&grabber, S::AudioGrabberQueue, 11},
        {&videoRate, S::VideoBitrate, 12},    {&audioRate, S::AudioBitrate, 13},
        {&memory, S::PacketMemory, 14},       {&memory, S::MemoryTotal, 15},
    };
    DialogRig rig;
    const std::string before = rig.root.logText();
    rig.dialog->execCommand(&muxer);
    for (const Case& c : cases)
        rig.dialog->execCommand(c.notice);
    EXPECT_EQ(rig.root.logText(), before);
    const S& statistics = rig.dialog->statistics();
    EXPECT_EQ(statistics.muxerVideoQueue(3), 1);
    EXPECT_EQ(statistics.muxerAudioQueue(3), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice->typeStr());
        // A null route therefore does not mean that a command is ignored: these types have none,
        // yet their values arrive.
        EXPECT_EQ(MainDialogCommander::routeOf(c.notice->type()), nullptr);
        EXPECT_EQ(statistics.counter(c.counter), c.value);
    }
}

// Before initialize() a query is left unanswered with its null pointer, so callers asking early
// must cope with null. The same two command objects are sent again afterwards and are then filled
// in.
TEST(MainDialogCommander, ConstructionShowsTheWaitingWindowAndQueriesWaitForInitialize) {
    DialogRig rig;
    EXPECT_TRUE(rig.dialog->waitingWindow()->isVisible());
    EXPECT_EQ(rig.dialog->progressMax(), 1);
    EXPECT_EQ(rig.dialog->m_commander_id, 36);

    GetMainWindowCmd mainQuery;
    GetHotKeysControllerCmd keysQuery;
    rig.root.execCommand(&mainQuery);
    rig.root.execCommand(&keysQuery);
    EXPECT_EQ(mainQuery.mainWindow, nullptr);
    EXPECT_EQ(keysQuery.controller, nullptr);

    rig.dialog->initialize();
    rig.root.execCommand(&mainQuery);
    rig.root.execCommand(&keysQuery);
    ASSERT_NE(rig.dialog->mainWindow(), nullptr);
    EXPECT_EQ(mainQuery.mainWindow, rig.dialog->mainWindow());
    EXPECT_NE(keysQuery.controller, nullptr);
    EXPECT_EQ(keysQuery.controller, rig.dialog->hotKeyController());
}

TEST(MainDialogCommander, CameraModeNeedsARowOtherThanNoCameraAndAnEnabledButton) {
    DialogRig rig;
    // Asked before initialize(), when there is no main window to look at; the answer must be false
    // rather than a failure.
    GetCameraModeCmd before;
    rig.root.execCommand(&before);
    EXPECT_FALSE(before.answer);
    rig.dialog->initialize();
    MainWindow& main = *rig.dialog->mainWindow();
    main.comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
    main.comboVideoSource->addItem(QStringLiteral("Camera"), QStringLiteral("/dev/video0"));
    // Names the row that counts as no camera, matching the order in which the items are added.
    rig.dialog->noCameraRow = 0;
    struct Row {
        const char* name;
        int row; // -1: none selected
        bool buttonEnabled;
        bool answer;
    };
    const Row rows[] = {
        {"no current row", -1, true, false},
        {"No Camera", 0, true, false},
        {"camera, button disabled", 1, false, false},
        {"camera", 1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the list is how the "no current row" case is reached. It has to come first: it
        // also drops anything initialize() put in the list, so the two items added back after the
        // query sit at rows 0 and 1, as the later cases expect.
        if (row.row < 0)
            main.comboVideoSource->clear();
        else
            main.comboVideoSource->setCurrentRow(row.row);
        main.btnCamera->setEnabled(row.buttonEnabled);
        GetCameraModeCmd query;
        rig.root.execCommand(&query);
        EXPECT_EQ(query.answer, row.answer);
        if (row.row < 0) {
            main.comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
            main.comboVideoSource->addItem(QStringLiteral("Camera"), QStringLiteral("/dev/video0"));
        }
    }
    GetGameModeCmd game;
    main.btnGame->setChecked(true);
    rig.root.execCommand(&game);
    EXPECT_TRUE(game.answer);
}

TEST(MainDialogCommander, DebugStatisticsFollowTheFlag) {
    DialogRig rig;
    rig.dialog->initialize();
    // Sends a fresh command through the root and returns the window's visibility right after it.
    // Showing twice in a row must leave the window visible, which a plain toggle would not.
    const auto send = [&](bool show) {
        DisplayDebugStatsCmd command;
        command.show = show;
        rig.root.execCommand(&command);
        return rig.dialog->debugStatsWindow()->isVisible();
    };
    EXPECT_TRUE(send(true));
    EXPECT_TRUE(send(true));
    EXPECT_FALSE(send(false));
}

// Runs initialize() under three sets of stored settings. An unreadable webcam value and a missing
// one must both leave the camera button unchecked.
TEST(MainDialogCommander, InitializeBuildsTheHiddenWindowWithItsTrayAndLoadsTheControls) {
    struct Row {
        const char* name;
        bool loginItem;
        const char* webcam; // null: no item
        bool cameraChecked;
    };
    const Row rows[] = {
        {"login item, webcam on", true, "true", true},
        {"no login item, webcam unreadable", false, "sometimes", false},
        {"no webcam item", false, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir config;
        // Each row gets its own empty configuration directory, set before the login item is
        // written and the rig is built. Otherwise the login item from the first row could still be
        // found in the second, which expects none.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        if (row.loginItem) {
            ASSERT_TRUE(LoginItem::setLoginItem(true, QStringLiteral("/usr/bin/ostrivane")));
        }
        DialogRig rig;
        // Recording has to be switched on before initialize(), since that is when the TestCmd
        // checked below is executed.
        rig.root.keepExecuted<TestCmd>();
        auto global = rig.root.settings().GetGlobal();
        if (row.webcam)
            global->SetItemContent("capture_webcam", row.webcam);
        std::string device;
        // Confirms that the setting starts out absent, so the "none" read back later can only have
        // been written during initialize().
        ASSERT_FALSE(global->GetItemContent(device, "capture_device"));

        rig.dialog->initialize();
        MainWindow& main = *rig.dialog->mainWindow();
        EXPECT_TRUE(main.isHidden());
        EXPECT_NE(main.trayMenu, nullptr);
        EXPECT_NE(main.trayIcon, nullptr);
        EXPECT_EQ(main.trayIcon->toolTip(), QStringLiteral("Ostrivane 20.2.39"));
        EXPECT_EQ(main.actAutoLogin->isChecked(), row.loginItem);
        EXPECT_EQ(main.btnCamera->isChecked(), row.cameraChecked);
        // Without a capture device the list holds "No Camera" alone, and the setting says so.
        EXPECT_TRUE(global->GetItemContent(device, "capture_device"));
        EXPECT_EQ(device, "none");
        EXPECT_EQ(rig.dialog->devicePathToSelect(), "none");
        EXPECT_EQ(rig.dialog->previewOnlyText(), QStringLiteral("Preview Only (Time Limit)"));
        const std::vector<TestCmd> tests = rig.root.executed<TestCmd>();
        ASSERT_EQ(tests.size(), 1u);
        EXPECT_EQ(tests[0].commander, rig.dialog.get());
        EXPECT_EQ(tests[0].role, 1);
        // The first start-up step was shown.
        EXPECT_EQ(rig.dialog->waitingWindow()->statusLabel->text(), QStringLiteral("Initialize Main Window"));
        EXPECT_EQ(rig.dialog->progressStep(), 1);
    }
    // The last row's directory was deleted at the end of its scope, so later tests must not keep a
    // configuration path that points to it.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(MainDialogCommander, TheFirstShowingClicksTheTabsAndLogsEachChoice) {
    DialogRig rig;
    rig.dialog->initialize();
    MainWindow& main = *rig.dialog->mainWindow();
    main.show();
    // Taken after show(), so the lines written by the first showing are left out and only the
    // three clicks are judged.
    const std::string before = rig.root.logText();
    main.btnTabBroadcast->click();
    main.btnTabChat->click();
    main.btnTabBroadcast->click();
    const std::string lines = rig.root.logText().substr(before.size());
    const size_t first = lines.find("Tab broadcast selected");
    const size_t chat = lines.find("Tab chat selected");
    const size_t last = lines.rfind("Tab broadcast selected");
    // The positions must run broadcast, chat, broadcast. With only the first broadcast click
    // logged, first and last would be the same position and chat would not lie before it. The npos
    // check is needed because a missing text gives the largest size_t value, which would pass a
    // less-than test.
    EXPECT_LT(first, chat);
    EXPECT_LT(chat, last);
    EXPECT_NE(last, std::string::npos);
    EXPECT_EQ(main.currentPage, MainWindow::PageBroadcast);
    main.btnTabPlayer->click();
    EXPECT_EQ(main.currentPage, MainWindow::PagePlayer);
    main.btnTabPromote->click();
    EXPECT_EQ(main.currentPage, MainWindow::PagePromote);
}

// The waiting window's bar after each command.
struct ProgressRig : DialogRig {
    // Returns the bar's value after the command, which shows that a new maximum also puts the bar
    // back to 0.
    int setMax(int steps) {
        SetProgressMaxCmd max;
        max.steps = steps;
        root.execCommand(&max);
        return bar().value;
    }
    // Works for each of the three step commands, as they share a text field. The result is the
    // bar's value once the step has been shown.
    template <typename Step> int step() {
        Step command;
        command.text = QStringLiteral("step");
        root.execCommand(&command);
        return bar().value;
    }
    ProgressBar& bar() { return *dialog->waitingWindow()->progressBar; }
    Label& detail() { return *dialog->waitingWindow()->detailLabel; }
};

// A step shows the share of steps finished before it, truncated and capped at 100. With a maximum
// of 3 the bar reads 0, 33, 66 and then 100 on the fourth step. Maximums of 0 and -5 are raised to
// 1, which avoids a division by zero, and each new maximum restarts the count.
TEST(MainDialogCommander, ProgressStepsCountAgainstTheMaximum) {
    ProgressRig rig;
    EXPECT_EQ(rig.setMax(0), 0);
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i)
        shown.push_back(rig.step<ShowInitializingProgressCmd>());
    EXPECT_EQ(shown, (std::vector<int>{0, 100, 100}));
    EXPECT_EQ(rig.dialog->progressMax(), 1);

    rig.setMax(3);
    shown.clear();
    for (int i = 0; i < 4; ++i)
        shown.push_back(rig.step<ShowStoppingProgressCmd>());
    EXPECT_EQ(shown, (std::vector<int>{0, 33, 66, 100}));

    rig.setMax(-5);
    EXPECT_EQ(rig.dialog->progressMax(), 1);

    // Start-up's 24 steps, then more than that.
    rig.setMax(24);
    shown.clear();
    for (int i = 0; i < 30; ++i)
        shown.push_back(rig.step<ShowStartingProgressCmd>());
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4), (std::vector<int>{0, 4, 8, 12}));
    // The 24th step has 23 behind it: 23 * 100 / 24 = 95.8, cut to 95. The bar reaches 100 only
    // with a 25th step and stays there.
    EXPECT_EQ(shown[23], 95);
    for (int i = 24; i < 30; ++i)
        EXPECT_EQ(shown[size_t(i)], 100);
    EXPECT_EQ(rig.dialog->waitingWindow()->statusLabel->text(), QStringLiteral("step"));
    EXPECT_EQ(rig.dialog->waitingWindow()->statusLabel->font().weight(), QFont::DemiBold);
    EXPECT_EQ(rig.dialog->waitingWindow()->statusLabel->font().pixelSize(), 10);

    // A percent given outright reaches the bar as it is; the bar clamps what it draws.
    ShowProgressCmd outright;
    outright.percent = 150;
    outright.text = QStringLiteral("Initialization");
    rig.root.execCommand(&outright);
    EXPECT_EQ(rig.bar().value, 150);
    EXPECT_EQ(rig.bar().filledWidth(), rig.bar().width());
    outright.percent = -20;
    rig.root.execCommand(&outright);
    EXPECT_EQ(rig.bar().value, -20);
    EXPECT_EQ(rig.bar().filledWidth(), 0);
    EXPECT_EQ(rig.setMax(5), 0);
}

// Zero is a valid percent and is shown; negative, NaN and infinite values hide the label. The
// 99.999 row follows a hidden one, so it also checks that the label comes back, and it rounds up
// to 100.00 at two decimals.
TEST(MainDialogCommander, BackgroundProgressShowsTwoDecimalsAndHidesOnBadPercents) {
    ProgressRig rig;
    struct Row {
        double percent;
        const char* text; // null: hidden
    };
    const Row rows[] = {
        {12.5, "Processing 12.50%"},
        {0, "Processing 0.00%"},
        {-1, nullptr},
        {99.999, "Processing 100.00%"},
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent);
        ShowBackGroundProgressCmd command;
        command.percent = row.percent;
        rig.root.execCommand(&command);
        EXPECT_EQ(rig.detail().isHidden(), row.text == nullptr);
        if (row.text) {
            EXPECT_EQ(rig.detail().text(), QString::fromLatin1(row.text));
        }
    }
}

// With the tray icon shown, closing the last window must not end the program, as the icon is still
// there to reach it. The flag belongs to the whole application, so the test finishes by hiding the
// icon, which leaves it at Qt's default of true.
TEST(MainDialogCommander, TrayIconCommandDecidesWhetherClosingTheLastWindowQuits) {
    DialogRig rig;
    rig.dialog->initialize();
    ShowTrayIconCmd tray;
    tray.show = true;
    rig.root.execCommand(&tray);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    tray.show = false;
    rig.root.execCommand(&tray);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(rig.dialog->mainWindow()->trayIcon->isVisible());
}

// All three windows are visible before the command; otherwise the final checks would pass without
// anything having been closed.
TEST(MainDialogCommander, QuitClosesTheThreeWindows) {
    DialogRig rig;
    rig.dialog->initialize();
    rig.dialog->mainWindow()->show();
    rig.dialog->debugStatsWindow()->show();
    ASSERT_TRUE(rig.dialog->waitingWindow()->isVisible());
    QuitCmd quit;
    rig.root.execCommand(&quit);
    EXPECT_FALSE(rig.dialog->mainWindow()->isVisible());
    EXPECT_FALSE(rig.dialog->waitingWindow()->isVisible());
    EXPECT_FALSE(rig.dialog->debugStatsWindow()->isVisible());
}

TEST(MainDialogCommander, DebugStatisticsLabelsSitAtTheirPlacesUnclipped) {
    DialogRig rig;
    rig.dialog->initialize();
    DebugStatsWindow& window = *rig.dialog->debugStatsWindow();
    EXPECT_EQ(window.size(), QSize(510, 106));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("DebugStatsWindow"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    struct Row {
        int x;
        int y;
        const char* text;
    };
    const Row samples[] = {{10, 10, "Fps:"},       {50, 10, "0"},        {110, 42, "SyncVQ:"},
                           {190, 88, "Mem-alloc:"}, {310, 88, "Mem-usage:"}, {400, 74, "NtTd:"},
                           {430, 74, "0"},          {10, 88, "SourceD:"}, {365, 58, "0"}};
    ASSERT_EQ(window.labelCount(), DebugStatsWindow::labelTable().size());
    for (const Row& sample : samples) {
        SCOPED_TRACE(sample.text);
        // Without this flag a sample whose position matches no label would pass unnoticed, because
        // the text is compared only on a match.
        bool found = false;
        for (size_t i = 0; i < window.labelCount(); ++i) {
            Label* label = window.label(i);
            if (label->pos() == QPoint(sample.x, sample.y)) {
                EXPECT_EQ(label->text(), QString::fromLatin1(sample.text));
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    int values = 0;
    for (size_t i = 0; i < window.labelCount(); ++i) {
        Label* label = window.label(i);
        SCOPED_TRACE(label->text().toStdString());
        // The comparison adds 1 for a label reading "0" and 0 otherwise, so this counts the value
        // fields before any statistics have arrived.
        values += label->text() == QStringLiteral("0");
        // The text, not the label's box, must fit: the last column's boxes run past the edge.
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(textWidth, label->width());
        EXPECT_LE(label->x() + textWidth, window.width());
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, so for a window
        // 106 high the largest value allowed is 105.
        EXPECT_LE(label->geometry().bottom(), window.height() - 1);
        EXPECT_EQ(label->font().pixelSize(), 12);
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    }
    EXPECT_EQ(values, 25);
}

// Painted in between, every new text, longer, shorter or the same as before, must be the one shown,
// on its label only.
TEST(MainDialogCommander, DebugStatisticsLabelsShowEachNewTextThroughPaints) {
    DebugStatsWindow window(510, 106);
    window.show();
    const char* const texts[] = {"12", "3456", "3456", "12", "7", "7", "Mem-usage: 1.0M/2.0M", "7", "0"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        window.showText(5, QLatin1StringView(text));
        // repaint() draws at once, whereas update() would only queue the drawing and could merge
        // several texts into one paint.
        window.label(5)->repaint();
        EXPECT_EQ(window.label(5)->text(), QLatin1StringView(text));
        // A neighbouring label that is never written to must keep its initial text.
        EXPECT_EQ(window.label(6)->text(), QStringLiteral("0"));
    }
}

// Sets the host, channel and credentials before initialize(), which already loads the promotion
// page from them. The link opener is replaced by one that records the address and reports success,
// so no browser is started.
struct PagesRig : DialogRig {
    explicit PagesRig(const char* host) {
        root.setGlobal("site_host", host);
        root.setGlobal("rtmp_quorvin_channel", "a&b #1");
        auto global = root.settings().GetGlobal();
        global->User_name("\xC3\xBC u");
        global->Password("secret pass");
        dialog->initialize();
        // The start-up's promotion page is not what these tests look at.
        ad().loads.clear();
        dialog->setUrlOpener([this](const QByteArray& url) {
            opened.push_back(url.toStdString());
            return true;
        });
    }
    // The unchecked downcast is valid only because the views made under a RecordingRoot are
    // RecordingView objects; the same goes for main().
    RecordingView& ad() { return *static_cast<RecordingView*>(dialog->mainWindow()->adView); }
    RecordingView& main() { return *static_cast<RecordingView*>(dialog->mainWindow()->mainView); }
    std::vector<std::string> opened;
};

// Encodes with the program's own Base64 code, giving the form in which the password is expected in
// the page address.
std::string programBase64(const std::string& text) {
    std::string code;
    settings::Base64::Encode(reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), code);
    return code;
}

TEST(MainDialogCommander, PagesLoadFromAnAllowedHostAndTheLogHoldsNoPassword) {
    PagesRig rig("https://www.example.net");
    LoadWebViewCmd load;
    rig.root.execCommand(&load);
    ASSERT_EQ(rig.ad().loads.size(), 1u);
    ASSERT_EQ(rig.main().loads.size(), 1u);
    const QUrl promotion = rig.ad().loads[0];
    EXPECT_EQ(promotion.path(), QStringLiteral("/ostrivane/modules/promo"));
    const QUrlQuery query(promotion);
    // The channel contains "&" and "#", which would end the parameter or the whole query if they
    // were not percent-encoded. Getting the full text back after decoding shows that they were.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded), QStringLiteral("a&b #1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("userName"), QUrl::FullyDecoded), QString::fromUtf8("\xC3\xBC u"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toStdString(),
              programBase64("secret pass"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("noncertified")), QStringLiteral("true"));
    EXPECT_EQ(rig.main().loads[0].path(), QStringLiteral("/ostrivane/modules/flexui"));
    const std::string log = rig.root.logText();
    // The password must be missing from the log both as typed and in its Base64 form; the logged
    // address carries *** in place of the values.
    EXPECT_EQ(log.find("secret pass"), std::string::npos);
    EXPECT_EQ(log.find(programBase64("secret pass")), std::string::npos);
    EXPECT_NE(log.find("/ostrivane/modules/promo?channel=***"), std::string::npos) << log;
}

TEST(MainDialogCommander, APageHostOrAddressNotAllowedLoadsNothingThere) {
    {
        PagesRig rig("http://www.example.net");
        // Building the rig may already have logged this refusal for the start-up page, so the
        // count is taken here. LoadWebViews() then adds two lines, one for each view.
        const int lines = rig.root.logCount("the web host is not set or not allowed");
        rig.dialog->LoadWebViews();
        EXPECT_TRUE(rig.ad().loads.empty());
        EXPECT_TRUE(rig.main().loads.empty());
        EXPECT_EQ(rig.root.logCount("the web host is not set or not allowed"), lines + 2);
    }
    PagesRig rig("http://127.0.0.1:8080");
    rig.root.setGlobal("SWFAppURL", "http://pages.example.org/main.html");
    rig.dialog->LoadWebViews();
    ASSERT_EQ(rig.main().loads.size(), 1u);
    EXPECT_EQ(rig.main().loads[0].host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rig.main().loads[0].path(), QStringLiteral("/ostrivane/modules/flexui"));
    EXPECT_EQ(rig.root.logCount("\"SWFAppURL\" is not an allowed page address"), 1);
}

TEST(MainDialogCommander, LinksOpenOnlyWhenTheyAreWebOrMail) {
    PagesRig rig("https://www.example.net");
    struct Row {
        bool ad;
        const char* link;
        bool opened;
    };
    // The two refused schemes, file and javascript, account for the two refusal lines counted
    // below. The plug-in link is clicked twice but must be logged once, and neither click opens
    // anything or counts as a refusal.
    const Row rows[] = {
        {true, "https://example.org/x", true},
        {false, "mailto:someone@example.org", true},
        {false, "file:///etc/passwd", false},
        {true, "javascript:alert(1)", false},
        {false, "DOWNLOADFLASHINOSTRIVANE", false},
        {false, "DOWNLOADFLASHINOSTRIVANE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        // The recorder keeps its entries between clicks, so it is emptied to compare each row with
        // its own result alone.
        rig.opened.clear();
        (row.ad ? rig.ad() : rig.main()).clickLink(QUrl(QString::fromLatin1(row.link)));
        EXPECT_EQ(rig.opened, row.opened ? std::vector<std::string>{row.link} : std::vector<std::string>{});
    }
    EXPECT_EQ(rig.root.logCount("refused a link that is not http, https or mailto"), 2);
    EXPECT_EQ(rig.root.logCount("asked for the browser plug-in"), 1);

    rig.opened.clear();
    rig.dialog->oncomboVideoSourceUrlOccured();
    EXPECT_EQ(rig.opened,
              std::vector<std::string>{"https://www.example.net/userguide/?title=Ostrivane_Release#Certified_Devices"});
}

} // namespace
