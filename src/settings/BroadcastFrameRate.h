#pragma once

#include "settings/GeneralSettings.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsHandler.h"

class CommandTarget;

// The frame timing of a broadcast: the capture device's own when "device_rate" is set (asked of the
// tree below `root` with GetSettingDeviceFpsCmd; 1000 over 30000 when nobody answers), else the
// level's frame rate, at least 2 per second, on a 90 kHz time scale. Frames per second are
// timeScale / frameDuration.
void GetSettingsBroadcastFrameRate(long& frameDuration, long& timeScale,
                                   const settings::SettingsHandler<settings::GlobalSettings>& global,
                                   const settings::SettingsHandler<settings::GeneralSettings>& general,
                                   CommandTarget& root);
