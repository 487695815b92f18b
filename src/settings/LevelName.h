#pragma once

#include "settings/SettingsLevelType.h"

namespace settings {

// One row of the level table: the display name (translated when shown, matched against the
// profile names of the multi-quality lists), the suffix other parts put into file and stream
// names, and the flags of the main window's quality list.
struct LevelName {
    const char* name;
    const char* suffix;
    bool multi;
    bool hidden;
    SettingsLevelType type;
};

extern const LevelName LEVELS_NAMES[LEVELS_COUNT];

// True for the multi-quality levels; false for any type not in the table.
bool IsVirtualQualityLevel(int type);

} // namespace settings
