#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Lets a test wait for something a device thread does: the thread changes the state under lock()
// and calls notify(); the test waits until its predicate holds or the bound passes.
class CaptureWaiter {
public:
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    void notify() { m_condition.notify_all(); }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_condition.wait_for(hold, bound, done);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
};
