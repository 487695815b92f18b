#pragma once

#include <cstdint>
#include <vector>

// The frame interval to ask a V4L2 node for, from what it offers for the chosen format and size
// (VIDIOC_ENUM_FRAMEINTERVALS) and the rate the broadcast wants. Intervals are seconds per frame
// as a fraction, the way V4L2 gives them.
struct FrameInterval {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    bool valid() const { return numerator > 0 && denominator > 0; }
    double fps() const { return valid() ? double(denominator) / double(numerator) : 0.0; }
};

// What a node offers: discrete intervals, or a range from the shortest to the longest interval
// (a stepwise or continuous answer).
struct OfferedFrameIntervals {
    std::vector<FrameInterval> discrete;
    FrameInterval shortest; // both invalid unless the node answered a range
    FrameInterval longest;

    bool empty() const { return discrete.empty() && !shortest.valid(); }
};

// The offered interval whose rate is nearest `fps` (of two equally near, the faster: surplus
// frames can be thinned, missing ones cannot be made). Inside a range: the wanted rate itself,
// else the range's nearer end. Nothing offered: the wanted rate as 1000/(fps x 1000).
FrameInterval ChooseFrameInterval(const OfferedFrameIntervals& offered, double fps);
