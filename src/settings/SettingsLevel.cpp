/*
 * Creates a level's three section objects and points them at the same path, each under its own
 * section name.
 */
#include "settings/SettingsLevel.h"

namespace settings {

SettingsLevel::SettingsLevel(SettingsLevelType levelType, const std::string& path)
    : type(levelType), general(std::make_shared<GeneralSettings>()), h264(std::make_shared<H264Settings>()),
      on2(std::make_shared<DummySettings>()) {
    general->Init(path, "general");
    h264->Init(path, "h264");
    on2->Init(path, "on2");
}

} // namespace settings
