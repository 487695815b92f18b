#pragma once

#include <cstdint>

// How several channels are folded into one when a stream is converted to a single channel:
// "Sum" (limited to the 16-bit range), "Average", "Left" or "Right".
enum class MonoMode : int32_t {
    Sum = 0,
    Average = 1,
    Left = 2,
    Right = 3,
};
