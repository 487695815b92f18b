#pragma once

#include <string>

// The standard video frame rates, each with its exact timing (ticks per second and ticks per frame).
// The table is constant; both lookups keep no state and take no lock.
class FrameRateStandart {
public:
    // The rate's digits: 2997 for 29.97 frames per second, 30 for 30; 0 is no standard rate.
    using FrameRateFormat = int;

    // The first row, in table order, whose fps lies strictly closer than `tolerance` to `fps`; 0 when none.
    static FrameRateFormat FormatFind(double fps, double tolerance);

    // Writes the row of `format` to the outputs that are not null and answers true; false, with nothing
    // written, when no row has that id.
    static bool GetFormatDesc(FrameRateFormat format, double* fps, long* timeScale, long* frameDuration,
                              std::string* name);
};
