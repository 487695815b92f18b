#pragma once

#include <chrono>
#include <cstdint>

// The marks the simulated camera and the simulated tone source put on the same instants of the
// steady clock, every two seconds: a white picture and a click. A recording of both shows at a
// glance whether picture and sound stayed together on their way through the program.
namespace SyncPattern {

constexpr int64_t kPeriodNs = 2'000'000'000;
constexpr int64_t kClickNs = 10'000'000;

inline int64_t steadyNs(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// How far `ns` lies after the last mark, in [0, kPeriodNs).
inline int64_t sinceMark(int64_t ns) {
    const int64_t phase = ns % kPeriodNs;
    return phase < 0 ? phase + kPeriodNs : phase;
}

// Whether a picture taken at `ns`, `frameNs` long, is the one nearest a mark.
inline bool isMarkPicture(int64_t ns, int64_t frameNs) {
    const int64_t phase = sinceMark(ns + frameNs / 2);
    return phase < frameNs;
}

// Whether a sample taken at `ns` belongs to a click.
inline bool isClickSample(int64_t ns) {
    return sinceMark(ns) < kClickNs;
}

} // namespace SyncPattern
