#pragma once

#include <cstdint>

// The channel layout codes of the channel converter. One channel carries how it is folded from
// more (sum, average, left, right); the others name a count.
enum class ChannelFormat : int32_t {
    MonoSum = 0,
    MonoAverage = 1,
    MonoLeft = 2,
    MonoRight = 3,
    Stereo = 4,
    Three = 5,
    Quadro = 6,
    Surround51 = 7,
    Eight = 8,
    Other = 9,
};
