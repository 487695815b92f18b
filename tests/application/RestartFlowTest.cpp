// A broadcast that stopped on an error restarts through the reconnect commander, or gives up when
// its attempts are used up.

#include "Control/CommandCatalogue.h"
#include "RTMP/ReconnectCommander.h"
#include "application/BroadcastState.h"
#include "application/GlobalCommander.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/app/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

namespace {

// Takes the root through a whole failed broadcast: start, confirmed start, error with the given
// code, confirmed stop. The commands run directly and no events are processed, so whatever the
// root posts in answer is still queued on return and the caller has to process events to deliver
// it.
void failBroadcast(RootTestBench& bench, int code) {
    GlobalCommander& root = bench.root();
    StartBroadcastRequestCmd start;
    root.execCommand(&start);
    StartBroadcastFinishedCmd started;
    root.execCommand(&started);
    BroadcastErrorNotifyCmd error;
    error.m_error_code = code;
    root.execCommand(&error);
    StopBroadcastFinishedCmd stopped;
    root.execCommand(&stopped);
}

} // namespace

TEST(RestartFlow, StuckThreadRestartsAfterTheCountdown) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    root.ConnectTo(bench.window(), 0, 0);
    // Two attempts are allowed, so the first error leads to a countdown and not to giving up.
    root.m_settings.GetGlobal()->SetItemContent("reconnect_count", "2");
    root.m_reconnectCommander->setTickIntervalMs(0); // the test ticks
    failBroadcast(bench, 14);
    ASSERT_EQ(root.m_broadcastState.load(), BROADCAST_RECONNECT_PENDING);
    bench.processEvents(); // ReconnectCmd reaches the reconnect commander
    EXPECT_EQ(root.m_reconnectCommander->attempts(), 1);
    EXPECT_TRUE(root.m_reconnectCommander->isCountingDown());
    // Eleven ticks run the countdown out; the restart shows in the state once the events below are
    // processed.
    for (int tick = 0; tick < 11; ++tick)
        root.m_reconnectCommander->tickCountdown();
    bench.processEvents();
    EXPECT_EQ(root.m_broadcastState.load(), BROADCAST_STARTING);
    EXPECT_TRUE(root.m_autoRestartInProgress);
    // The restart gets no further than BROADCAST_STARTING by itself here. The test sends the
    // confirmation, which ends the automatic restart and sets the attempts back to 0.
    StartBroadcastFinishedCmd started;
    root.execCommand(&started);
    bench.processEvents();
    EXPECT_EQ(root.m_broadcastState.load(), BROADCAST_BROADCASTING);
    EXPECT_FALSE(root.m_autoRestartInProgress);
    EXPECT_EQ(root.m_reconnectCommander->attempts(), 0) << "a start that went through clears the count";
}

TEST(RestartFlow, GivesUpWhenNoAttemptIsLeft) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    root.ConnectTo(bench.window(), 0, 0);
    // With no attempts allowed, the very first error already ends in the box, hence "after 0
    // retries".
    root.m_settings.GetGlobal()->SetItemContent("reconnect_count", "0");
    failBroadcast(bench, 20);
    bench.processEvents();
    // A second round takes up anything posted while the first one ran.
    bench.processEvents();
    EXPECT_EQ(root.m_broadcastState.load(), BROADCAST_IDLE);
    ASSERT_EQ(bench.boxes().shown().size(), 1u);
    EXPECT_EQ(bench.boxes().shown()[0].text, QStringLiteral("Could not reconnect after 0 retries"));
    EXPECT_EQ(bench.window().mainDialogCodes().size(), 1u);
}

TEST(RestartFlow, AUserStopDuringTheCountdownPostsNoStart) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    root.ConnectTo(bench.window(), 0, 0);
    root.m_settings.GetGlobal()->SetItemContent("reconnect_count", "2");
    root.m_reconnectCommander->setTickIntervalMs(0);
    failBroadcast(bench, 14);
    bench.processEvents();
    // Without a running countdown the stop would have nothing to cancel and the checks below would
    // prove nothing.
    ASSERT_TRUE(root.m_reconnectCommander->isCountingDown());
    StopBroadcastRequestCmd stop;
    root.execCommand(&stop);
    bench.processEvents();
    EXPECT_FALSE(root.m_reconnectCommander->isCountingDown());
    // The same eleven ticks restart the broadcast in the first test; after the user's stop they
    // must leave it idle.
    for (int tick = 0; tick < 11; ++tick)
        root.m_reconnectCommander->tickCountdown();
    bench.processEvents();
    EXPECT_EQ(root.m_broadcastState.load(), BROADCAST_IDLE);
}
