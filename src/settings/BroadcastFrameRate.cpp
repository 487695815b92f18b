/*
 * Picks the broadcast's frame timing from one of two sources, the filled-in query object or the
 * level's stored rate, and hands it back through the two reference parameters.
 */
#include "settings/BroadcastFrameRate.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"

#include <algorithm>

void GetSettingsBroadcastFrameRate(long& frameDuration, long& timeScale,
                                   const settings::SettingsHandler<settings::GlobalSettings>& global,
                                   const settings::SettingsHandler<settings::GeneralSettings>& general,
                                   CommandTarget& root) {
    if (global->GetItemValue("device_rate").ToBool(false)) {
        GetSettingDeviceFpsCmd query;
        root.execCommand(&query);
        frameDuration = query.frameDuration;
        timeScale = query.timeScale;
        return;
    }
    const double fps = general->Frames_per_second();
    timeScale = 90000;
    // At 25 frames per second this gives 3600. A missing rate reads 0, is raised to 2 and gives
    // 45000, so nothing is divided by zero.
    frameDuration = long(90000.0 / std::max(2.0, fps));
}
