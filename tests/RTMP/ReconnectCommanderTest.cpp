/*
 * Drives ReconnectCommander by hand through failed broadcasts, with a recording root in place of
 * the application. Each test builds a Restart, reports errors with ReconnectCmd and ticks the
 * countdown itself, so no real time passes. What the commander did is read back from the root,
 * which keeps executed commands such as progress and game messages apart from posted ones such as
 * start requests and message boxes. The count of attempts grows with each error and is cleared by
 * ResetReconnectCmd.
 */
#include "RTMP/ReconnectCommander.h"

#include "Control/CommandCatalogue.h"

#include "QtApplication.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Leaves the commander as it is after a broadcast that started and was then stopped by an error.
// The limit is passed as text, just as the setting holds it, so tests can also give an empty or
// non-numeric one. The kept command types are those shown() reads back; they are registered before
// the first command runs.
struct Restart {
    explicit Restart(const std::string& limit, bool game = false) : reconnect(&root, "ReconnectCommander") {
        ensureQtApplication();
        reconnect.setTickIntervalMs(0); // the test ticks
        root.setGlobal("reconnect_count", limit);
        root.setGameMode(game);
        root.keepExecuted<ShowProgressCmd>();
        root.keepExecuted<GameServiceMessageCmd>();
        root.keepExecuted<GameErrorMessageCmd>();
        StartBroadcastCmd start;
        reconnect.execCommand(&start);
        StopBroadcastCmd stop; // the error stop
        reconnect.execCommand(&stop);
    }
    void error() {
        ReconnectCmd command;
        reconnect.execCommand(&command);
    }
    // Ticks whether or not a countdown is running, which lets tests show that a finished or
    // cancelled one ignores further ticks.
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            reconnect.tickCountdown();
    }
    // "<percent> <text>" for each progress shown, or the game messages' texts.
    std::vector<std::string> shown() const {
        // The result is grouped by command type, not by time: progress first, then game messages,
        // then game errors. A game error, if there is one, is therefore at the back.
        std::vector<std::string> result;
        for (const auto& p : root.executed<ShowProgressCmd>())
            result.push_back(std::to_string(p.percent) + " " + p.text.toStdString());
        for (const auto& m : root.executed<GameServiceMessageCmd>())
            result.push_back("game " + m.message.toStdString());
        for (const auto& m : root.executed<GameErrorMessageCmd>())
            result.push_back("game error " + m.message.toStdString());
        return result;
    }
    int starts() const { return root.postedCount(StartBroadcastRequestCmd::kTypeId); }

    // Declared before the commander, which is constructed with its address and must be destroyed
    // first.
    RecordingRoot root;
    ReconnectCommander reconnect;
};

// The texts expected from one full countdown, twelve in all. The error itself shows the first, and
// eleven ticks show the rest: for attempt 1 of 3, "0 ... after 10..." again, then "10 ... after
// 9..." down to "90 ... after 1...", and last "100 Reconnecting (1 of 3)...".
std::vector<std::string> countdown(int n, int m) {
    const std::string of = "(" + std::to_string(n) + " of " + std::to_string(m) + ")";
    std::vector<std::string> texts = {"0 Try to reconnect " + of + " after 10..."};
    for (int t = 0; t < 10; ++t)
        texts.push_back(std::to_string(10 * t) + " Try to reconnect " + of + " after " +
                        std::to_string(10 - t) + "...");
    texts.push_back("100 Reconnecting " + of + "...");
    return texts;
}

} // namespace

TEST(ReconnectCommander, EachAttemptCountsDownElevenTicksThenAsksForOneStart) {
    Restart r("3");
    r.error();
    EXPECT_TRUE(r.reconnect.isCountingDown());
    GetReconnectCountCmd count;
    r.reconnect.execCommand(&count);
    EXPECT_EQ(count.reconnectCount, 1);
    r.ticks(10);
    EXPECT_EQ(r.starts(), 0);
    r.ticks(1);
    EXPECT_EQ(r.shown(), countdown(1, 3));
    EXPECT_EQ(r.starts(), 1);
    r.ticks(11);             // the timer stopped with the request
    r.reconnect.Reconnect(); // and a second run-out asks nothing more
    EXPECT_EQ(r.starts(), 1);
    const auto windows = r.root.postedOf<ShowWindowsCmd>();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].windows, 0x01);
}

