/*
 * Reads the frame period from the settings at the tree's root, resolving a multi-quality level to
 * one concrete profile first.
 */
#include "Commanders/BroadcastFrameRate.h"

#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/QuorvinSettings.h"

BroadcastFrameRate BroadcastFrameRate::read(CommandTarget* node) {
    BroadcastFrameRate rate;
    RootServices* root = RootServices::of(node);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    if (!all)
        return rate;
    int level = all->GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = all->GetHighestProfileForMultiQualityLevel(level);
    // The helper fills long references, so the values pass through locals and are narrowed
    // afterwards. A duration left at 0 makes fps() return 0.0.
    long duration = 0;
    long timeScale = 0;
    GetSettingsBroadcastFrameRate(duration, timeScale, all->GetGlobal(), all->GetGeneralLevel(level),
                                  *RootServices::topOf(node));
    rate.duration = int32_t(duration);
    rate.timeScale = int32_t(timeScale);
    return rate;
}
