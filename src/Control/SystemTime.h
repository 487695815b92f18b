#pragma once

#include <cstdint>

// Program time: whole milliseconds of the monotonic clock since a stamp taken before main().
// The values never decrease and start near 0.
double GetSystemTimeMillisec();
// The same clock and origin with the fraction of a millisecond.
double GetSystemTimeMillisecFine();
double GetSystemTimeMillisecDirect();

// Hooks of the time model; they do nothing.
void SystemTimeModelStart(double ms);
void SystemTimeModelCorrection(double ms);

// The monotonic clock in nanoseconds (the base of every deadline in the runtime).
uint64_t monotonicNanoseconds();
