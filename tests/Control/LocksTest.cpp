/*
 * Checks the blocking primitives and the millisecond clock that times them. Real threads and short
 * sleeps show who blocks and who wakes, and measured waits are compared with a bound one
 * millisecond below the requested time, because the clock reports whole milliseconds.
 */
#include "Control/Event.h"
#include "Control/Mutex.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "Control/WaitableTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

TEST(Event, ManualResetAndTimedWaits) {
    Event event;
    EXPECT_FALSE(event.Wait(0));
    const double before = GetSystemTimeMillisec();
    EXPECT_FALSE(event.Wait(50));
    EXPECT_GE(GetSystemTimeMillisec() - before, 49.0);

    event.Notify();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(event.Wait(0)); // waiting never clears it
    // The untimed wait returns only because the event is still set; a cleared event would hang the
    // test here.
    event.Wait();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, NotifyWakesEveryWaiter) {
    Event event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(5000))
                ++woken;
        });
    // Gives the threads time to block first. A thread that comes late still passes, since the
    // event stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event.Notify();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(Semaphore, CountsAndTimesOut) {
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.tryAcquire(0));
    semaphore.release(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.tryAcquire(0));
    EXPECT_FALSE(semaphore.tryAcquire(20));
    // Zero and negative counts must add no permits.
    semaphore.release(0);
    semaphore.release(-2);
    EXPECT_FALSE(semaphore.tryAcquire(0));

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        semaphore.release(1);
    });
    semaphore.acquire(); // blocks until the other thread releases
    releaser.join();
    // The single released permit was used up by acquire().
    EXPECT_FALSE(semaphore.tryAcquire(0));
}

TEST(Mutex, IsReentrantAndExcludesOthers) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        std::lock_guard<Mutex> lock(mutex);
        taken = true;
    });
    // Two locks need two unlocks, so after this one the other thread must still be waiting.
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load()); // still held once
    mutex.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(WaitableTimer, SleepsUntilTheDeadline) {
    WaitableTimer timer;
    const double start = GetSystemTimeMillisec();
    // Returns without a deadline, so the measured time comes from the 40 ms timer alone.
    timer.Wait(); // never started: at once
    timer.Start(40);
    timer.Wait();
    const double waited = GetSystemTimeMillisec() - start;
    EXPECT_GE(waited, 39.0);
    const double again = GetSystemTimeMillisec();
    timer.Wait(); // deadline passed: at once
    EXPECT_LT(GetSystemTimeMillisec() - again, 20.0);
}

TEST(SystemTime, WholeMillisecondsThatNeverDecrease) {
    double previous = GetSystemTimeMillisec();
    // A value under one minute shows that the clock does not count from the Unix epoch.
    EXPECT_LT(previous, 60000.0);
    for (int i = 0; i < 10000; ++i) {
        const double now = GetSystemTimeMillisec();
        EXPECT_GE(now, previous);
        EXPECT_EQ(now, double(int64_t(now)));
        previous = now;
    }
    EXPECT_EQ(GetSystemTimeMillisecDirect() >= previous, true);
}
