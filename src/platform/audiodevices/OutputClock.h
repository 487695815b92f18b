#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// The time a simulated output plays by: real steady milliseconds, or a manual clock that only moves
// when a test advances it. Its lock and condition are shared with the queues that play by it, so a
// queue can wait for "the deadline passed or something changed" with one condition; advance wakes
// every waiter.
class OutputClock {
public:
    static std::shared_ptr<OutputClock> real();
    static std::shared_ptr<OutputClock> manual(double startMs = 0.0);

    bool isManual() const { return m_manual; }
    // Milliseconds; takes the lock.
    double now();
    double nowLocked() const;
    // Manual clocks only: moves the time on and wakes every waiter.
    void advance(double ms);

    std::mutex& mutex() { return m_mutex; }
    // Waits with `lock` (of mutex()) held until `deadlineMs`, a notify or an advance.
    void waitUntil(std::unique_lock<std::mutex>& lock, double deadlineMs);
    // Waits without deadline until a notify or an advance.
    void wait(std::unique_lock<std::mutex>& lock) { m_changed.wait(lock); }
    void notifyAll() { m_changed.notify_all(); }
    // Waits at most `bound` of real time, whatever the clock; for tests that wait on a queue.
    void waitUntilReal(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound) {
        m_changed.wait_for(lock, bound);
    }

private:
    explicit OutputClock(bool manual, double startMs);

    const bool m_manual;
    const std::chrono::steady_clock::time_point m_origin;
    double m_manualMs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
