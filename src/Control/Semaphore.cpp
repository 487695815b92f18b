/*
 * Counts units under a mutex and lets waiters sleep on a condition variable until one is there.
 */
#include "Control/Semaphore.h"

#include <chrono>
#include <limits>

Semaphore::Semaphore(int initialCount) : m_count(initialCount > 0 ? uint32_t(initialCount) : 0) {}

void Semaphore::acquire() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool Semaphore::tryAcquire(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A zero or negative timeout skips the wait and goes straight to the count check.
    if (m_count == 0 && timeoutMs > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        m_available.wait_until(lock, deadline, [this] { return m_count > 0; });
    }
    if (m_count == 0)
        return false;
    --m_count;
    return true;
}

void Semaphore::release(int n) {
    if (n <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Summed in 64 bits so that a large release stops at the maximum instead of wrapping to a
        // small count.
        const uint64_t sum = uint64_t(m_count) + uint64_t(n);
        m_count = uint32_t(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
    }
    // One unit can satisfy only one waiter.
    if (n == 1)
        m_available.notify_one();
    else
        m_available.notify_all();
}
