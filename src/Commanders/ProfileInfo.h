#pragma once

#include <cstdint>

// One quality profile of a multi-quality broadcast, as the encoders accepted it.
struct ProfileInfo {
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0;
    bool vbr = false;
    int32_t videoBitrate = 0;
    int32_t qualityOrCpu = 0;
    int32_t keyFramesEvery = 0;
    bool highProfile = false;
    bool fastRc = false;
    int32_t profileId = 0; // the profile's single level (settings::SettingsLevelType)
};
