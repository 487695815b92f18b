/*
 * Builds the real root on a test bench, reaches it through the RootServices interface and checks
 * its answers there, then hands it a command and watches the UI commander for the effect.
 */
#include "Control/RootServices.h"
#include "Control/CommandCatalogue.h"
#include "Control/ThreadWrapperCommander.h"
#include "application/GlobalCommander.h"
#include "gui/main/UICommander.h"
#include "monitoring/MeasureCommander.h"

#include "support/app/RootTestBench.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(RootServices, TheRealRootServesTheWrappersOfItsTree) {
    RootTestBench bench;
    auto* host = dynamic_cast<RootServices*>(&bench.root());
    ASSERT_NE(host, nullptr);

    const std::vector<CommandTarget*> listeners = host->queueSizeListeners();
    ASSERT_EQ(listeners.size(), 2u);
    // The order matters: the cast further down takes the UI commander from index 1.
    EXPECT_NE(dynamic_cast<MeasureCommander*>(listeners[0]), nullptr);
    EXPECT_NE(dynamic_cast<UICommander*>(listeners[1]), nullptr);
    EXPECT_EQ(host->levelName(1), "Normal Quality");
    EXPECT_EQ(host->levelName(42), "unknown level 42");
    EXPECT_EQ(host->globalIntSetting("start_stop_time_out", 300000), 300000);
    // With true as the fallback, a lookup that ignored it and returned false would fail here.
    EXPECT_TRUE(host->globalBoolSetting("a_switch_nobody_set", true));

    // A command handed over by a wrapper runs on the GUI thread through the root.
    auto shown = std::make_unique<ShowWindowsCmd>();
    shown->windows = 4;
    host->execCommandInQtThread(std::move(shown));
    auto* ui = dynamic_cast<UICommander*>(listeners[1]);
    // The command may still be queued when the hand-over returns, so the result is polled.
    EXPECT_TRUE(bench.waitUntil([ui] { return ui->shownWindows() == 4; }));
}
