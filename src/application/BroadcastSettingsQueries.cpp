/*
 * Gives free functions access to the settings and the camera through the root commander, and
 * adjusts audio sample rates around a multi-quality broadcast. A device question builds a command
 * on the stack, executes it and copies the result out, so the answer has to be in place when
 * execCommand() returns. Rate preparation and restoration must run as a pair with the current
 * level unchanged between them, since each looks that level up anew.
 */
#include "application/BroadcastSettingsQueries.h"

#include "Control/CommandCatalogue.h"
#include "application/GlobalCommander.h"
#include "capture/CaptureManager.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>

namespace {

const char* const kRate = "audio_samples_per_seconds";
const char* const kSavedRate = "audio_samples_per_seconds_default";

int readRate(settings::GeneralSettings& section, const char* key) {
    return int(section.GetItemValue(key).ToInt(0));
}

void writeRate(settings::GeneralSettings& section, const char* key, int rate) {
    section.SetItemValue(key, settings::XmlValue(rate));
}

} // namespace

settings::QuorvinSettings* GetSettings() {
    // Points at a member of the commander, so it is valid only as long as that object and must not
    // be deleted by the caller.
    return &getGlobalCommander()->m_settings;
}

void GetCaptureDeviceList(std::vector<CaptureDeviceInfo>& list) {
    // The local shared_ptr keeps the manager alive until GetDeviceList() has returned.
    const std::shared_ptr<CaptureManager> manager = getGlobalCommander()->m_captureManager;
    if (!manager) {
        list.clear();
        return;
    }
    manager->GetDeviceList(list);
}

void GetSettingDeviceResolution(long& width, long& height) {
    GetSettingDeviceResolutionCmd query;
    getGlobalCommander()->execCommand(&query);
    width = query.width;
    height = query.height;
}

double GetSettingDeviceFps() {
    GetSettingDeviceFpsCmd query;
    getGlobalCommander()->execCommand(&query);
    // A positive queueFrameDuration wins over frameDuration: a time scale of 30000 over 2000 gives
    // 15 frames per second, even if frameDuration is 1000.
    const long duration = query.queueFrameDuration > 0 ? query.queueFrameDuration : query.frameDuration;
    if (duration <= 0 || query.timeScale <= 0)
        return 30.0;
    return double(query.timeScale) / double(duration);
}

void GetSettingDeviceInfo(CaptureDeviceInfo& info) {
    GetSettingDeviceInfoCmd query;
    getGlobalCommander()->execCommand(&query);
    info = query.info;
}

bool SettingDeviceAudioPresent(CaptureDeviceInfo& info) {
    SettingDeviceAudioPresentCmd query;
    getGlobalCommander()->execCommand(&query);
    info = query.info;
    return query.audioPresent;
}

void MultiQualityPrepareForStart(settings::QuorvinSettings* root) {
    const int current = root->GetCurrentSettingsLevel();
    const settings::SettingsHandler<settings::GeneralSettings> level = root->GetGeneralLevel(current);
    const int levelRate = readRate(*level, kRate);
    if (!settings::QuorvinSettings::IsMultiQualityLevel(current))
        return;
    for (settings::SettingsLevelType profile : root->GetMultiQualityProfiles(current)) {
        const settings::SettingsHandler<settings::GeneralSettings> section = root->GetGeneralLevel(profile);
        // The old rate is saved before it is overwritten. With a level rate of 44100 each profile
        // gets 44100; with 0 the profiles keep theirs. A second preparation without a restore in
        // between would save the replaced rate as the old one.
        writeRate(*section, kSavedRate, readRate(*section, kRate));
        if (levelRate != 0)
            writeRate(*section, kRate, levelRate);
    }
    writeRate(*level, kSavedRate, levelRate);
    const settings::SettingsLevelType highest = root->GetHighestProfileForMultiQualityLevel(current);
    // With a level rate of 0 and the highest profile at 48000, the level takes 48000 for the
    // broadcast.
    writeRate(*level, kRate, readRate(*root->GetGeneralLevel(highest), kRate));
}

void MultiQualityRestoreAfterStop(settings::QuorvinSettings* root) {
    const int current = root->GetCurrentSettingsLevel();
    if (!settings::QuorvinSettings::IsMultiQualityLevel(current))
        return;
    const settings::SettingsHandler<settings::GeneralSettings> level = root->GetGeneralLevel(current);
    // Without a preceding preparation there is no saved rate: leave the rates as they are.
    std::string saved;
    if (!level->GetItemContent(saved, kSavedRate))
        return;
    writeRate(*level, kRate, readRate(*level, kSavedRate));
    for (settings::SettingsLevelType profile : root->GetMultiQualityProfiles(current)) {
        const settings::SettingsHandler<settings::GeneralSettings> section = root->GetGeneralLevel(profile);
        std::string profileSaved;
        // Tested for each profile too, so one without a saved rate keeps its current rate.
        if (section->GetItemContent(profileSaved, kSavedRate))
            writeRate(*section, kRate, readRate(*section, kSavedRate));
    }
}
