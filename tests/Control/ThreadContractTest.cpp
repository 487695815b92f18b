#include "Control/Command.h"
#include "Control/CommandTarget.h"
#include "Control/GuiThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class IdleCmd : public Command {
public:
    void execute() override {}
    int type() const override { return 1000; }
};

} // namespace

// The scheduler is the GUI thread's: a debug build stops a worker that posts to it.
TEST(ThreadContractDeathTest, SchedulingFromAWorkerStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "thread contracts are checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            noteGuiThread();
            CommandTarget root(nullptr, "root");
            std::thread worker([&root] { root.postCommand(new IdleCmd, 0, 0); });
            worker.join();
        },
        "thread contract broken: CommandTarget::postCommand called on thread");
#endif
}

// A threaded commander torn down before its tree was initialised has no worker to wait for: its
// stop returns at once instead of running out the worker's end time-out (here a minute).
TEST(ThreadContract, StoppingAWorkerThatNeverStartedDoesNotWaitForIt) {
    CommandTarget::setThreadTimeouts(CommandTarget::kDefaultThreadStartTimeoutMs, 60000);
    const auto begin = std::chrono::steady_clock::now();
    {
        CommandTarget never(nullptr, "never", true);
        EXPECT_TRUE(never.isRunning());
        never.TerminateThread(false);
        EXPECT_FALSE(never.isRunning());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    CommandTarget::setThreadTimeouts(CommandTarget::kDefaultThreadStartTimeoutMs,
                                     CommandTarget::kDefaultThreadEndTimeoutMs);
    EXPECT_LT(seconds, 30.0) << "the stop waited for a worker that never ran";
}
