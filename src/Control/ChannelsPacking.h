#pragma once

#include <cstdint>

// The 3D orientation of a picture: how two views of a stereo source share one frame. The sources
// set it (a camera frame without one gets the configured orientation when 3D streaming is on);
// the head of the processing chain turns stereo frames into a red/cyan anaglyph by it.
enum class ChannelsPacking : int32_t {
    Single = 0,
    // Left view in the left half of each row, right view in the right half.
    SideBySide = 1,
    // Left view on top, right view below (the height counts both).
    StackedPair = 2,
    // Right view in the left half, left view in the right half.
    SideBySideSwapped = 3,
    // Right view on top, left view below.
    StackedPairSwapped = 4,
};
