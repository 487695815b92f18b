#pragma once

#include "recording/FrameRateStandart.h"

// One row of the standard frame-rate table.
struct FrameRateValue {
    FrameRateStandart::FrameRateFormat format;
    double fps; // as the rate is written, not timeScale / frameDuration
    long timeScale;
    long frameDuration;
    const char* name;
};

// The eight standard rates. The order decides which row FormatFind answers when two are near.
inline constexpr FrameRateValue FrameRateValueArray[] = {
    {25, 25.0, 25000, 1000, "PAL  25.00"},     {2997, 29.97, 30000, 1001, "NTSC 29.97"},
    {30, 30.0, 30000, 1000, "30.00"},          {2398, 23.98, 24000, 1001, "NTSC 23.98"},
    {5994, 59.94, 60000, 1001, "NTSC 59.94p"}, {24, 24.0, 24000, 1000, "24.00"},
    {50, 50.0, 50000, 1000, "50.00"},          {60, 60.0, 60000, 1000, "60.00"},
};
