#pragma once

#include "settings/SettingsLevel.h"

#include <string>
#include <vector>

namespace settings {

// A level that publishes several single levels at once: its own sections, the levels it publishes
// (rebuilt at every load from the global list named listName) and that list's name.
struct MultiQualityLevel {
    SettingsLevel level;
    std::vector<SettingsLevelType> profiles;
    std::string listName;
};

} // namespace settings
