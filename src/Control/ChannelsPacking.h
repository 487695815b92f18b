#pragma once

#include <cstdint>

// How the capture copy packed the colour channels of a picture. The device callback sets it
// when it builds a frame; everything downstream only carries it along.
enum class ChannelsPacking : int32_t {
    Single = 0,
    // A second picture is stacked below the first (the height counts both).
    StackedPair = 2,
};
