#pragma once

#include "settings/DummySettings.h"
#include "settings/GeneralSettings.h"
#include "settings/H264Settings.h"
#include "settings/SettingsHandler.h"
#include "settings/SettingsLevelType.h"

#include <string>

namespace settings {

// The section objects of one quality level, all of the level's file. Copies share the sections.
struct SettingsLevel {
    SettingsLevel(SettingsLevelType levelType, const std::string& path);

    SettingsLevelType type;
    SettingsHandler<GeneralSettings> general;
    SettingsHandler<H264Settings> h264;
    SettingsHandler<DummySettings> on2;
};

} // namespace settings
