#include "Control/Command.h"
#include "Control/CommandTarget.h"
#include "Control/GuiThread.h"

#include <gtest/gtest.h>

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