TEST(ReconnectCommander, GivingUp) {
    struct Case {
        std::string limit;
        int errors;
        bool game;
        std::string message;
    };
    // An empty or non-numeric limit counts as 0, so the first error already gives up. With a limit
    // of 3, three errors are still allowed a countdown and the fourth gives up.
    for (const Case& c : {
             Case{"", 1, false, "Could not reconnect after 0 retries"},
             Case{"abc", 1, false, "Could not reconnect after 0 retries"},
             Case{"0", 1, true, "Could not reconnect after 0 retries"},
             Case{"3", 4, false, "Could not reconnect after 3 retries"},
         }) {
        SCOPED_TRACE("limit '" + c.limit + "'");
        Restart r(c.limit, c.game);
        for (int i = 0; i < c.errors; ++i) {
            r.error();
            // The stop must leave the count alone, or the case with limit 3 would never reach its
            // fourth attempt.
            StopBroadcastCmd stop; // each restart failed again
            r.reconnect.execCommand(&stop);
        }
        // Exactly one code and one stop request, even after four errors: the earlier attempts
        // report nothing of the kind.
        EXPECT_EQ(r.root.postedErrorCodes(), std::vector<int>{0});
        EXPECT_EQ(r.root.executedCount(StopBroadcastRequestCmd::kTypeId), 1);
        const auto boxes = r.root.postedOf<MessageBoxCmd>();
        if (c.game) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(r.shown().back(), "game error " + c.message);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title.toStdString(), "Reconnect");
            EXPECT_EQ(boxes[0].text.toStdString(), c.message);
        }
        EXPECT_EQ(r.starts(), 0);
        r.error(); // no reset: it gives up again, the count goes on
        EXPECT_EQ(r.reconnect.attempts(), c.errors + 1);
        EXPECT_EQ(r.root.postedErrorCodes().size(), 2u);
    }
}

TEST(ReconnectCommander, ACountdownIsCancelledOrRestartedByTheNextCommand) {
    { // another error during the countdown: the count grows, the ticks go on where they were
        Restart r("3");
        r.error();
        r.ticks(3);
        r.error();
        r.ticks(1);
        const auto shown = r.shown();
        // One text from the first error, three from its ticks, one from the second error and one
        // from the last tick. The second error's text says 10 again, yet the next tick continues
        // at 30 percent and 7 seconds.
        ASSERT_EQ(shown.size(), 6u);
        EXPECT_EQ(shown[4], "0 Try to reconnect (2 of 3) after 10...");
        EXPECT_EQ(shown[5], "30 Try to reconnect (2 of 3) after 7...");
    }
    for (int type : {StartBroadcastCmd::kTypeId, StopBroadcastCmd::kTypeId}) {
        Restart r("3");
        r.error();
        r.ticks(5);
        if (type == StartBroadcastCmd::kTypeId) {
            StartBroadcastCmd start;
            r.reconnect.execCommand(&start);
        } else {
            StopBroadcastCmd stop;
            r.reconnect.execCommand(&stop);
        }
        EXPECT_FALSE(r.reconnect.isCountingDown());
        // Eleven ticks would complete a fresh countdown, so a merely paused one would also ask for
        // its start here.
        r.ticks(11);
        EXPECT_EQ(r.starts(), 0) << type;
    }
    { // a start that went through clears the count
        Restart r("3");
        r.error();
        ResetReconnectCmd reset;
        r.reconnect.execCommand(&reset);
        EXPECT_EQ(r.reconnect.attempts(), 0);
    }
}

TEST(ReconnectCommander, GameModeShowsNoWindowAndSendsEachTextOnce) {
    Restart r("2", true);
    r.error();
    r.ticks(11);
    std::vector<std::string> expected;
    // Game messages carry no percentage, so the part up to the first space is cut off. Comparing
    // the whole list also proves that no progress was executed, as shown() would put it first.
    for (const std::string& text : countdown(1, 2))
        expected.push_back("game " + text.substr(text.find(' ') + 1));
    EXPECT_EQ(r.shown(), expected);
    EXPECT_TRUE(r.root.postedOf<ShowWindowsCmd>().empty());
    EXPECT_EQ(r.starts(), 1);
}
