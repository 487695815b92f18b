/*
 * Looks up the constant frame-rate table by scanning it from the top, either by nearness to a rate
 * or by id.
 */
#include "recording/FrameRateStandart.h"

#include "recording/FrameRateValue.h"

#include <cmath>

FrameRateStandart::FrameRateFormat FrameRateStandart::FormatFind(double fps, double tolerance) {
    // The first match wins, not the nearest: 30.0 with tolerance 0.05 meets the 29.97 row first
    // and gives 2997. A tolerance of 0 matches nothing.
    for (const FrameRateValue& row : FrameRateValueArray) {
        if (tolerance > std::fabs(row.fps - fps))
            return row.format;
    }
    return 0;
}

bool FrameRateStandart::GetFormatDesc(FrameRateFormat format, double* fps, long* timeScale,
                                      long* frameDuration, std::string* name) {
    for (const FrameRateValue& row : FrameRateValueArray) {
        if (row.format != format)
            continue;
        if (fps)
            *fps = row.fps;
        if (timeScale)
            *timeScale = row.timeScale;
        if (frameDuration)
            *frameDuration = row.frameDuration;
        if (name)
            *name = row.name;
        return true;
    }
    return false;
}
