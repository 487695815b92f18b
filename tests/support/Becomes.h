#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True once the condition holds, false after timeoutMs (a bound for a loaded machine, not a
// pause). Checks every millisecond on the calling thread and runs nothing else meanwhile.
inline bool becomes(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
