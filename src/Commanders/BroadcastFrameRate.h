#pragma once

#include <cstdint>

class CommandTarget;

// The frame period of a broadcast, duration / timeScale seconds: the capture device's own when the
// global "device_rate" is on (asked of the tree through its root), else the current level's frames
// per second (the highest profile's for a multi-quality level, at least 2) on a 90 kHz time scale.
// Without settings at the root: 10 frames per second.
struct BroadcastFrameRate {
    int32_t duration = 9000;
    int32_t timeScale = 90000;

    static BroadcastFrameRate read(CommandTarget* node);
    double fps() const { return duration > 0 ? double(timeScale) / duration : 0.0; }
};
