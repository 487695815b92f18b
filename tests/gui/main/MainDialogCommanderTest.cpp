#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct DialogRig {
    DialogRig() : dialog(std::make_unique<MainDialogCommander>(&root, "MainDialogCommander")) {
        root.addCommandTarget(dialog.get());
    }
    ~DialogRig() { root.removeCommandTarget(dialog.get()); }

    RecordingRoot root;
    std::unique_ptr<MainDialogCommander> dialog;
};

// A command of any id, for the dispatch table.
struct AnyCommand : Command {
    explicit AnyCommand(int id) : id(id) {}
    void execute() override { ++executed; }
    int type() const override { return id; }
    const char* typeStr() const override { return "AnyCommand"; }
    int id;
    int executed = 0;
};

TEST(MainDialogCommander, DispatchLogsWhatTheTableSaysAndPassesNothingOn) {
    struct Row {
        int id;
        bool logged;
    };
    const Row rows[] = {
        {1, true},    {2, true},    {9, true},    {10, true},   {33, true},   {42, true},   {48, true},
        {49, true},   {50, true},   {51, true},   {87, true},   {93, true},   {96, true},   {97, true},
        {102, true},  {167, true},  {172, true},  {189, true},  {28, false},  {29, false},  {30, false},
        {31, false},  {32, false},  {36, false},  {103, false}, {104, false}, {105, false}, {106, false},
        {107, false}, {108, false}, {110, false}, {111, false}, {112, false}, {141, false}, {169, false},
        {170, false}, {174, false}, {175, false}, {198, false},
    };
    DialogRig rig;
    // A command never goes past this commander.
    struct Counted : CommandTarget {
        using CommandTarget::CommandTarget;
        void execCommand(Command*) override { ++count; }
        int count = 0;
    } child(rig.dialog.get(), "Child");
    rig.dialog->addCommandTarget(&child);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(MainDialogCommander::routeOf(row.id), nullptr);
        EXPECT_EQ(MainDialogCommander::routeOf(row.id)->logged, row.logged);
    }
    struct Sent {
        int id;
        bool posted;
        const char* enter; // empty: no line
    };
    const Sent sent[] = {
        {42, false, "execCommand(AnyCommand) \"Sender\" to \"MainDialogCommander\" enter"},
        {42, true, "execCommandInQtThread(AnyCommand) \"Sender\" to \"MainDialogCommander\" enter"},
        {36, false, ""},
        {0, false, ""},
        {5, false, ""},
    };
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.id);
        AnyCommand command(s.id);
        command.stamp("Sender", s.posted ? Command::PostedToGuiThread : Command::ForwardedByCommander);
        const std::string before = rig.root.logText();
        rig.dialog->execCommand(&command);
        const std::string added = rig.root.logText().substr(before.size());
        if (*s.enter) {
            EXPECT_NE(added.find(s.enter), std::string::npos) << added;
            std::string leave = s.enter;
            leave.replace(leave.size() - 5, 5, "leave");
            EXPECT_NE(added.find(leave), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "");
        }
        EXPECT_EQ(command.executed, 0);
    }
    EXPECT_EQ(child.count, 0);
    EXPECT_EQ(MainDialogCommander::routeOf(0), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(5), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(-1), nullptr);
    EXPECT_EQ(MainDialogCommander::routeOf(100000), nullptr);
    rig.dialog->removeCommandTarget(&child);
}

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
    GetCameraModeCmd before;
    rig.root.execCommand(&before);
    EXPECT_FALSE(before.answer);
    rig.dialog->initialize();
    MainWindow& main = *rig.dialog->mainWindow();
    main.comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
    main.comboVideoSource->addItem(QStringLiteral("Camera"), QStringLiteral("/dev/video0"));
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

} // namespace
