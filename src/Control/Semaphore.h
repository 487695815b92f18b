#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A counting semaphore (maximum count 4294967295). Timed waits run on the monotonic clock, so a
// change of the wall clock neither ends nor stretches them.
class Semaphore {
public:
    explicit Semaphore(int initialCount = 0);
    ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without limit until the count is positive, then takes one unit.
    void acquire();
    // Waits at most timeoutMs; true when a unit was taken. 0 tries without waiting.
    bool tryAcquire(int timeoutMs);
    // Adds n units; n of 0 or less does nothing.
    void release(int n = 1);

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    uint32_t m_count;
};
