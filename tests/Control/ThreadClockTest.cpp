/*
 * Checks Thread with a real worker and Clock against real sleeps. The worker function records what
 * it sees of itself in a Work object, which the test reads once the thread has ended. The clock
 * tests allow tolerances while the clock runs and demand exact values while it is stopped or in
 * debug mode.
 */
#include "Control/Clock.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "Control/SystemUtils.h"
#include "Control/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>

namespace {

struct Work {
    std::atomic<int> threadNumber{0};
    // Linux limits a thread name to 16 bytes including the terminating zero.
    char name[16] = {};
    Thread* thread = nullptr;
    std::atomic<bool> wasCurrent{false};
};

int runWork(void* user) {
    auto* work = static_cast<Work*>(user);
    work->threadNumber = currentThreadNumber();
    pthread_getname_np(pthread_self(), work->name, sizeof(work->name));
    work->wasCurrent = work->thread->isCurrentThread();
    return 42;
}

} // namespace

TEST(Thread, StartHandshakeRunsTheFunctionOnANamedThread) {
    Thread thread;
    Semaphore started(0);
    Work work;
    // Must be set before the start, as runWork calls through this pointer.
    work.thread = &thread;
    thread.setExecutedFunction(runWork);
    thread.setStartedSemaphore(&started);
    thread.setName("test: worker");

    ASSERT_TRUE(thread.start(&work));
    ASSERT_TRUE(started.tryAcquire(1000));
    // The name is a plain array without locking, so it is read only after the worker has ended.
    ASSERT_TRUE(thread.wait());
    EXPECT_EQ(thread.result(), 42);
    EXPECT_STREQ(work.name, "test: worker");
    EXPECT_TRUE(work.wasCurrent.load());
    EXPECT_EQ(thread.threadId(), work.threadNumber.load());
    EXPECT_NE(thread.threadId(), currentThreadNumber());
    EXPECT_FALSE(thread.isCurrentThread());
    EXPECT_FALSE(thread.isRunning());

    // The same object runs again once the first run has ended.
    ASSERT_TRUE(thread.start(&work));
    // The first acquire used up the first signal, so this one succeeds only if the second run
    // signals again.
    ASSERT_TRUE(started.tryAcquire(1000));
    thread.wait();
    EXPECT_EQ(thread.result(), 42);
}

TEST(Clock, RunsStopsAndIsSet) {
    Clock clock;
    clock.reset(1000);
    EXPECT_EQ(clock.read(), 1000.0);
    clock.start();
    EXPECT_NEAR(clock.read(), 1000.0, 5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double running = clock.read();
    // The bound sits 1 ms under the 30 ms slept; the wide upper bound leaves room for a loaded
    // machine.
    EXPECT_GE(running, 1029.0);
    EXPECT_LT(running, 1500.0);

    clock.start(); // no effect on a running clock
    EXPECT_GE(clock.read(), running);

    clock.stop();
    const double stopped = clock.read();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock.read(), stopped);
    clock.stop(); // no effect on a stopped clock
    EXPECT_EQ(clock.read(), stopped);

    clock.start();
    clock.set_time(5000);
    EXPECT_NEAR(clock.read(), 5000.0, 5.0);
    EXPECT_TRUE(clock.is_running());
}

TEST(Clock, DebugModeStepsPerRead) {
    Clock clock;
    clock.start();
    clock.setDebug(true, 40);
    // Each read advances the time by 40 before returning it, so the first gives 40, not 0, however
    // fast the loop runs.
    for (double expected : {40.0, 80.0, 120.0, 160.0, 200.0})
        EXPECT_EQ(clock.read(), expected);
}
