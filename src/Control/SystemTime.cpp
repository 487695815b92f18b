#include "Control/SystemTime.h"

#include <ctime>

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ULL + uint64_t(now.tv_nsec);
}

namespace {

// A function-local static, so that code running during static initialisation elsewhere still
// measures from a stamp that exists.
uint64_t programStartStamp() {
    static const uint64_t stamp = monotonicNanoseconds();
    return stamp;
}

// Takes the stamp during static initialisation, before main() runs.
[[maybe_unused]] const uint64_t g_programStartStamp = programStartStamp();

} // namespace

double GetSystemTimeMillisec() {
    return double((monotonicNanoseconds() - programStartStamp()) / 1000000ULL);
}

double GetSystemTimeMillisecFine() {
    return double(monotonicNanoseconds() - programStartStamp()) / 1000000.0;
}

double GetSystemTimeMillisecDirect() {
    return GetSystemTimeMillisec();
}

void SystemTimeModelStart(double) {}

void SystemTimeModelCorrection(double) {}
