#pragma once

namespace settings {

// The eleven quality levels. 0 to 4 are the single levels the multi-quality levels 5 to 8 are made
// of; 9 is the gaming level and 10 the user's own.
enum SettingsLevelType : int {
    LEVEL_MOBILE = 0,
    LEVEL_NORMAL = 1,
    LEVEL_MEDIUM = 2,
    LEVEL_HIGH = 3,
    LEVEL_HD = 4,
    LEVEL_MEDIUM_MOBILE = 5,
    LEVEL_HIGH_MEDIUM_MOBILE = 6,
    LEVEL_HD_MEDIUM_MOBILE = 7,
    LEVEL_HD_HIGH_MEDIUM_MOBILE = 8,
    LEVEL_GAME = 9,
    LEVEL_CUSTOM = 10,
};

constexpr int LEVELS_COUNT = 11;

constexpr bool IsValidLevel(int type) {
    return type >= 0 && type < LEVELS_COUNT;
}

} // namespace settings
