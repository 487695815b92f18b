#include "Commanders/BroadcastFrameRate.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>

BroadcastFrameRate BroadcastFrameRate::read(CommandTarget* node) {
    BroadcastFrameRate rate;
    RootServices* root = RootServices::of(node);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    if (!all)
        return rate;
    int level = all->GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = all->GetHighestProfileForMultiQualityLevel(level);
    if (all->GetGlobal()->GetItemValue("device_rate").ToBool(false)) {
        GetSettingDeviceFpsCmd query;
        RootServices::topOf(node)->execCommand(&query);
        rate.duration = int32_t(query.frameDuration);
        rate.timeScale = int32_t(query.timeScale);
        return rate;
    }
    const double fps = all->GetGeneralLevel(level)->Frames_per_second();
    rate.timeScale = 90000;
    rate.duration = int32_t(90000.0 / std::max(2.0, fps));
    return rate;
}
